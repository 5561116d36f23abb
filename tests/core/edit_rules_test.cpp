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
#include "core/processing/ImageProc.h"
#include "PixelTestUtil.h"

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

namespace {

// The photo as the chain renders a turn followed by a crop.
void TurnedAndCropped(const TIEBitmap& photo, TQuarterTurn turn, const TIEImageEffect& crop, TIEBitmap& out) {
    out.Assign(photo);
    TIEImageEffect t;
    t.Operation = peRotate;
    SetQuarterTurn(t, turn);
    if (turn != TQuarterTurn::None) EXPECT_TRUE(ApplyEffectToBitmap(out, t, {}));
    EXPECT_TRUE(ApplyEffectToBitmap(out, crop, {}));
}

bool SamePixels(const TIEBitmap& a, const TIEBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            if (!(a.Pixel(x, y) == b.Pixel(x, y))) return false;
    return true;
}

}  // namespace

// Turning a cropped photo keeps the same part of it framed: the crop made
// under one turn, moved with TurnCropMargins, renders under another turn as
// the first result turned by the difference.
TEST(EditRules, CropMarginsFollowTheTurn) {
    TIEBitmap photo(60, 40);
    test::FillTestPattern(photo, 3);
    const TQuarterTurn turns[] = {TQuarterTurn::None, TQuarterTurn::Left, TQuarterTurn::Right};
    for (TQuarterTurn from : turns)
        for (TQuarterTurn to : turns) {
            TIEImageEffect crop;
            crop.Operation = peCrop;
            crop.Crop_Left = 3;
            crop.Crop_Top = 5;
            crop.Crop_Right = 11;
            crop.Crop_Bottom = 2;
            TIEBitmap before, after;
            TurnedAndCropped(photo, from, crop, before);
            TurnCropMargins(crop, from, to);
            TurnedAndCropped(photo, to, crop, after);
            // The first result turned from `from` to `to`.
            TIEBitmap expected;
            expected.Assign(before);
            const int quarters = ((to == TQuarterTurn::Left) - (to == TQuarterTurn::Right) -
                                  (from == TQuarterTurn::Left) + (from == TQuarterTurn::Right) + 4) % 4;
            for (int i = 0; i < quarters; ++i) {
                TIEImageEffect t;
                t.Operation = peRotate;
                SetQuarterTurn(t, TQuarterTurn::Left);
                ASSERT_TRUE(ApplyEffectToBitmap(expected, t, {}));
            }
            EXPECT_TRUE(SamePixels(after, expected)) << int(from) << " -> " << int(to);
        }
    // A turn there and back gives the margins back.
    TIEImageEffect crop;
    crop.Crop_Left = 1, crop.Crop_Top = 2, crop.Crop_Right = 3, crop.Crop_Bottom = 4;
    TurnCropMargins(crop, TQuarterTurn::None, TQuarterTurn::Left);
    EXPECT_EQ(crop.Crop_Left, 2);
    EXPECT_EQ(crop.Crop_Top, 3);
    TurnCropMargins(crop, TQuarterTurn::Left, TQuarterTurn::None);
    EXPECT_EQ(crop.Crop_Left, 1);
    EXPECT_EQ(crop.Crop_Bottom, 4);
}

TEST(EditRules, CropMarginsScaleToAnotherSize) {
    const struct {
        int32_t l, t, r, b;
        int64_t sw, sh, dw, dh;
        int32_t el, et, er, eb;
    } cases[] = {
        // Proportional: a 1920 x 1080 framing on a 3840 x 2160 photo.
        {100, 50, 300, 30, 1920, 1080, 3840, 2160, 200, 100, 600, 60},
        // Halves go to the even neighbour: 5 * 0.5 = 2.5 -> 2, 7 * 0.5 = 3.5 -> 4.
        {5, 7, 0, 0, 100, 100, 50, 50, 2, 4, 0, 0},
        // A portrait photo from a landscape one: each axis by its own ratio.
        {1500, 100, 1500, 1200, 3840, 2160, 450, 600, 176, 28, 176, 333},
        // Margins that would leave nothing: cut back to one column.
        {3000, 100, 1000, 1200, 3840, 2160, 450, 600, 352, 28, 97, 333},
        // Negative margins (borders) scale as well.
        {-10, 0, 0, 0, 100, 100, 200, 100, -20, 0, 0, 0},
        // Unknown sizes leave the margins alone.
        {9, 9, 9, 9, 0, 100, 200, 100, 9, 9, 9, 9},
    };
    for (const auto& c : cases) {
        TIEImageEffect e;
        e.Crop_Left = c.l, e.Crop_Top = c.t, e.Crop_Right = c.r, e.Crop_Bottom = c.b;
        ScaleCropMargins(e, c.sw, c.sh, c.dw, c.dh);
        EXPECT_EQ(e.Crop_Left, c.el) << c.l;
        EXPECT_EQ(e.Crop_Top, c.et) << c.t;
        EXPECT_EQ(e.Crop_Right, c.er) << c.r;
        EXPECT_EQ(e.Crop_Bottom, c.eb) << c.b;
        if (c.sw > 0) {
            EXPECT_GE(c.dw - e.Crop_Left - e.Crop_Right, 1);
            EXPECT_GE(c.dh - e.Crop_Top - e.Crop_Bottom, 1);
        }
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
