#include <gtest/gtest.h>

#include <vector>

#include "PixelTestUtil.h"
#include "core/processing/ColorAdjust.h"
#include "core/processing/ColorHSL.h"

using namespace tavelo;

namespace {
TRGB Run1(uint8_t r, uint8_t g, uint8_t b, const std::function<void(TIEBitmap&)>& op) {
    TIEBitmap bmp;
    test::OnePixel(bmp, r, g, b);
    op(bmp);
    return bmp.Pixel(0, 0);
}
}  // namespace

TEST(HSL, RoundTripOfEveryGreyAndSomeColours) {
    for (int v = 0; v < 256; ++v) {
        double h, s, l;
        RGBToHSL(uint8_t(v), uint8_t(v), uint8_t(v), h, s, l);
        EXPECT_EQ(s, 0);
        uint8_t r, g, b;
        HSLToRGB(h, s, l, r, g, b);
        EXPECT_EQ(r, v);
        EXPECT_EQ(g, v);
        EXPECT_EQ(b, v);
    }
    double h, s, l;
    RGBToHSL(0, 0, 255, h, s, l);
    EXPECT_DOUBLE_EQ(h, 4.0 / 6);
    RGBToHSL(255, 0, 128, h, s, l);  // red max, negative hue wraps
    EXPECT_NEAR(h, 1 - 128.0 / 255 / 6, 1e-15);
}

TEST(IntensityRGB, ByRangeAndAll) {
    uint8_t tr[256], tg[256], tb[256];
    ASSERT_TRUE(IntensityRGBByRangeTables(ieirHighlights, 100, 0, 0, tr, tg, tb));
    EXPECT_EQ(tr[255], 255);
    EXPECT_EQ(tr[0], 0);
    EXPECT_EQ(tr[128], 178);
    ASSERT_TRUE(IntensityRGBByRangeTables(ieirShadows, 0, -100, 0, tr, tg, tb));
    EXPECT_EQ(tg[0], 0);
    EXPECT_EQ(tg[255], 255);
    EXPECT_EQ(tg[100], 39);  // 100 + Round(-100 * 155/255) = 100 - 61
    ASSERT_TRUE(IntensityRGBByRangeTables(ieirMidtones, 0, 0, 64, tr, tg, tb));
    EXPECT_EQ(tb[128], 192);  // weight (256-128)/128 = 1
    EXPECT_EQ(tb[64], 96);    // 64/128 * 64 = 32
    EXPECT_EQ(tb[255], 255);  // 255 + Round(0.5) = 255
    EXPECT_FALSE(IntensityRGBByRangeTables(7, 10, 10, 10, tr, tg, tb));
    IntensityRGBAllTables(300, -300, 5, tr, tg, tb);
    EXPECT_EQ(tr[0], 255);
    EXPECT_EQ(tg[255], 0);
    EXPECT_EQ(tb[250], 255);
    EXPECT_EQ(tb[10], 15);
}

TEST(AdjustSaturation, EdgeValues) {
    EXPECT_EQ(Run1(200, 100, 50, [](TIEBitmap& b) { AdjustSaturation(b, -100); }), CreateRGB(124, 124, 124));
    EXPECT_EQ(Run1(200, 100, 50, [](TIEBitmap& b) { AdjustSaturation(b, 0); }), CreateRGB(200, 100, 50));
    // 100 doubles the distance from Y = 124.5.
    EXPECT_EQ(Run1(200, 100, 50, [](TIEBitmap& b) { AdjustSaturation(b, 100); }), CreateRGB(255, 76, 0));
    EXPECT_EQ(Run1(200, 100, 50, [](TIEBitmap& b) { AdjustSaturation(b, 2147483647); }), CreateRGB(255, 0, 0));
}

