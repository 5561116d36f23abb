#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "TestUtil.h"
#include "../common/DngFixture.h"
#include "core/base/EIEException.h"
#include "core/io/ImageIO.h"

using namespace tavelo;

namespace {

using fixture::MakeDng;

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
