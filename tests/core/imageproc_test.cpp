/*
 * Tests how effect records are rendered: single records through ApplyEffectToBitmap and
 * ApplyEffectOperation, and lists through TImageProc::ApplyPreviews and ApplyChainFullResolution.
 * The recurring check is that fused or merged passes give the same bytes as applying each enabled
 * record on its own. This holds with and without a progress handler, across thread counts, and
 * after rotations. Other tests pin down progress percentages, joined descriptions, neutral
 * records, out-of-range operations, damaged curve text and extreme stored values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PixelTestUtil.h"
#include "core/base/EIEException.h"
#include "core/effects/EffectsList.h"
#include "core/effects/ImageEffect.h"
#include "core/processing/ColorAdjust.h"
#include "core/processing/ImageProc.h"
#include "core/processing/ToneAdjust.h"

using namespace tavelo;

namespace {

// Appends a record of the given operation and returns a reference to it through the index Add
// returns, so callers can set its fields in place.
TIEImageEffect& Add(TIEImageEffectsList& chain, TPreviewEffect op) { return chain.Items(chain.Add(op)); }

// Every operation this branch renders, with non-neutral values.
void FillColourChain(TIEImageEffectsList& chain) {
    // Adds nine records in a fixed order. FusedPassesEqualSeparateSteps relies on this
    // brightness-contrast-exposure record being Items(0) with exactly these values.
    auto& bce = Add(chain, peBrightnessContrastExposure);
    bce.BrightnessContrastExposure_Exposure = 12;
    bce.BrightnessContrastExposure_Contrast = 25;
    bce.BrightnessContrastExposure_Highlights = -30;
    bce.BrightnessContrastExposure_Shadows = 40;
    bce.BrightnessContrastExposure_Midtones = 15;
    bce.BrightnessContrastExposure_Gamma = 1.3;
    auto& lev = Add(chain, peLevels);
    lev.Levels_Shadow_ = 8;
    lev.Levels_MidTone = 120;
    lev.Levels_Highlight = 247;
    auto& tts = Add(chain, peTempTintSat);
    tts.TempTintSat_Temp = 15;
    tts.TempTintSat_Tint = -9;
    tts.TempTintSat_Sat = 20;
    auto& rgb = Add(chain, peRGB);
    rgb.RGB_R_ = 10;
    rgb.RGB_Range = 2;
    auto& hsl = Add(chain, peHSL_);
    hsl.HSL_H_ = 10;
    hsl.HSL_S_ = 15;
    hsl.HSL_L_ = -5;
    auto& cc = Add(chain, peColorCurve);
    // The first '|' group is the master curve, as DamagedCurveTextStillApplies relies on; the
    // remaining groups follow it.
    cc.ColorCurve_CurvePoints = "0,0,64,50,192,210,255,255|0,5,255,250|0,0,255,255|0,0,255,255";
    auto& sep = Add(chain, peHSLCol);
    // HSL_Col_Enabled alone switches the record on, and its other fields keep their defaults.
    sep.HSL_Col_Enabled = true;
    auto& gsb = Add(chain, peGrayScaleBalance);
    gsb.GrayScaleBalance_Red = 30;
    gsb.GrayScaleBalance_Blue = -20;
    auto& rep = Add(chain, peReplaceColor);
    rep.REPLACECOLOR_H = 40;
    rep.REPLACECOLOR_COLOR = CreateRGB(200, 60, 40);
    rep.REPLACECOLOR_FUZZINESS = 30;
}

}  // namespace

TEST(ApplyEffectOperation, OutsideRangeDoesNothing) {
    TIEBitmap bmp(5, 4), ref(5, 4);
    test::FillTestPattern(bmp);
    ref.Assign(bmp);
    TImageProc proc(&bmp);
    // 0, 23 and 255 name no operation, so both entry points return false and leave the pixels
    // untouched.
    for (int op : {0, 23, 255}) {
        TIEImageEffect e;
        e.Operation = TPreviewEffect(op);
        EXPECT_FALSE(ApplyEffectOperation(bmp, proc, e, TIEEffectContext{}));
        EXPECT_FALSE(ApplyEffectToBitmap(bmp, e, {}));
    }
    EXPECT_TRUE(bmp.SamePixels(ref));
}

TEST(ApplyEffectOperation, NeutralRecordsLeavePixels) {
    TIEBitmap bmp(31, 19), ref(31, 19);
    test::FillTestPattern(bmp);
    ref.Assign(bmp);
    // A default-constructed record of each of these seven operations must leave the pixels
    // unchanged and still report success.
    for (TPreviewEffect op : {peBrightnessContrastExposure, peTempTintSat, peHSL_, peRGB, peHSLCol, peColorCurve,
                              peLevels}) {
        TIEImageEffect e;
        e.Operation = op;
        EXPECT_TRUE(ApplyEffectToBitmap(bmp, e, {})) << int(op);
        EXPECT_TRUE(bmp.SamePixels(ref)) << int(op);
    }
}

TEST(ApplyEffectOperation, FusedPassesEqualSeparateSteps) {
    // Without a progress handler the tone and colour records run fused; with
    // one they run step by step. Both must give the same bytes.
    TIEImageEffectsList chain;
    FillColourChain(chain);
    // Each record is applied alone to a fresh copy of the pattern: a with no handler, b with a
    // handler that counts progress calls.
    for (int32_t i = 0; i < chain.Count(); ++i) {
        TIEBitmap a(67, 41), b(67, 41);
        test::FillTestPattern(a, 7);
        b.Assign(a);
        int calls = 0;
        ASSERT_TRUE(ApplyEffectToBitmap(a, chain.Items(i), {}));
        ASSERT_TRUE(ApplyEffectToBitmap(b, chain.Items(i), [&](TObject*, int32_t) { ++calls; }));
        EXPECT_TRUE(a.SamePixels(b)) << chain.Items(i).AsString();
        // Every record except the colour curve must report progress at least once when a handler
        // is given.
        if (chain.Items(i).Operation != peColorCurve) { EXPECT_GT(calls, 0); }
    }
    // The fused record equals the kernels called in the listed order.
    const TIEImageEffect& bce = chain.Items(0);
    TIEBitmap a(67, 41), b(67, 41);
    test::FillTestPattern(a, 3);
    b.Assign(a);
    ApplyEffectToBitmap(a, bce, {});
    // These kernels are listed in the order the fused record must match, using the values from
    // FillColourChain: exposure, contrast, highlights, shadows, midtones, then gamma.
    Exposure(b, 12);
    Contrast3(b, 25, 0, true, true, true);
    ToneRange(b, ietrHighlights, 0, 100, -30);
    ToneRange(b, ietrShadows, 0, 100, 40);
    ToneRange(b, ietrMidtones, 0, 100, 15);
    GammaCorrect(b, 1.3, true, true, true);
    EXPECT_TRUE(a.SamePixels(b));
}

TEST(ApplyEffectOperation, TempTintOffsets) {
    TIEBitmap a(16, 16), b(16, 16);
    test::FillTestPattern(a);
    b.Assign(a);
    TIEImageEffect e;
    e.Operation = peTempTintSat;
    e.TempTintSat_Temp = 5;
    ApplyEffectToBitmap(a, e, {});
    // Temperature 5 must equal an intensity shift of 5, 2 and -2 limited to highlights; the middle
    // value is half of 5, rounded half to even.
    IntensityRGBByRange(RowsOf(b), ieirHighlights, 5, 2, -2);  // Round(2.5) = 2
    EXPECT_TRUE(a.SamePixels(b));
}

TEST(ApplyEffectOperation, RowProgressOnlyOnChange) {
    // Heights 3, 300 and 1000 cover both fewer rows than percent steps and more rows than percent
    // steps.
    for (int32_t height : {3, 300, 1000}) {
        TIEBitmap bmp(4, height);
        test::FillTestPattern(bmp);
        std::vector<int32_t> seen;
        int finished = 0;
        TImageProc proc(&bmp);
        proc.OnProgress = [&](TObject* sender, int32_t p) {
            EXPECT_NE(sender, nullptr);
            seen.push_back(p);
        };
        proc.OnFinishWork = [&](TObject*) { ++finished; };
        TIEImageEffect e;
        e.Operation = peLevels;
        e.Levels_Shadow_ = 10;
        // ApplyPreviews on a single record returns that record's description.
        ASSERT_EQ(proc.ApplyPreviews(&bmp, &e), e.Description());
        ASSERT_FALSE(seen.empty());
        // Reports must rise strictly, so no percentage repeats, and the last one must be 100.
        for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
        EXPECT_EQ(seen.back(), 100);
        // With 3 rows each row gives a new percentage: 100 / 3 = 33, then 200 / 3 = 66, then 100.
        if (height == 3) { EXPECT_EQ(seen, (std::vector<int32_t>{33, 66, 100})); }
        if (height >= 300) { EXPECT_EQ(seen.size(), 101u); }  // 0..100, each once
        EXPECT_GE(finished, 1);
    }
}

TEST(ApplyPreviews, ListPercentagesAndDescriptions) {
    TIEImageEffectsList chain;
    // Eight levels records with shadow values 0 to 7.
    for (int i = 0; i < 8; ++i) Add(chain, peLevels).Levels_Shadow_ = uint8_t(i);
    chain.Items(2).Enabled = false;
    chain.Items(5).Operation = 30;  // damaged: no description
    TIEBitmap bmp(6, 6);
    test::FillTestPattern(bmp);
    TImageProc proc(&bmp);
    std::vector<int32_t> seen;
    proc.OnProgress = [&](TObject*, int32_t p) { seen.push_back(p); };
    const std::string text = proc.ApplyPreviews(nullptr, &chain);
    // Progress is reported once per record before it runs, including for the disabled and the
    // damaged record. The values are i * 100 / 8 with halves rounded up, so 12.5 becomes 13 and
    // 87.5 becomes 88.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 13, 25, 38, 50, 63, 75, 88}));
    std::string expect;
    // The returned text joins only the enabled records that have a description, separated by ", ".
    for (int i : {0, 1, 3, 4, 6, 7}) expect += (expect.empty() ? "" : ", ") + chain.Items(i).Description();
    EXPECT_EQ(text, expect);

    for (int i = 0; i < chain.Count(); ++i) chain.Items(i).Enabled = false;
    TIEBitmap ref(6, 6);
    ref.Assign(bmp);
    // With every record off nothing runs, the text is empty and the bitmap keeps its bytes.
    EXPECT_EQ(proc.ApplyPreviews(&bmp, &chain), "");
    EXPECT_TRUE(bmp.SamePixels(ref));
    // A null list, and a target that is not a bitmap, both throw EIEException.
    EXPECT_THROW(proc.ApplyPreviews(&bmp, static_cast<TIEImageEffectsList*>(nullptr)), EIEException);
    TIEImageEffectsList notABitmap;
    EXPECT_THROW(proc.ApplyPreviews(&notABitmap, &chain), EIEException);
}

TEST(ApplyPreviews, StraightenThenCropAsSeparateRecords) {
    // A straightening's crop and a following crop record run as one pass:
    // the bytes, progress and descriptions are those of the records one by one.
    struct Case {
        // Each case gives the rotation's angle, interpolation and flip, then the crop record's
        // four margins.
        double angle;
        TIEAntialiasMode mode;
        int32_t left, top, right, bottom;
        bool flip;
    } cases[] = {{1.5, ierBicubic, 12, 3, 0, 9, false}, {-4.0, ierBilinear, 2, 2, 2, 2, true},
                 {2.0, ierBicubic, -3, 4, 5, 6, false}, {3.0, ierFast, 5, 5, 5, 5, false},
                 {1.0, ierBicubic, 90, 0, 90, 0, false}};
    // The cases include a negative left margin, and left and right margins of 90 each, together
    // more than the 173-pixel width.
    for (const Case& c : cases) {
        TIEImageEffectsList chain;
        Add(chain, peRotate);
        Add(chain, peCrop);
        TIEImageEffect& rot = chain.Items(0);
        rot.Rotate_Angle = c.angle;
        rot.Rotate_AndCrop = true;
        rot.Rotate_Antialias = c.mode;
        rot.Flip_Horz = c.flip;
        TIEImageEffect& crop = chain.Items(1);
        crop.Crop_Left = c.left;
        crop.Crop_Top = c.top;
        crop.Crop_Right = c.right;
        crop.Crop_Bottom = c.bottom;
        TIEBitmap bmp(173, 121), ref(173, 121);
        test::FillTestPattern(bmp, 3);
        ref.Assign(bmp);
        // The reference applies each record on its own; the proc then runs both records through
        // ApplyPreviews.
        for (int i = 0; i < chain.Count(); ++i) ApplyEffectToBitmap(ref, chain.Items(i), {});
        TImageProc proc(&bmp);
        std::vector<int32_t> seen;
        proc.OnProgress = [&](TObject*, int32_t p) { seen.push_back(p); };
        EXPECT_EQ(proc.ApplyPreviews(&bmp, &chain), rot.Description() + ", " + crop.Description());
        // Two records give two reports, at 0 and 50 percent, even when run as one pass.
        EXPECT_EQ(seen, (std::vector<int32_t>{0, 50}));
        EXPECT_TRUE(bmp.SamePixels(ref)) << c.angle;
    }
}

TEST(ApplyEffectToBitmap, DamagedCurveTextStillApplies) {
    TIEBitmap bmp(8, 8), ref(8, 8);
    test::FillTestPattern(bmp);
    ref.Assign(bmp);
    TIEImageEffect e;
    e.Operation = peColorCurve;
    // A valid first group, then an unparsable one, then an empty trailing group.
    e.ColorCurve_CurvePoints = "0,0,255,128|garbage|";
    EXPECT_TRUE(ApplyEffectToBitmap(bmp, e, {}));
    EXPECT_FALSE(bmp.SamePixels(ref));  // the master group read before the error counts
}

TEST(ApplyEffectOperation, HugeStoredValuesStayDefined) {
    // Each call must return true for extreme stored values. e is reused, so fields set for earlier
    // operations stay in the record, and the same bitmap takes every pass.
    TIEBitmap bmp(9, 9);
    test::FillTestPattern(bmp);
    TIEImageEffect e;
    e.Operation = peBrightnessContrastExposure;
    e.BrightnessContrastExposure_Exposure = INT32_MIN;
    e.BrightnessContrastExposure_Contrast = INT32_MAX;
    e.BrightnessContrastExposure_Highlights = INT32_MAX;
    e.BrightnessContrastExposure_Shadows = INT32_MIN;
    // A gamma of zero is tested alongside the integer extremes.
    e.BrightnessContrastExposure_Gamma = 0.0;
    EXPECT_TRUE(ApplyEffectToBitmap(bmp, e, {}));
    e.Operation = peTempTintSat;
    e.TempTintSat_Temp = INT32_MIN;
    e.TempTintSat_Tint = INT32_MAX;
    e.TempTintSat_Sat = INT32_MIN;
    EXPECT_TRUE(ApplyEffectToBitmap(bmp, e, {}));
    e.Operation = peHSLCol;
    e.HSL_Col_Enabled = true;
    e.HSL_HCol = INT32_MIN;
    e.HSL_LCol_ = INT32_MAX;
    EXPECT_TRUE(ApplyEffectToBitmap(bmp, e, {}));
    e.Operation = peHSL_;
    e.HSL_H_ = INT32_MAX;
    e.HSL_MinHue = INT32_MIN;
    e.HSL_MaxHue = INT32_MAX;
    EXPECT_TRUE(ApplyEffectToBitmap(bmp, e, {}));
    e.Operation = peReplaceColor;
    e.REPLACECOLOR_FUZZINESS = INT32_MIN;
    EXPECT_TRUE(ApplyEffectToBitmap(bmp, e, {}));
}

TEST(ApplyPreviews, ComposedTableRecordsEqualRecordByRecord) {
    TIEImageEffectsList chain;
    // FillColourChain's nine records plus five more: a channel-3 levels, a blue RGB shift, a
    // gamma-only tone record, a disabled levels and a curve.
    FillColourChain(chain);
    // Table-only records next to each other, one switched off, one neutral
    // tone record that reduces to tables, one levels on a single channel.
    auto& l2 = Add(chain, peLevels);
    l2.Levels_Channel = 3;
    l2.Levels_OutShadow = 30;
    Add(chain, peRGB).RGB_B = -20;
    Add(chain, peBrightnessContrastExposure).BrightnessContrastExposure_Gamma = 0.8;
    auto& off = Add(chain, peLevels);
    off.Levels_OutHighlight = 10;
    off.Enabled = false;
    Add(chain, peColorCurve).ColorCurve_CurvePoints = "0,20,255,235";
    TIEBitmap fused(53, 37), single(53, 37);
    test::FillTestPattern(fused, 21);
    single.Assign(fused);
    // ApplyChainFullResolution may merge neighbouring records. The reference skips the disabled
    // record and applies the rest one by one.
    ApplyChainFullResolution(fused, chain);
    for (int32_t i = 0; i < chain.Count(); ++i)
        if (chain.Items(i).Enabled) ApplyEffectToBitmap(single, chain.Items(i), {});
    EXPECT_TRUE(fused.SamePixels(single));
}

// Channel tables that run inside the next record's per-pixel work: the same
// bytes as separate passes, with tables that differ per channel (a swapped
// blue/red order shows) and a hue band whose outside pixels keep the tabled
// bytes.
TEST(ApplyPreviews, TablesFoldedIntoNextRecordEqualRecordByRecord) {
    TIEImageEffectsList chain;
    // Adds a levels record on channel 1 + seed % 3, an RGB shift and a four-group curve, with
    // values that vary with seed. Each run of tables therefore differs per channel and from the
    // other runs.
    auto tables = [&](int32_t seed) {
        auto& lv = Add(chain, peLevels);
        lv.Levels_Channel = 1 + seed % 3;
        lv.Levels_Shadow_ = 10 + seed;
        lv.Levels_OutHighlight = 240 - seed;
        auto& rgb = Add(chain, peRGB);
        rgb.RGB_R_ = 9 - seed;
        rgb.RGB_G = -4 + seed;
        rgb.RGB_B = 13;
        Add(chain, peColorCurve).ColorCurve_CurvePoints = "0,0,255,255|0,10,128,100,255,255|0,0,255,240|0,30,255,255";
    };
    tables(0);
    auto& tts = Add(chain, peTempTintSat);
    tts.TempTintSat_Temp = -12;
    tts.TempTintSat_Tint = 7;
    tts.TempTintSat_Sat = 20;
    tables(1);
    auto& band = Add(chain, peHSL_);
    band.HSL_H_ = 15;
    band.HSL_S_ = -10;
    band.HSL_L_ = 6;
    band.HSL_MinHue = 20;
    band.HSL_MaxHue = 140;
    tables(2);
    Add(chain, peHSL_).HSL_S_ = 12;
    tables(3);
    Add(chain, peGrayScaleBalance).GrayScaleBalance_Red = 30;  // not folded: tables flush first
    tables(4);
    auto& col = Add(chain, peHSLCol);
    col.HSL_Col_Enabled = true;
    col.HSL_HCol = 35;
    col.HSL_SCol = 40;
    tables(5);
    // The chain runs once with one thread and once with two under test::ThreadScope, and both
    // results must equal the record-by-record one.
    for (int32_t threads : {1, 2}) {
        TIEBitmap fused(67, 41), single(67, 41);
        test::FillTestPattern(fused, 5);
        single.Assign(fused);
        {
            test::ThreadScope scope(threads);
            ApplyChainFullResolution(fused, chain);
        }
        for (int32_t i = 0; i < chain.Count(); ++i)
            if (chain.Items(i).Enabled) ApplyEffectToBitmap(single, chain.Items(i), {});
        EXPECT_TRUE(fused.SamePixels(single)) << threads;
    }
}

// A rotation record followed by colour records, whose kernels and tables run
// as one pass: every quarter turn, with kernels, with tables only and with
// nothing after it, a geometry record after, and rotations that are more than
// a turn (a flip, a crop, an interpolated rest) give the bytes of record by
// record.
TEST(ApplyPreviews, TurnWithFollowingColourRecordsEqualsRecordByRecord) {
    struct TCase {
        double angle;
        bool colours, tablesOnly, flip, andCrop, geometryAfter;
    };
    // Eleven cases: quarter turns in both directions, 180, 450 (more than a full turn), tables
    // only or nothing after the turn, a crop and HSL after it, a flip, AndCrop, and a 93-degree
    // turn that needs interpolation.
    const TCase cases[] = {
        {90, true, false, false, false, false},   {-90, true, false, false, false, false},
        {270, true, false, false, false, false},  {180, true, false, false, false, false},
        {450, true, false, false, false, false},  {90, false, true, false, false, false},
        {90, false, false, false, false, false},  {90, true, false, false, false, true},
        {90, true, false, true, false, false},    {90, true, false, false, true, false},
        {93, true, false, false, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " colours " << c.colours << " tables " << c.tablesOnly
                                        << " flip " << c.flip << " crop " << c.andCrop << " geometry " << c.geometryAfter);
        TIEImageEffectsList chain;
        auto& turn = Add(chain, peRotate);
        turn.Rotate_Angle = c.angle;
        turn.Flip_Horz = c.flip;
        turn.Rotate_AndCrop = c.andCrop;
        turn.Rotate_Antialias = ierBicubic;
        if (c.colours) FillColourChain(chain);
        if (c.tablesOnly) {
            Add(chain, peLevels).Levels_Shadow_ = 20;
            Add(chain, peRGB).RGB_G = -15;
        }
        if (c.geometryAfter) {
            auto& crop = Add(chain, peCrop);
            crop.Crop_Left = crop.Crop_Bottom = 3;
            Add(chain, peHSL_).HSL_S_ = 25;
        }
        // 131 by 70 is not square, so a quarter turn swaps the sizes; the sizes are checked before
        // the pixels.
        TIEBitmap fused(131, 70), single(131, 70);
        test::FillTestPattern(fused, 5);
        single.Assign(fused);
        ApplyChainFullResolution(fused, chain);
        // Every record here is enabled, so the reference applies all of them in list order.
        for (int32_t i = 0; i < chain.Count(); ++i) ApplyEffectToBitmap(single, chain.Items(i), {});
        ASSERT_EQ(fused.Width(), single.Width());
        ASSERT_EQ(fused.Height(), single.Height());
        EXPECT_TRUE(fused.SamePixels(single));
    }
}
