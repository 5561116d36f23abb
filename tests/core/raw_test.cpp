/*
 * Tests camera-raw loading through TIEImageIO on DNG files built in memory by MakeDng and on
 * stripped real files. Decode loads one file with the raw defaults plus one tweak and sums it up,
 * so each setting can be compared with a baseline decode. Other tests compare the developed bytes
 * with LibRaw's own dcraw pipeline, check that damaged files fail with an empty bitmap, and check
 * that an embedded preview is decoded at a reduced JPEG scale. The raw engine chosen with
 * SetCameraRawEngine is process-wide state, so the test that changes it sets it back to ieenAuto
 * before it ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <libraw/libraw.h>

#include "TestUtil.h"
#include "../common/DngFixture.h"
#include "core/base/EIEException.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"
#include "core/io/Thumbnail.h"

using namespace tavelo;

namespace {

using fixture::MakeDng;

// One load reduced to its size, its per-channel average and the concatenated scanlines, which are
// compared byte for byte between decodes.
struct Decoded {
    int w = 0, h = 0;
    double mean[3] = {0, 0, 0};
    std::string bytes;
};

// SetRAWDefaults runs before the caller's tweak, so every tweak is measured against the same
// starting settings; a null tweak gives the baseline decode.
Decoded Decode(const std::string& file, const std::function<void(TIOParams&)>& set) {
    TIEImageIO io;
    SetRAWDefaults(io.Params);
    if (set) set(io.Params);
    TIEBitmap b;
    io.LoadFromFileRAW(file, b);
    Decoded d;
    d.w = b.Width();
    d.h = b.Height();
    for (int32_t y = 0; y < b.Height(); ++y) {
        // RowBytes per row is appended, so two decodes compare equal only if every stored row byte
        // matches.
        d.bytes.append(reinterpret_cast<const char*>(b.Scanline(y)), b.RowBytes());
        for (int32_t x = 0; x < b.Width(); ++x) {
            d.mean[0] += b.Pixel(x, y).r;
            d.mean[1] += b.Pixel(x, y).g;
            d.mean[2] += b.Pixel(x, y).b;
        }
    }
    for (double& m : d.mean) m /= double(b.Width()) * b.Height();
    // Every call checks the camera name the decoder reported for the fixture. It uses EXPECT
    // rather than ASSERT, so the decode result is still returned when the check fails.
    EXPECT_EQ(io.Params.RAW_Camera, "Tavelo TestCam");
    return d;
}

}  // namespace

TEST(CameraRaw, EverySettingReachesTheDecoder) {
    test::TempDir dir;
    const std::string file = dir.file("scene.dng");
    // A 96 x 64 fixture, written once and decoded under every setting below.
    std::ofstream(file, std::ios::binary) << MakeDng(96, 64);
    SetCameraRawEngine(ieenAuto);
    const Decoded base = Decode(file, nullptr);
    ASSERT_EQ(base.w, 96);
    ASSERT_EQ(base.h, 64);

    // Half-size decoding halves each side: 96 becomes 48.
    EXPECT_EQ(Decode(file, [](TIOParams& p) { p.RAW_HalfSize = true; }).w, 48);

    // Each entry is named, so a failing setting is reported by name. Each must keep the full
    // 96-pixel width and still change at least one output byte against the baseline.
    const std::map<std::string, std::function<void(TIOParams&)>> changes = {
        {"gamma", [](TIOParams& p) { p.RAW_Gamma = 1.0; }},
        {"toe slope", [](TIOParams& p) { p.RAW_GammaToeSlope = 0.0; }},
        {"brightness", [](TIOParams& p) { p.RAW_Bright = 2.0; }},
        {"auto brightness", [](TIOParams& p) { p.RAW_AutoBright = true; }},
        {"camera white balance off", [](TIOParams& p) { p.RAW_UseCameraWB = false; p.RAW_UseAutoWB = false; }},
        {"user white balance", [](TIOParams& p) {
             // Camera and automatic balance are switched off alongside the user multipliers, as in
             // the entry before.
             p.RAW_UseCameraWB = false;
             p.RAW_UseAutoWB = false;
             p.RAW_UserWhiteBalance = {2.5, 1, 1.2, 1};
         }},
        {"red and blue scale", [](TIOParams& p) {
             p.RAW_UseCameraWB = false;
             p.RAW_UseAutoWB = false;
             p.RAW_RedScale = 3;
             p.RAW_BlueScale = 0.5;
         }},
        {"auto colours", [](TIOParams& p) { p.RAW_AutoAdjustColors = true; }},
        {"colour space raw", [](TIOParams& p) { p.RAW_OutputColorSpace = iercsRAW; }},
        {"colour space adobe", [](TIOParams& p) { p.RAW_OutputColorSpace = iercsADOBE; }},
        {"colour space wide", [](TIOParams& p) { p.RAW_OutputColorSpace = iercsWIDE; }},
        {"colour space prophoto", [](TIOParams& p) { p.RAW_OutputColorSpace = iercsPROPHOTO; }},
        {"colour space xyz", [](TIOParams& p) { p.RAW_OutputColorSpace = iercsXYZ; }},
        {"VNG", [](TIOParams& p) { p.RAW_Interpolation = ieRAWInterpolationVNG; }},
        {"PPG", [](TIOParams& p) { p.RAW_Interpolation = ieRAWInterpolationPPG; }},
        {"AHD", [](TIOParams& p) { p.RAW_Interpolation = ieRAWInterpolationAHD; }},
        {"DCB", [](TIOParams& p) { p.RAW_Interpolation = ieRAWInterpolationDCB; }},
        {"highlight unclip", [](TIOParams& p) { p.RAW_Highlight = ieRAWHighlightUnclip; }},
        {"highlight blend", [](TIOParams& p) { p.RAW_Highlight = ieRAWHighlightBlend; }},
    };
    // Structured binding over the map, so the settings run in name order.
    for (const auto& [name, set] : changes) {
        const Decoded d = Decode(file, set);
        EXPECT_EQ(d.w, 96) << name;
        EXPECT_NE(d.bytes, base.bytes) << name;
    }
    // Quick interpolation wins over the chosen method.
    const Decoded quickAhd = Decode(file, [](TIOParams& p) {
        p.RAW_QuickInterpolate = true;
        p.RAW_Interpolation = ieRAWInterpolationAHD;
    });
    // Equality with the baseline means quick interpolation gives the same bytes as the default
    // settings, even though AHD was asked for.
    EXPECT_EQ(quickAhd.bytes, base.bytes);
    // Every highlight mode and four-colour interpolation decode.
    for (int m = 0; m <= 9; ++m)
        EXPECT_NO_THROW(Decode(file, [m](TIOParams& p) { p.RAW_Highlight = TIERAWHighlight(m); })) << m;
    // Four-colour RGB is only required to decode, not to differ.
    EXPECT_NO_THROW(Decode(file, [](TIOParams& p) { p.RAW_FourColorRGB = true; }));
    // No embedded preview: asking for it develops the raw data instead; the
    // thumbnail alone cannot be had.
    EXPECT_EQ(Decode(file, [](TIOParams& p) { p.RAW_GetEmbeddedJpeg = true; }).bytes, base.bytes);
    // GetThumbnail asks for the embedded preview alone; the fixture has none, so this must throw
    // EIEException.
    EXPECT_THROW(Decode(file, [](TIOParams& p) { p.GetThumbnail = true; }), EIEException);

    // The legacy engine gives the plain development; WIC does not exist here.
    SetCameraRawEngine(ieenLegacy);
    // Under the legacy engine the only requirement is that the load does not throw.
    EXPECT_NO_THROW(Decode(file, [](TIOParams& p) { p.RAW_Interpolation = ieRAWInterpolationAHD; }));
    // Restored so that later tests run with the automatic engine.
    SetCameraRawEngine(ieenAuto);
}

TEST(CameraRaw, FilesWithoutUsablePixelsFail) {
    // The stripped real files live in the shared fixture tree; without it the test is skipped
    // rather than failed.
    const std::string root = std::string(TAVELO_SHARED_FIXTURES) + "/real/raw/stripped/";
    if (!std::filesystem::exists(root)) GTEST_SKIP();
    // The NEF's header promises 3039 x 2014 pixels in 18 bytes: LibRaw reads
    // on past them, reports nearly every pixel as corrupt and would develop a white
    // image; that is a failed load like the others.
    for (const char* f : {"canon_350d_stripped.cr2", "nikon_d70_stripped.nef", "fujifilm_s5pro_stripped.raf"}) {
        TIEImageIO io;
        SetRAWDefaults(io.Params);
        // The JPEG fallback is off so the failure comes from the raw decode itself.
        io.Params.RAW_FallbackToEmbeddedJpeg = false;
        TIEBitmap b;
        try {
            io.LoadFromFileRAW(root + f, b);
            // Reaching this line means the load did not throw, which is the failure case.
            ADD_FAILURE() << f << " decoded to " << b.Width() << "x" << b.Height();
        } catch (const EIEException& e) {
            // A failed load must leave Aborting set and the bitmap empty, and it must name Camera
            // RAW in its message.
            EXPECT_TRUE(io.Aborting) << f;
            EXPECT_TRUE(b.IsEmpty()) << f;
            EXPECT_NE(std::string(e.what()).find("Camera RAW"), std::string::npos) << e.what();
        }
    }
    // The stripped NEF's preview lies beyond the cut too: the fallback to it
    // fails as well and the decode error stands; asked for alone, a clear error.
    TIEImageIO io;
    SetRAWDefaults(io.Params);
    // With the fallback on, the load still throws, because the preview it would fall back to is
    // also cut away.
    io.Params.RAW_FallbackToEmbeddedJpeg = true;
    TIEBitmap b;
    EXPECT_THROW(io.LoadFromFileRAW(root + std::string("nikon_d70_stripped.nef"), b), EIEException);
    io.Params.GetThumbnail = true;
    EXPECT_THROW(io.LoadFromFileRAW(root + std::string("nikon_d70_stripped.nef"), b), EIEException);
    // Aborting stays set after the thumbnail-only request fails too.
    EXPECT_TRUE(io.Aborting);
}

// A DNG whose pixel data was cut away (and one cut halfway) is refused as
// damaged at once instead of developing into a black picture; the same file
// whole develops.
TEST(CameraRaw, StrippedDataIsRefusedAsDamaged) {
    test::TempDir dir;
    // 1008 x 756 at two bytes a pixel gives 1,524,096 pixel bytes.
    const int w = 1008, h = 756;
    const std::string whole = MakeDng(w, h);
    // The test takes the pixel data to be the last w * h * 2 bytes of the file, so this is where
    // it starts.
    const size_t pixelsAt = whole.size() - size_t(w) * h * 2;
    const struct {
        const char* name;
        size_t keep;
        bool damaged;
    } cases[] = {{"stripped.dng", pixelsAt, true}, {"half.dng", pixelsAt + size_t(w) * h / 2, true},
                 {"whole.dng", whole.size(), false}};
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        // Only the first keep bytes of the whole file are written: the stripped case stops at
        // pixelsAt, the half case 381,024 bytes past it.
        std::ofstream(path, std::ios::binary) << whole.substr(0, c.keep);
        TIEImageIO io;
        SetRAWDefaults(io.Params);
        io.Params.RAW_FallbackToEmbeddedJpeg = false;
        TIEBitmap b;
        // The untouched file must load at full width; the damaged ones skip to the try block.
        if (!c.damaged) {
            EXPECT_NO_THROW(io.LoadFromFileRAW(path, b)) << c.name;
            EXPECT_EQ(b.Width(), w);
            continue;
        }
        try {
            io.LoadFromFileRAW(path, b);
            ADD_FAILURE() << c.name << " decoded to " << b.Width() << "x" << b.Height();
        } catch (const EIEException& e) {
            // The message must contain the shared damaged-file text from codec, and no pixels may
            // be left behind.
            EXPECT_NE(std::string(e.what()).find(codec::kDamagedMessage), std::string::npos) << e.what();
            EXPECT_TRUE(b.IsEmpty());
        }
    }
}

// The developed image must be LibRaw's own 8-bit output byte for byte (its
// dcraw_make_mem_image, turned from RGB to our BGR order), for every
// orientation and for the settings that change the output curve.
TEST(CameraRaw, DevelopedBytesAreLibRawsOwnOutput) {
    test::TempDir dir;
    // Pairs our setting with the LibRaw output parameters that should give the same bytes;
    // orientation is written into the fixture.
    struct Case {
        const char* name;
        int orientation;
        std::function<void(TIOParams&)> set;
        std::function<void(libraw_output_params_t&)> same;
    };
    const std::vector<Case> cases = {
        {"defaults", 0, nullptr, nullptr},
        {"half size", 0, [](TIOParams& p) { p.RAW_HalfSize = true; }, [](libraw_output_params_t& o) { o.half_size = 1; }},
        {"auto brightness", 0, [](TIOParams& p) { p.RAW_AutoBright = true; },
         [](libraw_output_params_t& o) { o.no_auto_bright = 0; }},
        {"auto brightness, blend, bright 1.7", 0,
         [](TIOParams& p) {
             p.RAW_AutoBright = true;
             p.RAW_Highlight = ieRAWHighlightBlend;
             p.RAW_Bright = 1.7;
         },
         [](libraw_output_params_t& o) {
             o.no_auto_bright = 0;
             o.highlight = 2;
             o.bright = 1.7f;
         }},
        {"raw colour, gamma 1", 0,
         [](TIOParams& p) {
             p.RAW_OutputColorSpace = iercsRAW;
             p.RAW_Gamma = 1.0;
         },
         [](libraw_output_params_t& o) {
             o.output_color = 0;
             o.gamm[0] = 1.0;
         }},
        {"AHD", 0, [](TIOParams& p) { p.RAW_Interpolation = ieRAWInterpolationAHD; },
         [](libraw_output_params_t& o) { o.user_qual = 3; }},
        {"auto colours", 0, [](TIOParams& p) { p.RAW_AutoAdjustColors = true; }, nullptr},
    };
    // The cases are extended with defaults at orientations 2 to 8 and with one quarter-turned
    // half-size decode.
    std::vector<Case> all = cases;
    for (int o : {2, 3, 4, 5, 6, 7, 8}) all.push_back({"orientation", o, nullptr, nullptr});
    all.push_back({"orientation, half size", 6, [](TIOParams& p) { p.RAW_HalfSize = true; },
                   [](libraw_output_params_t& o) { o.half_size = 1; }});
    for (const Case& c : all) {
        const std::string name = std::string(c.name) + " " + std::to_string(c.orientation);
        // The file name depends only on orientation, so cases with the same orientation overwrite
        // and reuse one file.
        const std::string file = dir.file("o" + std::to_string(c.orientation) + ".dng");
        std::ofstream(file, std::ios::binary) << MakeDng(96, 63, std::string(), 0, 0, c.orientation);

        TIEImageIO io;
        SetRAWDefaults(io.Params);
        if (c.set) c.set(io.Params);
        TIEBitmap ours;
        io.LoadFromFileRAW(file, ours);

        auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
        auto& o = raw->imgdata.params;
        // LibRaw baseline: 8-bit output, BT.709 gamma (power 1/2.222, toe slope 4.5), no automatic
        // brightening, auto and camera white balance, bilinear interpolation (user_qual 0) and
        // sRGB output (output_color 1).
        o.output_bps = 8;
        o.gamm[0] = 1.0 / 2.222;
        o.gamm[1] = 4.5;
        o.no_auto_bright = 1;
        o.use_auto_wb = 1;
        o.use_camera_wb = 1;
        o.user_qual = 0;
        o.output_color = 1;
        // The case's LibRaw changes go on top of that baseline, just as our tweak went on top of
        // SetRAWDefaults.
        if (c.same) c.same(o);
        ASSERT_EQ(raw->open_file(file.c_str()), LIBRAW_SUCCESS) << name;
        ASSERT_EQ(raw->unpack(), LIBRAW_SUCCESS) << name;
        ASSERT_EQ(raw->dcraw_process(), LIBRAW_SUCCESS) << name;
        int rc = 0;
        std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> img(
            raw->dcraw_make_mem_image(&rc), LibRaw::dcraw_clear_mem);
        ASSERT_TRUE(img) << name;
        ASSERT_EQ(img->colors, 3) << name;
        ASSERT_EQ(ours.Width(), img->width) << name;
        ASSERT_EQ(ours.Height(), img->height) << name;
        std::string theirs(img->data, img->data + img->data_size);
        // LibRaw writes R,G,B; swapping the first and third byte of each triple gives our B,G,R
        // order.
        for (size_t i = 0; i + 2 < theirs.size(); i += 3) std::swap(theirs[i], theirs[i + 2]);
        // LibRaw has no auto-colour option, so for that case the expected stretch is recomputed
        // here on LibRaw's bytes.
        if (c.set && io.Params.RAW_AutoAdjustColors) {
            // Each channel stretched on its own, clipping 0.1 % of the pixels at both ends.
            const size_t n = theirs.size() / 3;
            for (size_t ch = 0; ch < 3; ++ch) {
                size_t hist[256] = {};
                for (size_t i = ch; i < theirs.size(); i += 3) ++hist[uint8_t(theirs[i])];
                int lo = 0, hi = 255;
                // lo climbs while the running count from the bottom stays within n/1000. For 96 x
                // 63 that is 6048 pixels, so the limit is 6, and lo stops at the first level whose
                // running count exceeds 6. hi does the same from the top.
                for (size_t sum = 0; lo < 255 && (sum += hist[lo]) <= n / 1000;) ++lo;
                for (size_t sum = 0; hi > 0 && (sum += hist[hi]) <= n / 1000;) --hi;
                // A flat channel (hi not above lo) is left alone, which also avoids dividing by
                // zero.
                if (hi > lo)
                    for (size_t i = ch; i < theirs.size(); i += 3)
                        theirs[i] = char(std::clamp((uint8_t(theirs[i]) - lo) * 255 / (hi - lo), 0, 255));
            }
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(ours.Bits()), ours.ByteSize()), theirs) << name;
        // Orientations 5 to 8 swap the axes, so the width becomes the height: 63, or 31 at half
        // size, the only case here with a tweak.
        if (c.orientation >= 5) {
            EXPECT_EQ(ours.Width(), c.set ? 31 : 63) << name;  // turned a quarter
        }
    }
}

// The embedded preview asked for at a small size is decoded at the JPEG scale
// that still covers it (in either orientation), and shows what the full-size
// preview shows.
TEST(CameraRaw, PreviewIsDecodedNoLargerThanNeeded) {
    test::TempDir dir;
    // A 1280 x 960 gradient is JPEG-encoded and embedded as the preview of a tiny 64 x 48 DNG.
    TIEBitmap scene(1280, 960);
    for (int32_t y = 0; y < scene.Height(); ++y)
        for (int32_t x = 0; x < scene.Width(); ++x)
            scene.Pixel(x, y) = CreateRGB(uint8_t(x / 5), uint8_t(y / 4), uint8_t((x + y) / 9));
    TIOParams jp;
    jp.JPEG_Quality = 95;
    const std::string file = dir.file("preview.dng");
    std::ofstream(file, std::ios::binary) << MakeDng(64, 48, codec::EncodeJpegMemory(scene, jp), 1280, 960);

    // A need of 0 asks for the full preview; otherwise both needed sides are set to the same
    // value.
    auto load = [&](int need) {
        TIEImageIO io;
        SetRAWDefaults(io.Params);
        io.Params.GetThumbnail = true;
        io.PreviewNeedWidth = io.PreviewNeedHeight = need;
        auto b = std::make_unique<TIEBitmap>();
        io.LoadFromFileRAW(file, *b);
        return b;
    };
    const auto full = load(0);
    ASSERT_EQ(full->Width(), 1280);
    // The smaller side must still cover the need. For 100, an eighth gives 160 x 120; for 160, an
    // eighth's 120 is too small, so a quarter gives 320 x 240; for 400 a half gives 640 x 480; for
    // 960 only the full size fits.
    for (auto [need, w] : std::vector<std::pair<int, int>>{{100, 160}, {160, 320}, {400, 640}, {960, 1280}}) {
        const auto b = load(need);
        EXPECT_EQ(b->Width(), w) << need;
        EXPECT_EQ(b->Height(), w * 3 / 4) << need;
    }
    // An eighth-scale decode is the full preview averaged in 8 x 8 blocks, near enough.
    const auto small = load(100);
    // Mean absolute difference, on green only, between each eighth-scale pixel and the average of
    // its 8 x 8 block in the full preview.
    double diff = 0;
    for (int32_t y = 0; y < small->Height(); ++y)
        for (int32_t x = 0; x < small->Width(); ++x) {
            int sum = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) sum += full->Pixel(8 * x + i, 8 * y + j).g;
            diff += std::abs(small->Pixel(x, y).g - sum / 64.0);
        }
    EXPECT_LT(diff / (small->Width() * small->Height()), 2.0);
    // The thumbnail of the file keeps its size.
    TIEBitmap thumb;
    // LoadThumbnail fits the 4:3 preview inside 160 x 160, giving 160 x 120.
    LoadThumbnail(file, 160, 160, thumb);
    EXPECT_EQ(thumb.Width(), 160);
    EXPECT_EQ(thumb.Height(), 120);
}
