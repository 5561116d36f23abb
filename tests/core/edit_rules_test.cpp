// The fields the editor adjusts (ranges, fall-backs, neutral texts) and the
// rules it follows when it writes an operation's fields.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

#include "core/effects/AdjustableField.h"
#include "core/effects/EditRules.h"
#include "core/effects/ImageEffect.h"
#include "core/effects/ValueText.h"

using namespace tavelo;

namespace {

// A value other than the field's neutral one, inside its range where it has one.
double OtherValue(const TAdjustableField& f) {
    const double v = f.HasRange() ? (f.real ? f.min + 0.3 : f.min + 1) : 37;
    return v == f.NeutralValue() ? v + 1 : v;
}

double Read(const TAdjustableField& f, const TIEImageEffect& e) { return f.real ? f.getReal(e) : f.get(e); }
void Write(const TAdjustableField& f, TIEImageEffect& e, double v) {
    if (f.real) f.setReal(e, v);
    else f.set(e, int32_t(v));
}

}  // namespace

TEST(AdjustableFields, EntriesAreConsistent) {
    std::set<std::string> names;
    std::set<std::string> withoutRange;
    for (size_t i = 0; i < AdjustableFields().size(); ++i) {
        const TAdjustableField& f = AdjustableFields()[i];
        SCOPED_TRACE(f.name);
        EXPECT_EQ(size_t(f.id), i);
        EXPECT_EQ(&AdjustableField(f.id), &f);
        EXPECT_TRUE(names.insert(f.name).second);
        // Exactly the accessors of the field's kind.
        EXPECT_EQ(f.getReal != nullptr, f.real);
        EXPECT_EQ(f.setReal != nullptr, f.real);
        EXPECT_EQ(f.get != nullptr, !f.real);
        EXPECT_EQ(f.set != nullptr, !f.real);
        // The neutral text is a number as the field's box reads it...
        const std::optional<double> neutral =
            f.real ? ParseFloat(f.neutral, '.') : std::optional<double>(ParseInt32(f.neutral));
        ASSERT_TRUE(neutral.has_value());
        EXPECT_EQ(*neutral, f.NeutralValue());
        // ...inside the range, as is the fall-back.
        if (!f.HasRange()) {
            withoutRange.insert(f.name);
            continue;
        }
        EXPECT_GE(*neutral, f.min);
        EXPECT_LE(*neutral, f.max);
        EXPECT_GE(f.fallback, f.min);
        EXPECT_LE(f.fallback, f.max);
        if (!f.real) {
            EXPECT_EQ(f.fallback, std::trunc(f.fallback));
        }
    }
    // Only the crop margins are edited by a box alone.
    EXPECT_EQ(withoutRange, (std::set<std::string>{"Crop_Left", "Crop_Top", "Crop_Right", "Crop_Bottom"}));
}

TEST(AdjustableFields, NeutralValueIsTheDefaultExceptForKeptCropMargins) {
    // A new effect holds every neutral value (the crop margins start at 0).
    const TIEImageEffect fresh;
    for (const TAdjustableField& f : AdjustableFields()) EXPECT_EQ(Read(f, fresh), f.NeutralValue()) << f.name;
    // Taking the defaults returns every field to its neutral value but the
    // crop margins, which SetDefaultParams keeps.
    TIEImageEffect e;
    for (const TAdjustableField& f : AdjustableFields()) Write(f, e, OtherValue(f));
    e.SetDefaultParams();
    std::set<std::string> kept;
    for (const TAdjustableField& f : AdjustableFields()) {
        if (Read(f, e) == f.NeutralValue()) continue;
        EXPECT_EQ(Read(f, e), OtherValue(f)) << f.name;
        kept.insert(f.name);
    }
    EXPECT_EQ(kept, (std::set<std::string>{"Crop_Left", "Crop_Top", "Crop_Right", "Crop_Bottom"}));
}

TEST(AdjustableFields, AccessorsWriteTheFieldAsItsTypeTakesIt) {
    TIEImageEffect e;
    AdjustableField(TAdjustable::RGB_G).set(e, -300);  // past the slider's range: kept
    EXPECT_EQ(e.RGB_G, -300);
    AdjustableField(TAdjustable::Levels_MidTone).set(e, 300);  // a byte keeps the low byte
    EXPECT_EQ(e.Levels_MidTone, 44);
    EXPECT_EQ(AdjustableField(TAdjustable::Levels_MidTone).get(e), 44);
    AdjustableField(TAdjustable::Rotate_Angle).setReal(e, -3.25);
    EXPECT_EQ(e.Rotate_Angle, -3.25);
    EXPECT_EQ(AdjustableField(TAdjustable::BrightnessContrastExposure_Gamma).getReal(e), 1.0);
}

