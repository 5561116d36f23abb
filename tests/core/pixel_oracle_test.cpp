/*
 * Runs a fixed list of colour and tone effect records over a generated 32 x 32 image and compares
 * every output byte with bytes read from a fixture file. The image is rebuilt for each record, so
 * each record starts from the same input and records do not chain. The fixture holds one block of
 * 32 * 32 * 3 bytes per record, in the order OracleRecords returns them, so adding, removing or
 * reordering records means the fixture no longer lines up.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core/effects/ImageEffect.h"
#include "core/processing/ImageProc.h"

using namespace tavelo;

namespace {

// The same 32 x 32 image as tests/oracle/pixel_oracle.py: gradients, greys
// and saturated colours.
void OracleImage(TIEBitmap& bmp) {
    bmp.Allocate(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t r, g, b;
            // Three kinds of pixel: greys on every fifth diagonal, colours with each channel 0 or
            // 255 where x * y % 7 == 1, and mixed gradients elsewhere; for example (1, 1) is not
            // on a grey diagonal and 1 % 7 == 1, so it becomes (255, 255, 0).
            if ((x + y) % 5 == 0) {
                // Grey level x * 8 + y, wrapped to a byte: (3, 2) lies on the diagonal and gives
                // 26.
                r = g = b = uint8_t((x * 8 + y) % 256);
            } else if ((x * y) % 7 == 1) {
                r = uint8_t(255 * (x & 1));
                g = uint8_t(255 * (y & 1));
                b = uint8_t(255 * ((x + y) & 1));
            } else {
                r = uint8_t((x * 37 + y * 11) % 256);
                g = uint8_t((x * 5 + y * 53 + 17) % 256);
                b = uint8_t((x * x + y * 7) % 256);
            }
            bmp.Pixel(x, y) = CreateRGB(r, g, b);
        }
}

std::vector<std::unique_ptr<TIEImageEffect>> OracleRecords() {
    std::vector<std::unique_ptr<TIEImageEffect>> v;
    // Each record lives on the heap, so the returned reference stays valid when the vector grows;
    // only the owning pointers move.
    auto add = [&](TPreviewEffect op) -> TIEImageEffect& {
        v.push_back(std::make_unique<TIEImageEffect>());
        v.back()->Operation = op;
        return *v.back();
    };
    auto& bce = add(peBrightnessContrastExposure);
    bce.BrightnessContrastExposure_Exposure = 12;
    bce.BrightnessContrastExposure_Contrast = 25;
    bce.BrightnessContrastExposure_Highlights = -30;
    bce.BrightnessContrastExposure_Shadows = 40;
    bce.BrightnessContrastExposure_Midtones = 15;
    bce.BrightnessContrastExposure_Gamma = 1.3;
    auto& tts = add(peTempTintSat);
    tts.TempTintSat_Temp = 15;
    tts.TempTintSat_Tint = -9;
    tts.TempTintSat_Sat = 20;
    auto& rgb = add(peRGB);
    rgb.RGB_Range = 2;
    rgb.RGB_R_ = 10;
    rgb.RGB_G = -5;
    rgb.RGB_B = 3;
    // A second peRGB record leaves RGB_Range at its default and uses extreme amounts of -300 and
    // 300.
    auto& all = add(peRGB);
    all.RGB_R_ = 7;
    all.RGB_G = -300;
    all.RGB_B = 300;
    auto& hsl = add(peHSL_);
    hsl.HSL_H_ = 10;
    hsl.HSL_S_ = 15;
    hsl.HSL_L_ = -5;
    // The hue band 330..30 wraps through 0.
    auto& band = add(peHSL_);
    band.HSL_H_ = 30;
    band.HSL_S_ = -20;
    band.HSL_L_ = 10;
    band.HSL_MinHue = 330;
    band.HSL_MaxHue = 30;
    add(peHSLCol).HSL_Col_Enabled = true;
    auto& lev = add(peLevels);
    lev.Levels_Shadow_ = 8;
    lev.Levels_MidTone = 120;
    lev.Levels_Highlight = 247;
    lev.Levels_OutShadow = 3;
    lev.Levels_OutHighlight = 250;
    auto& inv = add(peLevels);
    // Shadow 200 above highlight 30 gives an inverted input range, applied to channel 2.
    inv.Levels_Shadow_ = 200;
    inv.Levels_MidTone = 40;
    inv.Levels_Highlight = 30;
    inv.Levels_Channel = 2;
    add(peColorCurve).ColorCurve_CurvePoints = "0,0,64,50,192,210,255,255|0,5,255,250";
    auto& gsb = add(peGrayScaleBalance);
    gsb.GrayScaleBalance_Red = 30;
    gsb.GrayScaleBalance_Blue = -20;
    gsb.GrayScaleBalance_Yellow = 10;
    gsb.GrayScaleBalance_Magenta = 5;
    auto& rep = add(peReplaceColor);
    rep.REPLACECOLOR_H = 40;
    rep.REPLACECOLOR_S = 10;
    rep.REPLACECOLOR_L = 5;
    rep.REPLACECOLOR_COLOR = CreateRGB(200, 60, 40);
    rep.REPLACECOLOR_FUZZINESS = 30;
    return v;
}

}  // namespace

// Every colour and tone record against a second implementation of the same
// formulas written independently in Python.
TEST(PixelOracle, RecordsMatchIndependentImplementation) {
    std::ifstream in(std::string(TAVELO_FIXTURES) + "/pixel_oracle.bin", std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto records = OracleRecords();
    // Twelve records of 3072 bytes each, so the fixture must be exactly 36864 bytes.
    ASSERT_EQ(expected.size(), records.size() * 32 * 32 * 3);
    for (size_t k = 0; k < records.size(); ++k) {
        TIEBitmap bmp;
        OracleImage(bmp);
        ASSERT_TRUE(ApplyEffectToBitmap(bmp, *records[k], {}));
        int wrong = 0;
        // Byte i belongs to pixel i / 3 and is byte i % 3 of that pixel; at most three mismatches
        // are reported per record.
        for (size_t i = 0; i < 32 * 32 * 3; ++i)
            if (bmp.Bits()[i] != expected[k * 32 * 32 * 3 + i] && ++wrong <= 3)
                ADD_FAILURE() << records[k]->AsString() << ": pixel " << i / 3 << " byte " << i % 3 << " is "
                              << int(bmp.Bits()[i]) << ", expected " << int(expected[k * 32 * 32 * 3 + i]);
        EXPECT_EQ(wrong, 0) << records[k]->AsString();
    }
}
