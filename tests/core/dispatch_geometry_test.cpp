/*
 * Runs single effects through ApplyEffectToBitmap and checks the resulting size and pixels.
 * Cropping, quarter turns, straightening, auto enhance, smoothing and other effects are covered. A
 * chain test builds a turn, a contrast step, a straighten and a crop, renders it with
 * ApplyChainFullResolution, and requires ChainResultSize to predict the same size without
 * rendering. The last tests require unknown methods to leave the bitmap as it was, and every
 * operation to survive default and extreme parameters.
 */
#include <gtest/gtest.h>

#include "PixelTestUtil.h"
#include "core/effects/EffectsList.h"
#include "core/effects/ImageEffect.h"
#include "core/processing/AutoEnhance.h"
#include "core/processing/ImageProc.h"

using namespace tavelo;

// Positive margins remove rows and columns and negative ones add them. For 5, -3, -4, 2 on 40 x 20
// the width is 40 - 5 + 4 = 39 and the height is 20 + 3 - 2 = 21.
TEST(DispatchGeometry, CropMarginsAndNeutralRotate) {
    struct Case {
        int32_t left, top, right, bottom;
        int32_t width, height;
    } cases[] = {
        {10, 0, 0, 0, 30, 20},   // removes 10 columns
        {-10, 0, 0, 0, 50, 20},  // adds 10 columns
        {5, -3, -4, 2, 39, 21},
        {40, 0, 0, 0, 40, 20},   // nothing left: unchanged
        {0, 0, 0, 20, 40, 20},
        {INT32_MAX, INT32_MIN, 0, 0, 40, 20},
    };
    for (const Case& c : cases) {
        TIEBitmap bmp(40, 20);
        test::FillTestPattern(bmp);
        TIEImageEffect e;
        e.Operation = peCrop;
        e.Crop_Left = c.left;
        e.Crop_Top = c.top;
        e.Crop_Right = c.right;
        e.Crop_Bottom = c.bottom;
        e.Crop_BackgroundColor = 0x00FF00;  // green
        // Must be checked before the call, because this row has no valid expected size.
        if (c.top == INT32_MIN) {
            // A margin no bitmap can hold is an error, not a crash.
            EXPECT_ANY_THROW(ApplyEffectToBitmap(bmp, e, {}));
            continue;
        }
        EXPECT_TRUE(ApplyEffectToBitmap(bmp, e, {}));
        EXPECT_EQ(bmp.Width(), c.width) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
        EXPECT_EQ(bmp.Height(), c.height);
        // Column 0 of a left border of -10 is added area, so it takes the green background colour.
        if (c.left == -10) { EXPECT_EQ(bmp.Pixel(0, 5), CreateRGB(0, 255, 0)); }
    }
    TIEBitmap bmp(40, 20), ref(40, 20);
    test::FillTestPattern(bmp);
    ref.Assign(bmp);
    TIEImageEffect e;
    e.Operation = peRotate;
    // The angle is left at its default, and the rotate with crop must leave every pixel as it was.
    e.Rotate_AndCrop = true;
    EXPECT_TRUE(ApplyEffectToBitmap(bmp, e, {}));
    EXPECT_TRUE(bmp.SamePixels(ref));
}

TEST(DispatchGeometry, StraighteningCropsToTheAngledPhotoSize) {
    TIEBitmap bmp(3000, 2000);
    bmp.Fill(CreateRGB(100, 150, 200));
    TIEImageEffect e;
    e.Operation = peRotate;
    e.Rotate_Angle = 1.5;
    e.Rotate_AndCrop = true;
    e.Rotate_CropAlgorithm = iecaAngledPhoto;
    e.Rotate_Antialias = ierFast;
    ASSERT_TRUE(ApplyEffectToBitmap(bmp, e, {}));
    // Rotating 3000 x 2000 by 1.5 degrees with the angled-photo crop must trim it to 2887 x 1925.
    EXPECT_EQ(bmp.Width(), 2887);
    EXPECT_EQ(bmp.Height(), 1925);
}

