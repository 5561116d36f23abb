#include <gtest/gtest.h>

#include <string>

#include "PixelTestUtil.h"
#include "core/base/EIEException.h"
#include "core/processing/ColorCurve.h"

using namespace tavelo;

TEST(ColorCurve, ResetWritesFourIdentityGroups) {
    TIEColorCurve c;
    c.ResetAllCurves();
    const std::string text = c.WriteCurveToStr();
    EXPECT_EQ(text, "0,0,255,255|0,0,255,255|0,0,255,255|0,0,255,255");
    EXPECT_FALSE(c.CurveSpecified());
    c.ReadCurveFromStr(text);
    for (int ch = 0; ch < 4; ++ch)
        for (int v = 0; v < 256; ++v) ASSERT_EQ(c.Table(TIECurveChannel(ch))[v], v);
}

TEST(ColorCurve, SplineTables) {
    struct Case {
        const char* text;
        std::vector<std::pair<int, int>> master;  // (x, table[x])
    } cases[] = {
        // Values of an independent single-precision evaluation of the formulas.
        {"0,0,128,160,255,255", {{0, 0}, {1, 1}, {32, 43}, {64, 86}, {96, 125}, {127, 158}, {128, 160}, {129, 160},
                                 {192, 213}, {254, 254}, {255, 255}}},
        {"64,0,192,255", {{0, 0}, {64, 0}, {65, 1}, {128, 127}, {191, 253}, {192, 255}, {255, 255}}},
        {" 0,0, 60,30,128,150,200,230,255,250 ",
         {{10, 1}, {59, 28}, {60, 30}, {61, 31}, {100, 97}, {150, 183}, {199, 229}, {201, 230}, {240, 246}, {255, 250}}},
        {"0,10,200,100,7", {{0, 10}, {200, 100}, {201, 100}, {255, 100}}},  // odd last number ignored; right of last = last value
    };
    for (const Case& k : cases) {
        TIEColorCurve c;
        c.ReadCurveFromStr(k.text);
        for (auto [x, y] : k.master) EXPECT_EQ(c.Table(ieccRGB)[x], y) << k.text << " at " << x;
        for (int v = 0; v < 256; ++v) ASSERT_EQ(c.Table(ieccRed)[v], v);  // other channels untouched
    }
}

TEST(ColorCurve, ChannelCurveThenMaster) {
    TIEColorCurve c;
    c.ReadCurveFromStr("0,0,255,128|0,255,255,0");  // master halves, red inverts
    EXPECT_TRUE(c.CurveSpecified());
    TIEBitmap bmp;
    test::OnePixel(bmp, 200, 100, 255);
    c.ApplyCurve(bmp);
    // red: master[255 - 200 = 55] = Trunc(55 * 128/255) = 27; green, blue: master only.
    EXPECT_EQ(bmp.Pixel(0, 0), CreateRGB(27, 50, 128));
    // Channels missing from a later text keep their state.
    c.ReadCurveFromStr("0,0,255,255");
    EXPECT_EQ(c.Table(ieccRed)[0], 255);
}

TEST(ColorCurve, BadTextsAreRejectedWithoutDamage) {
    std::string many = "0,0";
    for (int i = 1; i < 100000; ++i) many += "," + std::to_string(i % 256) + "," + std::to_string(i % 256);
    const char* bad[] = {"", "abc", "0,0", "0,0,255,255|", "1|2|3|4|5", "0,0,255,255|0,0,255,255|0,0,255,255|0,0,255,255|0,0,1,1"};
    for (const char* t : bad) {
        TIEColorCurve c;
        EXPECT_THROW(c.ReadCurveFromStr(t), EIEException) << "'" << t << "'";
    }
    TIEColorCurve c;
    try {
        c.ReadCurveFromStr(many);
        FAIL();
    } catch (const EIEException& e) {
        EXPECT_STREQ(e.what(), "Unsupported curve format");
    }
    // Garbage numbers read as 0, points outside 0..255 and falling x stay in the table.
    c.ReadCurveFromStr("x,y,999999999999,5,-40,300,300,-7,255,255|2147483647,2147483647,-2147483648,0");
    c.ReadCurveFromStr("0,0,0,255,255,0");  // a zero-width segment
    SUCCEED();
}
