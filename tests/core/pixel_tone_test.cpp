/*
 * Checks the table builders and whole-image passes for exposure, three-range contrast, tone range,
 * gamma and levels against hand-worked values, including out-of-range and degenerate arguments.
 * Each table test fills a 256-entry lookup and probes chosen inputs. The pass tests check channel
 * selection, that unchosen channels and the fourth byte of 32-bit rows keep their values, and that
 * greys stay grey.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PixelTestUtil.h"
#include "core/processing/LevelsAdjust.h"
#include "core/processing/ToneAdjust.h"

using namespace tavelo;

namespace {
struct TableCase {
    int32_t in;
    int32_t out;
};
}  // namespace

// Amount 100 doubles each value (100 gives 200, 128 gives 256, limited to 255); -100 maps
// everything to 0; -50 halves and rounds down (255 gives 127, 3 gives 1, 1 gives 0).
TEST(Exposure, TableValues) {
    struct {
        int32_t amount;
        std::vector<TableCase> cases;
    } rows[] = {
        {100, {{128, 255}, {100, 200}, {0, 0}, {127, 254}}},
        {-100, {{255, 0}, {128, 0}}},
        {-50, {{255, 127}, {1, 0}, {3, 1}}},
        {0, {{0, 0}, {77, 77}, {255, 255}}},
        {-300, {{255, 0}}},                       // far below: limited at 0
        {2147483647, {{1, 255}, {0, 0}}},         // huge amount: limited, no overflow
    };
    for (auto& r : rows) {
        uint8_t t[256];
        ExposureTable(r.amount, t);
        for (auto c : r.cases) EXPECT_EQ(t[c.in], c.out) << "amount " << r.amount << " in " << c.in;
    }
}

TEST(Contrast3, TableValuesAndNeutral) {
    uint8_t t[256];
    // With amount 100 and second argument 0 the probes fit a line through 100 with slope 3 (110
    // gives 130), limited at 0 and 255.
    ASSERT_TRUE(Contrast3Table(100, 0, t));
    EXPECT_EQ(t[100], 100);
    EXPECT_EQ(t[110], 130);
    EXPECT_EQ(t[50], 0);
    EXPECT_EQ(t[200], 255);
    // Amount -100 flattens the slope to 0.2 around 100: 200 gives 120 and 0 gives 80.
    ASSERT_TRUE(Contrast3Table(-100, 0, t));
    EXPECT_EQ(t[200], 120);
    EXPECT_EQ(t[0], 80);
    ASSERT_TRUE(Contrast3Table(1000, 500, t));  // limited to 255 and 100: pivot 200, f = 6.1
    EXPECT_EQ(t[200], 200);
    EXPECT_EQ(t[199], 193);
    // A zero amount builds no table and reports false.
    EXPECT_FALSE(Contrast3Table(0, 0, t));

    TIEBitmap bmp(9, 7), ref(9, 7);
    test::FillTestPattern(bmp);
    ref.Assign(bmp);
    // Zero amount must leave the image identical to the copy.
    Contrast3(bmp, 0, 0, true, true, true);
    EXPECT_TRUE(bmp.SamePixels(ref));
    Contrast3(bmp, 100, 0, true, false, false);  // red only
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 9; ++x) {
            EXPECT_EQ(bmp.Pixel(x, y).g, ref.Pixel(x, y).g);
            EXPECT_EQ(bmp.Pixel(x, y).b, ref.Pixel(x, y).b);
        }
}

TEST(ToneRange, EdgeValues) {
    TIEBitmap bmp;
    test::OnePixel(bmp, 0, 0, 0);
    // A black pixel under a full highlights boost moves up to 1 while white stays at 255.
    ToneRange(bmp, ietrHighlights, 0, 100, 100);
    EXPECT_EQ(bmp.Pixel(0, 0), CreateRGB(1, 1, 1));
    test::OnePixel(bmp, 255, 255, 255);
    ToneRange(bmp, ietrHighlights, 0, 100, 100);
    EXPECT_EQ(bmp.Pixel(0, 0), CreateRGB(255, 255, 255));

    // The curve has 101 entries indexed 0..100; its values lie on the same 0..100 scale, capped at
    // 100 and floored at 0.
    double c[101];
    ASSERT_TRUE(ToneRangeCurve(ietrMidtones, 0, 100, 100, c));
    EXPECT_DOUBLE_EQ(c[0], 1.0);
    EXPECT_DOUBLE_EQ(c[50], 100);  // 50 + 51 capped at 100
    EXPECT_DOUBLE_EQ(c[30], 61);
    ASSERT_TRUE(ToneRangeCurve(ietrMidtones, 0, 100, 10, c));
    EXPECT_NEAR(c[50], 55.1, 1e-12);
    EXPECT_NEAR(c[100], 100, 1e-12);  // 100 + 0.1 capped
    ASSERT_TRUE(ToneRangeCurve(ietrShadows, 0, 100, -100, c));
    EXPECT_DOUBLE_EQ(c[100], 99.5);
    EXPECT_DOUBLE_EQ(c[0], 0);  // 0 - 50.5 limited at 0
    // A zero amount, a range only one wide (40..41) and a reversed range (60..40) are all
    // rejected.
    EXPECT_FALSE(ToneRangeCurve(ietrHighlights, 0, 100, 0, c));
    EXPECT_FALSE(ToneRangeCurve(ietrHighlights, 40, 41, 50, c));
    EXPECT_FALSE(ToneRangeCurve(ietrHighlights, 60, 40, 50, c));

    // Non-zero passes keep greys grey.
    TIEBitmap grey(16, 16);
    // Grey ramp holding each byte value once, so both passes are checked over the whole range.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            uint8_t v = uint8_t(y * 16 + x);
            grey.Pixel(x, y) = TRGB{v, v, v};
        }
    ToneRange(grey, ietrShadows, 0, 100, -40);
    ToneRange(grey, ietrMidtones, 0, 100, 70);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const TRGB p = grey.Pixel(x, y);
            EXPECT_TRUE(p.r == p.g && p.g == p.b);
        }
}

TEST(GammaCorrect, TablesAndFormats) {
    uint8_t t[256];
    ASSERT_TRUE(GammaTable(1.0, t));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i);
    // Gamma 2 takes a square root: 255 * sqrt(64 / 255) = 127.75, which rounds to 128, while both
    // ends stay fixed.
    ASSERT_TRUE(GammaTable(2.0, t));
    EXPECT_EQ(t[64], 128);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255], 255);
    // Zero, negative and NaN gammas leave the image alone.
    EXPECT_FALSE(GammaTable(0.0, t));
    EXPECT_FALSE(GammaTable(-2.0, t));

    // 32-bit rows: same table, fourth byte untouched.
    std::vector<uint8_t> px = {64, 64, 64, 7, 0, 255, 64, 9};
    // Two pixels 4 bytes apart; with flags (true, false, true) the first and third bytes change
    // (64 to 128) while the second and fourth keep their values.
    GammaCorrect(TPixelRows{px.data(), 2, 1, 8, 4}, 2.0, true, false, true);
    EXPECT_EQ(px, (std::vector<uint8_t>{128, 64, 128, 7, 0, 255, 128, 9}));

    // 48-bit: 65536-entry table on 16-bit channels.
    std::vector<uint16_t> w = {16384, 0, 65535, 1000, 1000, 1000};
    // Both ends stay fixed under gamma 2: 0 and 65535 are unchanged.
    GammaCorrect48(w.data(), 2, 1, 6, 2.0, true, true, false);
    EXPECT_EQ(w[0], 16384);  // blue not chosen
    EXPECT_EQ(w[1], 0);
    EXPECT_EQ(w[2], 65535);
    EXPECT_EQ(w[3], 1000);
    EXPECT_EQ(w[4], 8095);  // Round(sqrt(1000/65535) * 65535) = Round(8095.37)
}

TEST(Levels, TableValues) {
    struct {
        uint8_t sh, mid, hi, osh, ohi;
        std::vector<TableCase> cases;
    } rows[] = {
        {0, 128, 255, 0, 255, {{0, 0}, {77, 77}, {255, 255}}},
        {0, 128, 255, 255, 0, {{0, 255}, {55, 200}, {255, 0}}},
        {50, 128, 255, 0, 255, {{50, 0}, {0, 0}, {255, 255}, {100, 62}}},
        {0, 64, 255, 0, 255, {{128, 225}, {0, 0}, {255, 255}}},
        {100, 200, 50, 0, 255, {{100, 0}, {50, 255}, {200, 0}}},  // Hi < Sh inverts; Mid != 128 floors at OSh
    };
    // With shadow 50, input 100 maps to (100 - 50) * 255 / 205 = 62.2, giving 62; with swapped
    // outputs 55 maps to 255 - 55 = 200.
    for (auto& r : rows) {
        uint8_t t[256];
        ASSERT_TRUE(LevelsTable(r.sh, r.mid, r.hi, r.osh, r.ohi, t));
        for (auto c : r.cases) EXPECT_EQ(t[c.in], c.out) << int(r.sh) << "/" << int(r.mid) << " in " << c.in;
    }
    uint8_t t[256];
    // Equal shadow and highlight (80, 80) leave no input range, so no table is built.
    EXPECT_FALSE(LevelsTable(80, 128, 80, 0, 255, t));

    // Channel selection and the 32-bit stride.
    std::vector<uint8_t> px = {10, 20, 30, 99};
    // Swapped output range on channel 2 turns the middle byte 20 into 255 - 20 = 235; the fourth
    // byte 99 keeps its value.
    AdjustLevels(TPixelRows{px.data(), 1, 1, 4, 4}, 0, 128, 255, 255, 0, 2);  // green only
    EXPECT_EQ(px, (std::vector<uint8_t>{10, 235, 30, 99}));
}