// The size after a chain, told without rendering, is the size the chain
// renders at full resolution.
TEST(DispatchGeometry, ChainResultSizeIsTheRenderedSize) {
    struct Case {
        double turn, straighten;
        int32_t left, top, right, bottom;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},     {90, 0, 0, 0, 0, 0},     {-90, 0, 12, 3, 7, 20}, {0, 2.5, 0, 0, 0, 0},
        {90, -4, 5, 6, 7, 8},   {0, 0, -10, 4, -3, 0},   {0, 0, 80, 0, 0, 0},    {0, 7.5, 30, 30, 30, 30},
    };
    for (const Case& c : cases) {
        TIEImageEffectsList chain;
        chain.SetEnabled(true);
        TIEImageEffect& turn = chain.Items(chain.Add(peRotate));
        turn.Rotate_Angle = c.turn;
        // A zero angle disables the step, so each row tests a different mix of active geometry
        // steps.
        turn.Enabled = c.turn != 0;
        // The contrast step sits between the geometry steps and must not affect the predicted
        // size.
        chain.Items(chain.Add(peBrightnessContrastExposure)).BrightnessContrastExposure_Contrast = 20;
        TIEImageEffect& straighten = chain.Items(chain.Add(peRotate));
        straighten.Rotate_Angle = c.straighten;
        straighten.Rotate_AndCrop = true;
        straighten.Rotate_CropAlgorithm = iecaAngledPhoto;
        straighten.Enabled = c.straighten != 0;
        TIEImageEffect& crop = chain.Items(chain.Add(peCrop));
        crop.Crop_Left = c.left, crop.Crop_Top = c.top, crop.Crop_Right = c.right, crop.Crop_Bottom = c.bottom;
        TIEBitmap bmp(97, 61);
        test::FillTestPattern(bmp);
        ApplyChainFullResolution(bmp, chain);
        // ChainResultSize updates the source size in place, so it must start at the 97 x 61 of the
        // rendered bitmap.
        int64_t w = 97, h = 61;
        ASSERT_TRUE(ChainResultSize(chain, w, h));
        EXPECT_EQ(w, bmp.Width()) << c.turn << " " << c.straighten << " " << c.left;
        EXPECT_EQ(h, bmp.Height()) << c.turn << " " << c.straighten << " " << c.left;
    }
}

TEST(DispatchAutoEnhance, QualityMapsToSubsampledSizeAndNeighbour) {
    TIEBitmap a(120, 90), b(120, 90);
    test::FillTestPattern(a, 4);
    b.Assign(a);
    TIEImageEffect e;
    e.Operation = peAutoEnhance;
    e.AutoEnhance_Method = 0;
    e.AutoEnhance1_Quality = 5;
    // Dispatching quality 5 must give exactly the pixels of a direct call with 64 and neighbour 2.
    ASSERT_TRUE(ApplyEffectToBitmap(a, e, {}));
    AutoImageEnhance1(b, 64, e.AutoEnhance1_Slope, e.AutoEnhance1_Range, 2);
    EXPECT_TRUE(a.SamePixels(b));
}

TEST(DispatchOther, MissingLibraryAndUnknownMethodsChangeNothing) {
    TIEBitmap bmp(30, 30), ref(30, 30);
    test::FillTestPattern(bmp);
    ref.Assign(bmp);
    TIEImageEffect e;
    e.Operation = peSmoothing;
    // Each smoothing method in this list, plus other-effect method 5, must report success while
    // the bitmap stays equal to the copy, which is checked once after all calls.
    for (int32_t m : {3, 4, 5, 6, 7, 99, -1}) {
        e.Smooth_Method = m;
        EXPECT_TRUE(ApplyEffectToBitmap(bmp, e, {}));
    }
    e.Operation = peOtherEffects;
    e.OtherEffect_Method = 5;
    EXPECT_TRUE(ApplyEffectToBitmap(bmp, e, {}));
    EXPECT_TRUE(bmp.SamePixels(ref));
}

TEST(DispatchOther, EveryOperationRunsOnAStoredDefaultRecord) {
    // Defaults of every operation, and a second pass with extreme values:
    // defined results, no crash.
    for (int op = 1; op <= 22; ++op) {
        TIEBitmap bmp(37, 23);
        // The op number seeds the pattern, so each operation sees different pixels.
        test::FillTestPattern(bmp, uint32_t(op));
        TIEImageEffect e;
        e.Operation = TPreviewEffect(op);
        EXPECT_TRUE(ApplyEffectToBitmap(bmp, e, {})) << op;
        e.Morph_WinSize = 1000000;
        e.Sharpen_Size = INT32_MAX;
        e.Smooth_Method = 2;
        e.Smooth_Strength = 1000000;
        e.Shadow_Radius = INT32_MAX;
        e.Shadow_Offset = INT32_MIN;
        e.GradientMap_ColorsNum = INT32_MAX;
        e.BumpMap_Width = INT32_MAX;
        e.AutoEnhance1_Quality = INT32_MAX;
        // Cycles the auto enhance method through 0 to 4 across the operations.
        e.AutoEnhance_Method = op % 5;
        e.AutoEnhance3_Gamma = 0;
        e.Rotate_Angle = 1e9;
        e.Resize_Width = 1e300;
        e.Resize_ByPercent = false;
        // Any std::exception is accepted; only a crash or another kind of throw fails the test.
        try {
            ApplyEffectToBitmap(bmp, e, {});
        } catch (const std::exception&) {
            // The specified errors ("Invalid size", "Invalid Gamma value") are fine.
        }
    }
}