TEST(EditRules, LensCorrectionSelectsTheLensMethod) {
    for (TAdjustable field : {TAdjustable::EfValue1, TAdjustable::EfValue2}) {
        TIEImageEffect e;
        ASSERT_NE(e.OtherEffect_Method, kLensDistortionMethod);
        e.EfValue1 = 5;
        e.EfValue2 = 6;
        SetLensCorrection(e, field, -40);
        EXPECT_EQ(e.OtherEffect_Method, 23);
        EXPECT_EQ(e.EfValue1, field == TAdjustable::EfValue1 ? -40 : 5);
        EXPECT_EQ(e.EfValue2, field == TAdjustable::EfValue2 ? -40 : 6);
    }
    // Any other field is refused before anything is written.
    TIEImageEffect e;
    EXPECT_THROW(SetLensCorrection(e, TAdjustable::RGB_R_, 7), std::invalid_argument);
    EXPECT_EQ(e.OtherEffect_Method, -1);
    EXPECT_EQ(e.RGB_R_, 0);
}

TEST(EditRules, StraightenCropsToThePhotoShapeWithTheFastRotation) {
    TIEImageEffect e;
    e.Rotate_AndCrop = false;
    e.Rotate_CropAlgorithm = iecaSkewedDocument;
    e.Rotate_Antialias = ierBicubic;
    SetStraighten(e, -2.5);
    EXPECT_EQ(e.Rotate_Angle, -2.5);
    EXPECT_TRUE(e.Rotate_AndCrop);
    EXPECT_EQ(e.Rotate_CropAlgorithm, iecaAngledPhoto);
    EXPECT_EQ(e.Rotate_Antialias, ierFast);
}

TEST(EditRules, QuarterTurnsBothWays) {
    const struct {
        TQuarterTurn turn;
        double angle;
    } turns[] = {{TQuarterTurn::None, 0.0}, {TQuarterTurn::Left, 90.0}, {TQuarterTurn::Right, -90.0}};
    for (const auto& t : turns) {
        TIEImageEffect e;
        e.Rotate_Angle = 12.0;
        e.Rotate_AndCrop = true;
        e.Rotate_Antialias = ierBicubic;
        SetQuarterTurn(e, t.turn);
        EXPECT_EQ(e.Rotate_Angle, t.angle);
        EXPECT_FALSE(e.Rotate_AndCrop);
        EXPECT_EQ(e.Rotate_Antialias, ierFast);
        EXPECT_EQ(QuarterTurnOf(e), t.turn);
    }
    // An angle shows as a turn when it rounds to one; anything else shows none.
    const struct {
        double angle;
        TQuarterTurn turn;
    } shown[] = {{89.6, TQuarterTurn::Left}, {-90.4, TQuarterTurn::Right}, {89.4, TQuarterTurn::None},
                 {270.0, TQuarterTurn::None}, {180.0, TQuarterTurn::None},
                 {std::numeric_limits<double>::quiet_NaN(), TQuarterTurn::None}};
    for (const auto& s : shown) {
        TIEImageEffect e;
        e.Rotate_Angle = s.angle;
        EXPECT_EQ(QuarterTurnOf(e), s.turn) << s.angle;
    }
}

TEST(EditRules, AutoEnhanceChoicesAndMethods) {
    const struct {
        TAutoEnhance choice;
        int32_t method;
    } offered[] = {{TAutoEnhance::None, -1},
                   {TAutoEnhance::Equalize, 0},
                   {TAutoEnhance::ToneMapping, 1},
                   {TAutoEnhance::WhiteBalance, 4}};
    for (const auto& o : offered) {
        EXPECT_EQ(AutoEnhanceMethod(o.choice), o.method);
        EXPECT_EQ(AutoEnhanceOfMethod(o.method), o.choice);
        TIEImageEffect e;
        e.AutoEnhance_Method = 3;
        SetAutoEnhance(e, o.choice);
        EXPECT_EQ(e.AutoEnhance_Method, o.method);
    }
    // Methods the editor does not offer show as none chosen.
    for (int32_t method : {2, 3, 5, -2}) EXPECT_EQ(AutoEnhanceOfMethod(method), TAutoEnhance::None) << method;
}
