/*
 * Checks that the whole-image tone range, HSL shift and saturation passes give, byte for byte,
 * what their one-pixel formulas give. A 4096 x 4096 bitmap holding each 24-bit colour exactly once
 * is built on first use and shared between tests. Each test copies it, runs a pass, and applies
 * the reference formula to the matching input pixel before comparing. The last test uses pixels
 * drawn from a small or a large random palette, so colours repeat, and checks all three passes
 * against the same formulas.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/processing/ColorAdjust.h"
#include "core/processing/ColorHSL.h"
#include "core/processing/ToneAdjust.h"

using namespace tavelo;

namespace {

// Every 24-bit colour once: 4096 x 4096 pixels.
const TIEBitmap& AllColours() {
    // The static bitmap and the lambda that fills it run once, on the first call; later calls
    // return the already filled image.
    static TIEBitmap b(4096, 4096);
    static bool filled = [] {
        for (int32_t y = 0; y < 4096; ++y)
            for (int32_t x = 0; x < 4096; ++x) {
                // c counts 0 .. 2^24 - 1: its low byte goes to r, the next to g and the top to b,
                // so (x 1, y 0) is (1, 0, 0) and (x 0, y 1) gives c = 4096, which is (0, 16, 0).
                const uint32_t c = uint32_t(y) * 4096 + uint32_t(x);
                b.Pixel(x, y) = TRGB{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
            }
        return true;
    }();
    (void)filled;
    return b;
}

template <class Ref>
void ExpectAllColours(const TIEBitmap& out, Ref&& reference) {
    // Only the first five mismatches are reported one by one, so a broken pass does not log
    // millions of failures; the total is still checked at the end.
    int64_t wrong = 0;
    const TIEBitmap& in = AllColours();
    for (int32_t y = 0; y < 4096; ++y)
        for (int32_t x = 0; x < 4096; ++x) {
            TRGB p = in.Pixel(x, y);
            // The reference rewrites p in place, so p now holds the expected output for that
            // input.
            reference(p.r, p.g, p.b);
            if (!(p == out.Pixel(x, y)) && ++wrong <= 5) {
                // The input colour is read again because p was overwritten by the reference.
                const TRGB q = in.Pixel(x, y);
                ADD_FAILURE() << "colour " << int(q.r) << "," << int(q.g) << "," << int(q.b);
            }
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

// The row loops convert in vector batches; the one-pixel formulas are the
// reference, for every colour.
TEST(HSLExhaustive, ToneRangeRowsMatchPixelFormula) {
    double curve[101];
    // The reference needs the curve, so it is built with the same arguments that the pass below
    // receives.
    ASSERT_TRUE(ToneRangeCurve(ietrMidtones, 0, 100, -37, curve));
    TIEBitmap out;
    out.Assign(AllColours());
    ToneRange(out, ietrMidtones, 0, 100, -37);
    ExpectAllColours(out, [&](uint8_t& r, uint8_t& g, uint8_t& b) { ToneRangePixel(curve, r, g, b); });
}

TEST(HSLExhaustive, HSLvarMatchesPixelFormula) {
    TIEBitmap out;
    out.Assign(AllColours());
    // Reference shifts are the arguments scaled: hue 200/360 of a turn, saturation -1.3 and
    // lightness +0.45.
    HSLvar(RowsOf(out), 200, -130, 45, 0, 0);  // shifts beyond the ranges: wrap and limits
    ExpectAllColours(out, [](uint8_t& r, uint8_t& g, uint8_t& b) {
        double h, s, l;
        RGBToHSL(r, g, b, h, s, l);
        HSLToRGB(h + 200 / 360.0, s + -1.3, l + 0.45, r, g, b);
    });
}

TEST(HSLExhaustive, SaturationRowsMatchPixelFormula) {
    for (int32_t amount : {-100, 37, 250}) {
        TIEBitmap out;
        out.Assign(AllColours());
        AdjustSaturation(out, amount);
        // k maps the amount to a factor: -100 gives 0, 37 gives 1.37 and 250 gives 3.5.
        const double k = (amount + 100.0) / 100.0;
        ExpectAllColours(out, [k](uint8_t& r, uint8_t& g, uint8_t& b) { AdjustSaturationPixel(k, r, g, b); });
    }
}

TEST(HSLExhaustive, RememberedColoursGiveTheSameBytes) {
    // Few colours (mostly remembered) and many (slots keep being replaced).
    for (uint32_t paletteSize : {300u, 40000u}) {
        std::vector<TRGB> palette(paletteSize);
        uint32_t seed = 12345;
        for (TRGB& c : palette) {
            seed = seed * 1103515245u + 12345u;
            c = TRGB{uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24)};
        }
        TIEBitmap src(613, 401);
        for (int32_t y = 0; y < src.Height(); ++y)
            for (int32_t x = 0; x < src.Width(); ++x) {
                seed = seed * 1103515245u + 12345u;
                // (seed >> 7) % paletteSize picks the palette entry, so 300 colours repeat many
                // times over 613 x 401 pixels.
                src.Pixel(x, y) = palette[(seed >> 7) % paletteSize];
            }
        double curve[101];
        ASSERT_TRUE(ToneRangeCurve(ietrHighlights, 0, 100, 61, curve));
        TIEBitmap tone, hsl, sat;
        tone.Assign(src);
        hsl.Assign(src);
        sat.Assign(src);
        ToneRange(tone, ietrHighlights, 0, 100, 61);
        HSLvar(RowsOf(hsl), -40, 20, 10, 0, 0);
        AdjustSaturation(sat, -35);
        for (int32_t y = 0; y < src.Height(); ++y)
            for (int32_t x = 0; x < src.Width(); ++x) {
                const TRGB p = src.Pixel(x, y);
                uint8_t r = p.r, g = p.g, b = p.b;
                ToneRangePixel(curve, r, g, b);
                ASSERT_EQ(tone.Pixel(x, y), CreateRGB(r, g, b));
                double h, s, l;
                RGBToHSL(p.r, p.g, p.b, h, s, l);
                // HSLvar(-40, 20, 10) corresponds to a hue shift of -40/360 and additions of 0.2
                // to saturation and 0.1 to lightness.
                HSLToRGB(h + -40 / 360.0, s + 0.2, l + 0.1, r, g, b);
                ASSERT_EQ(hsl.Pixel(x, y), CreateRGB(r, g, b));
                r = p.r, g = p.g, b = p.b;
                // Amount -35 gives k = (-35 + 100) / 100 = 0.65.
                AdjustSaturationPixel(0.65, r, g, b);
                ASSERT_EQ(sat.Pixel(x, y), CreateRGB(r, g, b));
            }
    }
}
