// The effect record: defaults, the global defaults, copying by groups.
#include <gtest/gtest.h>

#include "core/base/Stream.h"
#include "core/effects/ImageEffect.h"

using namespace tavelo;

namespace {
std::string Bytes(const TIEImageEffect& e) {
    TMemoryStream m;
    e.SaveToStream(m);
    return m.Data();
}

// Restores the process-wide defaults after a test changed them.
struct GlobalDefaultsGuard {
    TIEGlobalSettings saved = IEGlobalSettings();
    ~GlobalDefaultsGuard() { IEGlobalSettings() = saved; }
};

// Changes a field in every group, so that copies and resets show.
void Scramble(TIEImageEffect& e) {
    e.Enabled = false;
    e.Operation = peLevels;
    e.DialogWidth = 7;
    e.BrightnessContrastExposure_Gamma = 2.5;
    e.TempTintSat_Temp = 11;
    e.HSL_MinHue = 12;
    e.RGB_Range = 2;
    e.UserFilter_Values.Divisor = 9;
    e.Equalization_Gray = false;
    e.BumpMap_Width = 3;
    e.BumpMap_Auto = false;
    e.GradientMap_ColorsNum = 8;
    e.Morph_WinSize = 5;
    e.Rotate_Angle = 33.5;
    e.GrayScaleBalance_Cyan = 40;
    e.HSL_SCol = 77;
    e.Sharpen_Size = 9;
    e.Resize_Width = 50;
    e.Shadow_Radius = 6;
    e.AutoEnhance3_Gamma = 0.5;
    e.Crop_Left = 10;
    e.Crop_BackgroundColor = 0x123456;
    e.Crop_LockAspectRatio = 1.5;
    e.ColorCurve_CurvePoints = "0,0,255,255";
    e.Levels_MidTone = 100;
    e.Smooth_Strength = 8;
    e.REPLACECOLOR_FUZZINESS = 3;
    e.EfValue2 = 4;
    e.EfColor = 0x00FF00;
    e.FFT_GrayScale = false;
    e.FFT_Selection = {1, 2, 3};
}
}  // namespace

TEST(EffectRecord, NewEffectDefaults) {
    TIEImageEffect e;
    EXPECT_EQ(e.Operation, peBrightnessContrastExposure);
    EXPECT_TRUE(e.Enabled);
    EXPECT_EQ(e.Crop_Left, 0);
    EXPECT_EQ(e.Crop_Bottom, 0);
    EXPECT_EQ(e.EfColor, 0);
    EXPECT_EQ(e.FFT_Left(), -1);
    EXPECT_EQ(e.UserFilter_Values.Values[1][1], 1);
    EXPECT_EQ(e.UserFilter_Values.Values[0][0], 0);
    EXPECT_EQ(e.REPLACECOLOR_COLOR, CreateRGB(0, 0, 200));
    EXPECT_EQ(e.Crop_LockAspectRatio, -1.0);
    EXPECT_EQ(e.Levels_MidTone, 128);
    EXPECT_TRUE(e.FFT_Selection.empty());
}

TEST(EffectRecord, SetDefaultParamsKeepsCropEdgesAndEfColor) {
    TIEImageEffect e;
    Scramble(e);
    e.Crop_Top = 20;
    e.Crop_Right = 30;
    e.Crop_Bottom = 40;
    e.SetDefaultParams();

    TIEImageEffect expected;
    expected.Crop_Left = 10;
    expected.Crop_Top = 20;
    expected.Crop_Right = 30;
    expected.Crop_Bottom = 40;
    expected.EfColor = 0x00FF00;
    EXPECT_EQ(Bytes(e), Bytes(expected));
    EXPECT_EQ(e.GrayScaleBalance_Cyan, 0);
    EXPECT_EQ(e.Crop_LockAspectRatio, -1.0);
    EXPECT_TRUE(e.FFT_Selection.empty());
}

TEST(EffectRecord, GlobalDefaultsAreReadWhenDefaultsAreTaken) {
    GlobalDefaultsGuard guard;
    IEGlobalSettings() = TIEGlobalSettings{};
    TIEImageEffect before;
    EXPECT_EQ(before.Rotate_Antialias, ierFast);
    EXPECT_EQ(before.Resize_QualityFilter, rfFastLinear);
    UseProgramDefaults();
    TIEImageEffect after;
    EXPECT_EQ(after.Rotate_Antialias, ierBicubic);
    EXPECT_EQ(after.Resize_QualityFilter, rfWICCubicHQ);
    before.SetDefaultParams();
    EXPECT_EQ(before.Resize_QualityFilter, rfWICCubicHQ);
}

TEST(EffectRecord, AssignCopiesEverythingButTheFrequencySelection) {
    TIEImageEffect src;
    Scramble(src);
    src.SetFFT_Left(5);
    src.FFT_Selection = {9, 9};
    TIEImageEffect dst;
    dst.FFT_Selection = {4};
    dst.Assign(src);
    EXPECT_EQ(dst.FFT_Left(), -1);
    EXPECT_EQ(dst.FFT_Selection, std::vector<uint8_t>{4});
    EXPECT_TRUE(dst.FFT_GrayScale);
    // Apart from the frequency fields the copy is complete, including fields that are not stored.
    EXPECT_EQ(dst.GrayScaleBalance_Cyan, 40);
    EXPECT_EQ(dst.Crop_LockAspectRatio, 1.5);
    dst.FFT_GrayScale = src.FFT_GrayScale;
    dst.SetFFT_Left(5);
    dst.FFT_Selection = src.FFT_Selection;
    EXPECT_EQ(Bytes(dst), Bytes(src));
}

TEST(EffectRecord, AssignExCopiesOnlyTheSelectedGroups) {
    TIEImageEffect src;
    Scramble(src);

    TIEImageEffect bump;
    bump.AssignEx(src, {peBumpMap});
    EXPECT_EQ(bump.BumpMap_Width, 3);
    EXPECT_TRUE(bump.BumpMap_Auto);  // only a full copy takes it
    EXPECT_EQ(bump.Operation, peBrightnessContrastExposure);

    TIEImageEffect all;
    all.AssignEx(src, {peAll});
    EXPECT_FALSE(all.BumpMap_Auto);
    EXPECT_EQ(all.Operation, peLevels);
    EXPECT_FALSE(all.Enabled);
    EXPECT_EQ(all.DialogWidth, 7);

    TIEImageEffect two;
    two.AssignEx(src, {peLevels, peCrop});
    TIEImageEffect expected;
    expected.Levels_MidTone = 100;
    expected.Crop_Left = 10;
    expected.Crop_BackgroundColor = 0x123456;
    expected.Crop_LockAspectRatio = 1.5;
    EXPECT_EQ(Bytes(two), Bytes(expected));
    EXPECT_EQ(two.Crop_LockAspectRatio, 1.5);
    EXPECT_TRUE(two.Enabled);
    EXPECT_EQ(two.Operation, peBrightnessContrastExposure);
}

TEST(EffectRecord, WritingAnyFrequencyEdgeEmptiesTheSelection) {
    TIEImageEffect e;
    using Setter = void (TIEImageEffect::*)(int32_t);
    for (Setter set : {&TIEImageEffect::SetFFT_Left, &TIEImageEffect::SetFFT_Top, &TIEImageEffect::SetFFT_Right,
                       &TIEImageEffect::SetFFT_Bottom}) {
        e.FFT_Selection = {1, 2};
        (e.*set)(-1);  // the same value as before still empties it
        EXPECT_TRUE(e.FFT_Selection.empty());
    }
}
