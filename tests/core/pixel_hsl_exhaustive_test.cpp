#include <gtest/gtest.h>

#include "core/processing/ColorAdjust.h"
#include "core/processing/ColorHSL.h"
#include "core/processing/ToneAdjust.h"

using namespace tavelo;

namespace {

// Every 24-bit colour once: 4096 x 4096 pixels.
const TIEBitmap& AllColours() {
    static TIEBitmap b(4096, 4096);
    static bool filled = [] {
        for (int32_t y = 0; y < 4096; ++y)
            for (int32_t x = 0; x < 4096; ++x) {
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
    int64_t wrong = 0;
    const TIEBitmap& in = AllColours();
    for (int32_t y = 0; y < 4096; ++y)
        for (int32_t x = 0; x < 4096; ++x) {
            TRGB p = in.Pixel(x, y);
            reference(p.r, p.g, p.b);
            if (!(p == out.Pixel(x, y)) && ++wrong <= 5) {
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
    ASSERT_TRUE(ToneRangeCurve(ietrMidtones, 0, 100, -37, curve));
    TIEBitmap out;
    out.Assign(AllColours());
    ToneRange(out, ietrMidtones, 0, 100, -37);
    ExpectAllColours(out, [&](uint8_t& r, uint8_t& g, uint8_t& b) { ToneRangePixel(curve, r, g, b); });
}

TEST(HSLExhaustive, HSLvarMatchesPixelFormula) {
    TIEBitmap out;
    out.Assign(AllColours());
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
        const double k = (amount + 100.0) / 100.0;
        ExpectAllColours(out, [k](uint8_t& r, uint8_t& g, uint8_t& b) { AdjustSaturationPixel(k, r, g, b); });
    }
}
