#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "TestUtil.h"
#include "core/base/EIEException.h"
#include "core/io/ImageIO.h"

using namespace tavelo;

namespace {

void P16(std::string& s, uint16_t v) {
    s += char(v);
    s += char(v >> 8);
}
void P32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

// A small valid CFA DNG (RGGB, 16-bit, uncompressed): a colour scene of
// ramps with a bright patch that clips, so that every setting has something to change.
std::string MakeDng(int w, int h) {
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::string data;
    };
    std::vector<Entry> e;
    auto shorts = [](std::initializer_list<uint16_t> v) {
        std::string d;
        for (auto x : v) P16(d, x);
        return d;
    };
    auto longs = [](std::initializer_list<uint32_t> v) {
        std::string d;
        for (auto x : v) P32(d, x);
        return d;
    };
    auto srats = [](std::initializer_list<int32_t> v) {
        std::string d;
        for (auto x : v) {
            P32(d, uint32_t(x));
            P32(d, 10000);
        }
        return d;
    };
    std::string pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool red = (y % 2 == 0) && (x % 2 == 0), blue = (y % 2 == 1) && (x % 2 == 1);
            double v = red ? 0.2 + 0.6 * x / w : blue ? 0.2 + 0.6 * y / h : 0.35;
            if (x > w * 3 / 4 && y < h / 4) v = 1.2;  // blown highlight
            P16(pixels, uint16_t(std::min(4095.0, v * 3000)));
        }
    const std::string model = std::string("Tavelo TestCam") + '\0';
    e.push_back({254, 4, 1, longs({0})});
    e.push_back({256, 4, 1, longs({uint32_t(w)})});
    e.push_back({257, 4, 1, longs({uint32_t(h)})});
    e.push_back({258, 3, 1, shorts({16})});
    e.push_back({259, 3, 1, shorts({1})});
    e.push_back({262, 3, 1, shorts({32803})});
    e.push_back({271, 2, 7, std::string("Tavelo") + '\0'});
    e.push_back({272, 2, 8, std::string("TestCam") + '\0'});
    e.push_back({273, 4, 1, longs({0})});  // patched below
    e.push_back({277, 3, 1, shorts({1})});
    e.push_back({278, 4, 1, longs({uint32_t(h)})});
    e.push_back({279, 4, 1, longs({uint32_t(pixels.size())})});
    e.push_back({284, 3, 1, shorts({1})});
    e.push_back({33421, 3, 2, shorts({2, 2})});
    e.push_back({33422, 1, 4, std::string("\0\1\1\2", 4)});
    e.push_back({50706, 1, 4, std::string("\1\4\0\0", 4)});
    e.push_back({50708, 2, uint32_t(model.size()), model});
    e.push_back({50717, 3, 1, shorts({4095})});
    e.push_back({50721, 10, 9, srats({6722, -635, -963, -4287, 12460, 2028, -908, 2162, 5668})});
    e.push_back({50728, 5, 3, srats({5000, 10000, 7000})});
    e.push_back({50778, 3, 1, shorts({21})});
    std::string out("II*\0\x08\0\0\0", 8);
    const size_t ifdSize = 2 + 12 * e.size() + 4;
    size_t data = 8 + ifdSize;
    std::string extra;
    std::string ifd;
    P16(ifd, uint16_t(e.size()));
    std::vector<size_t> stripAt;
    for (auto& en : e) {
        P16(ifd, en.tag);
        P16(ifd, en.type);
        P32(ifd, en.count);
        if (en.tag == 273) stripAt.push_back(8 + ifd.size());
        if (en.data.size() <= 4) {
            ifd += en.data + std::string(4 - en.data.size(), '\0');
        } else {
            P32(ifd, uint32_t(data + extra.size()));
            extra += en.data;
            if (extra.size() % 2) extra += '\0';
        }
    }
    P32(ifd, 0);
    out += ifd + extra;
    const uint32_t pixAt = uint32_t(out.size());
    for (int i = 0; i < 4; ++i) out[stripAt[0] + size_t(i)] = char(pixAt >> (8 * i));
    return out + pixels;
}

