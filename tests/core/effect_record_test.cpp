// The effect record: defaults, the global defaults, copying by groups.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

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

namespace {
// A value away from the one the field holds.
void Change(int32_t& v) { v = v == 77 ? 78 : 77; }
void Change(uint8_t& v) { v = uint8_t(v + 1); }
void Change(bool& v) { v = !v; }
void Change(double& v) { v = v == 2.5 ? 3.5 : 2.5; }
void Change(TRGB& v) { v = TRGB{uint8_t(v.b ^ 0x5A), uint8_t(v.g ^ 0x11), uint8_t(v.r ^ 0x80)}; }
void Change(TGraphFilter& v) {
    v.Values[0][2] += 7;
    v.Divisor += 3;
}
void Change(std::string& v) { v += "0,0,128,140,255,255"; }
void Change(std::vector<uint8_t>& v) { v.push_back(9); }

bool Named(const char* name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (std::string(name) == n) return true;
    return false;
}

// Changes one field at a time and follows it through every form. The exceptions are
// named here rather than taken from the field list, so that a wrong row shows.
struct EachFieldAlone : effectfields::TEveryKind<EachFieldAlone> {
    template <class M, class D>
    void Field(const effectfields::TFieldInfo& f, M m, const D&) {
        SCOPED_TRACE(f.name);
        const bool record = Named(f.name, {"Operation", "Enabled", "DialogHeight", "DialogLeft", "DialogTop",
                                           "DialogWidth"});
        const bool neverCopied = Named(f.name, {"fFFT_Left", "fFFT_Top", "fFFT_Right", "fFFT_Bottom",
                                                "FFT_GrayScale", "FFT_Selection"});
        const bool fullCopyOnly = record || Named(f.name, {"BumpMap_Auto"});
        const bool notStored = Named(f.name, {"GrayScaleBalance_Red", "GrayScaleBalance_Green",
                                              "GrayScaleBalance_Blue", "GrayScaleBalance_Yellow",
                                              "GrayScaleBalance_Cyan", "GrayScaleBalance_Magenta",
                                              "Crop_LockAspectRatio"});
        const bool kept = Named(f.name, {"Crop_Left", "Crop_Top", "Crop_Right", "Crop_Bottom", "EfColor"});
        const TPreviewEffect op = f.group.op;
        const bool ownGroup = !record && !neverCopied;
        ASSERT_EQ(ownGroup, op >= 1 && op <= kLastPreviewEffect);

        const TIEImageEffect fresh;
        TIEImageEffect changed;
        if (ownGroup) changed.Operation = op;
        Change(changed.*m);
        ASSERT_NE(changed.*m, fresh.*m);

        // Stored form: the value comes back, or the default when the field is not stored.
        TIEImageEffect back;
        TMemoryStream stream(Bytes(changed));
        back.LoadFromStream(stream);
        EXPECT_EQ(back.*m, notStored ? fresh.*m : changed.*m) << "stored form";

        // Text form of its own operation: the text (and so the hash) shows the change
        // and reads back, but for the crop lock, which is read but not written, and the
        // kernel, which is written but not read.
        if (ownGroup) {
            TIEImageEffect sameOp;
            sameOp.Operation = op;
            const bool written = std::string(f.name) != "Crop_LockAspectRatio";
            EXPECT_EQ(changed.AsString() != sameOp.AsString(), written) << changed.AsString();
            TIEImageEffect read;
            read.SetAsString(changed.AsString());
            if (written && std::string(f.name) != "UserFilter_Values") {
                EXPECT_EQ(read.*m, changed.*m) << "text form";
            }
        }

        // Copies: its group's copy takes it, another group's copy never does.
        const TPreviewEffect other = op == peLevels ? peCrop : peLevels;
        TIEImageEffect byOther;
        byOther.AssignEx(changed, {other});
        EXPECT_EQ(byOther.*m, fresh.*m) << "copy of another group";
        if (ownGroup) {
            TIEImageEffect byGroup;
            byGroup.AssignEx(changed, {op});
            EXPECT_EQ(byGroup.*m == changed.*m, !fullCopyOnly) << "copy of its group";
        }
        TIEImageEffect byAll;
        byAll.Assign(changed);
        EXPECT_EQ(byAll.*m == changed.*m, !neverCopied) << "full copy";

        // Defaults: every field returns to its default but the crop edges and EfColor.
        changed.SetDefaultParams();
        EXPECT_EQ(changed.*m == fresh.*m, !kept) << "SetDefaultParams";
    }
};
}  // namespace

TEST(EffectRecord, EveryFieldTakesPartInEachOfItsForms) {
    EachFieldAlone check;
    TIEImageEffect::VisitFields(check);
}