TEST(HSLvar, WholeRangeAndBands) {
    auto hsl = [](int h, int s, int l, int mn, int mx) {
        return [=](TIEBitmap& b) { HSLvar(RowsOf(b), h, s, l, mn, mx); };
    };
    EXPECT_EQ(Run1(128, 128, 128, hsl(0, 50, 0, 0, 0)), CreateRGB(128, 128, 128));
    EXPECT_EQ(Run1(128, 128, 128, hsl(180, 50, 0, 0, 0)), CreateRGB(64, 191, 192));
    EXPECT_EQ(Run1(200, 100, 50, hsl(0, 0, 0, 0, 0)), CreateRGB(200, 100, 50));
    // Band 330..30 runs through red: hue 350 and hue 10 in range, 120 outside.
    const TRGB hue350 = CreateRGB(255, 0, 85), hue10 = CreateRGB(255, 42, 0), green = CreateRGB(0, 255, 0);
    auto lighten = hsl(0, 0, 50, 330, 30);
    EXPECT_NE(Run1(hue350.r, hue350.g, hue350.b, lighten), hue350);
    EXPECT_NE(Run1(hue10.r, hue10.g, hue10.b, lighten), hue10);
    EXPECT_EQ(Run1(0, 255, 0, lighten), green);
    // In range, weight w = 2(1 - l) = 1 at l = 0.5, a = s = 1: l' = 0.5 + 0.5 = 1 -> white.
    EXPECT_EQ(Run1(255, 0, 0, hsl(0, 0, 50, 330, 30)), CreateRGB(255, 255, 255));
    // Hue 89.9 lies in the feather band 80..100 of the band 100..140
    // (values from an independent implementation of the formulas).
    EXPECT_EQ(Run1(128, 255, 0, hsl(0, 0, 50, 100, 140)), CreateRGB(191, 255, 126));
    EXPECT_EQ(Run1(128, 255, 0, hsl(30, -40, 50, 100, 140)), CreateRGB(165, 242, 139));
    // Darkening a fully saturated colour has weight 1 - s = 0.
    EXPECT_EQ(Run1(128, 255, 0, hsl(0, 0, -100, 100, 140)), CreateRGB(128, 255, 0));
    // MinHue = MaxHue: only feather bands change; the hue itself stays.
    EXPECT_EQ(Run1(0, 255, 0, hsl(0, 0, 50, 120, 120)), green);
}

TEST(Colorize, SepiaValues) {
    // The integer HSV triple is laid out as the pixel stores its bytes: blue,
    // green, red. White: gray 99, v = Trunc(99 * 1.02) = 100, limited to 99;
    // hue 181 is sector 3, f = 1: (p, q, V) = (49, 99, 99) -> blue 126, green
    // and red 255, the warm tone of the default sepia (not cyan).
    EXPECT_EQ(Run1(255, 255, 255, [](TIEBitmap& b) { Colorize(b, 181, 50, 1.02); }), CreateRGB(255, 255, 126));
    EXPECT_EQ(Run1(255, 255, 255, [](TIEBitmap& b) { Colorize(b, 30, 0, 1.02); }), CreateRGB(255, 255, 255));
    // A mid gray under the defaults: red >= green > blue.
    const TRGB mid = Run1(128, 128, 128, [](TIEBitmap& b) { Colorize(b, 181, 50, 1.02); });
    EXPECT_GE(mid.r, mid.g);
    EXPECT_GT(mid.g, mid.b);
    // Saturation 0: gray level Round(v / 99 * 255); grey 128 -> gray 12800 >> 8 = 50 -> Round(128.79).
    EXPECT_EQ(Run1(128, 128, 128, [](TIEBitmap& b) { Colorize(b, 30, 0, 1.0); }), CreateRGB(129, 129, 129));
    // Integer HSV sectors: the first of the triple is blue, the last red.
    EXPECT_EQ(IntegerHSVToRGB(0, 99, 99), CreateRGB(0, 0, 255));
    EXPECT_EQ(IntegerHSVToRGB(120, 99, 99), CreateRGB(0, 255, 0));
    EXPECT_EQ(IntegerHSVToRGB(-120, 99, 99), CreateRGB(255, 0, 0));  // +360 once
    EXPECT_EQ(IntegerHSVToRGB(330, 99, 99), CreateRGB(129, 0, 255));  // q = 99 - 99*99*30/5940 = 50
    EXPECT_EQ(IntegerHSVToRGB(1000, 99, 99), IntegerHSVToRGB(280, 99, 99));  // far out: full reduction
    TRGB pal[2] = {CreateRGB(255, 255, 255), CreateRGB(0, 0, 0)};
    ColorizePalette(pal, 2, 181, 50, 1.02);
    EXPECT_EQ(pal[0], CreateRGB(255, 255, 126));
    EXPECT_EQ(pal[1], CreateRGB(0, 0, 0));
}