struct Decoded {
    int w = 0, h = 0;
    double mean[3] = {0, 0, 0};
    std::string bytes;
};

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
        d.bytes.append(reinterpret_cast<const char*>(b.Scanline(y)), b.RowBytes());
        for (int32_t x = 0; x < b.Width(); ++x) {
            d.mean[0] += b.Pixel(x, y).r;
            d.mean[1] += b.Pixel(x, y).g;
            d.mean[2] += b.Pixel(x, y).b;
        }
    }
    for (double& m : d.mean) m /= double(b.Width()) * b.Height();
    EXPECT_EQ(io.Params.RAW_Camera, "Tavelo TestCam");
    return d;
}

}  // namespace

TEST(CameraRaw, EverySettingReachesTheDecoder) {
    test::TempDir dir;
    const std::string file = dir.file("scene.dng");
    std::ofstream(file, std::ios::binary) << MakeDng(96, 64);
    SetCameraRawEngine(ieenAuto);
    const Decoded base = Decode(file, nullptr);
    ASSERT_EQ(base.w, 96);
    ASSERT_EQ(base.h, 64);

    EXPECT_EQ(Decode(file, [](TIOParams& p) { p.RAW_HalfSize = true; }).w, 48);

    const std::map<std::string, std::function<void(TIOParams&)>> changes = {
        {"gamma", [](TIOParams& p) { p.RAW_Gamma = 1.0; }},
        {"toe slope", [](TIOParams& p) { p.RAW_GammaToeSlope = 0.0; }},
        {"brightness", [](TIOParams& p) { p.RAW_Bright = 2.0; }},
        {"auto brightness", [](TIOParams& p) { p.RAW_AutoBright = true; }},
        {"camera white balance off", [](TIOParams& p) { p.RAW_UseCameraWB = false; p.RAW_UseAutoWB = false; }},
        {"user white balance", [](TIOParams& p) {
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
    EXPECT_EQ(quickAhd.bytes, base.bytes);
    // Every highlight mode and four-colour interpolation decode.
    for (int m = 0; m <= 9; ++m)
        EXPECT_NO_THROW(Decode(file, [m](TIOParams& p) { p.RAW_Highlight = TIERAWHighlight(m); })) << m;
    EXPECT_NO_THROW(Decode(file, [](TIOParams& p) { p.RAW_FourColorRGB = true; }));
    // No embedded preview: asking for it develops the raw data instead; the
    // thumbnail alone cannot be had.
    EXPECT_EQ(Decode(file, [](TIOParams& p) { p.RAW_GetEmbeddedJpeg = true; }).bytes, base.bytes);
    EXPECT_THROW(Decode(file, [](TIOParams& p) { p.GetThumbnail = true; }), EIEException);

    // The legacy engine gives the plain development; WIC does not exist here.
    SetCameraRawEngine(ieenLegacy);
    EXPECT_NO_THROW(Decode(file, [](TIOParams& p) { p.RAW_Interpolation = ieRAWInterpolationAHD; }));
    SetCameraRawEngine(ieenAuto);
}

TEST(CameraRaw, FilesWithoutUsablePixelsFail) {
    const std::string root = std::string(TAVELO_SHARED_FIXTURES) + "/real/raw/stripped/";
    if (!std::filesystem::exists(root)) GTEST_SKIP();
    for (const char* f : {"canon_350d_stripped.cr2", "nikon_d70_stripped.nef", "fujifilm_s5pro_stripped.raf"}) {
        TIEImageIO io;
        SetRAWDefaults(io.Params);
        io.Params.RAW_FallbackToEmbeddedJpeg = false;
        TIEBitmap b;
        try {
            io.LoadFromFileRAW(root + f, b);
            // LibRaw may develop garbage from a stripped file; it must still be a whole image.
            EXPECT_FALSE(b.IsEmpty()) << f;
        } catch (const EIEException& e) {
            EXPECT_TRUE(io.Aborting) << f;
            EXPECT_NE(std::string(e.what()).find("Camera RAW"), std::string::npos) << e.what();
        }
    }
    // The stripped NEF's preview lies beyond the cut: a clear error, not a crash.
    TIEImageIO io;
    io.Params.GetThumbnail = true;
    TIEBitmap b;
    EXPECT_THROW(io.LoadFromFileRAW(root + std::string("nikon_d70_stripped.nef"), b), EIEException);
    EXPECT_TRUE(io.Aborting);
}