TEST(GrayScaleBalance, MagentaPassTurnsGrayAndBandsLighten) {
    TIEBitmap bmp(23, 17);
    test::FillTestPattern(bmp);
    GrayScaleBalancePass(RowsOf(bmp), 0, 285, 315, true);
    for (int32_t y = 0; y < bmp.Height(); ++y)
        for (int32_t x = 0; x < bmp.Width(); ++x) {
            const TRGB p = bmp.Pixel(x, y);
            EXPECT_TRUE(p.r == p.g && p.g == p.b);
        }
    // Red (hue 0) in the band 335..25 with amount 50: l' = 0.5 + 0.5 * 1 * 1.
    EXPECT_EQ(Run1(255, 0, 0, [](TIEBitmap& b) { GrayScaleBalancePass(RowsOf(b), 50, 335, 25, false); }),
              CreateRGB(255, 255, 255));
    EXPECT_EQ(Run1(0, 0, 255, [](TIEBitmap& b) { GrayScaleBalancePass(RowsOf(b), 50, 335, 25, false); }),
              CreateRGB(0, 0, 255));
}

TEST(ReplaceColor, WindowAndWeights) {
    auto rep = [](int h, int s, int l, TRGB c, int f) {
        return [=](TIEBitmap& b) { ReplaceColor(RowsOf(b), h, s, l, c, f); };
    };
    const TRGB red = CreateRGB(255, 0, 0);
    EXPECT_EQ(Run1(255, 0, 0, rep(120, 0, 0, red, 0)), red);  // fuzziness 0: nothing qualifies
    // Near the target: a = 0.993, b = 0.980 scale the 120 degree shift.
    EXPECT_EQ(Run1(255, 0, 0, rep(120, 0, 0, CreateRGB(255, 2, 0), 20)), CreateRGB(3, 255, 0));
    EXPECT_EQ(Run1(0, 0, 255, rep(120, 0, 0, red, 20)), CreateRGB(0, 0, 255));  // far away
}

TEST(HSL, MemoisedPassesAgreeOnRepeatedAndNoisyColoursIn24And32BitRows) {
    // Few colours keep the memo on; noise switches it off part-way through a
    // pass. Either way every pixel must get the one-pixel formula, and the
    // fourth byte of 32-bit rows stays.
    for (bool noisy : {false, true})
        for (int32_t stride : {3, 4}) {
            test::ThreadScope scope(1);
            const int32_t w = 211, h = 157;
            std::vector<uint8_t> px(size_t(w) * h * stride), want;
            uint32_t seed = 12345;
            for (size_t i = 0; i < px.size(); ++i) {
                seed = seed * 1103515245u + 12345u;
                px[i] = noisy ? uint8_t(seed >> 16) : uint8_t((i / size_t(stride) / 37) * 40);
            }
            want = px;
            for (size_t i = 0; i < want.size(); i += size_t(stride)) {
                double hh, s, l;
                RGBToHSL(want[i + 2], want[i + 1], want[i], hh, s, l);
                HSLToRGB(hh + 10 / 360.0, s + 0.15, l - 0.05, want[i + 2], want[i + 1], want[i]);
            }
            const TPixelRows rows{px.data(), w, h, ptrdiff_t(w) * stride, stride};
            HSLvar(rows, 10, 15, -5, 0, 0);
            EXPECT_EQ(px, want) << "noisy " << noisy << " stride " << stride;
        }
}
