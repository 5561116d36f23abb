/*
 * Writes the fields of a TIEImageEffect that follow from an editor choice rather than from a
 * single control, and converts between the editor's choices and the numbers the effect stores.
 * QuarterTurnOf reads back what SetQuarterTurn writes. When the turn changes, TurnCropMargins
 * moves the crop margins round by the difference. ScaleCropMargins carries margins over to a photo
 * of another size, and the auto-enhance pair maps the offered choices to method numbers and back.
 */
#include "core/effects/EditRules.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <cmath>
#include <stdexcept>

#include "core/effects/ImageEffect.h"

namespace tavelo {

void SetLensCorrection(TIEImageEffect& e, TAdjustable field, int32_t value) {
    if (field != TAdjustable::EfValue1 && field != TAdjustable::EfValue2)
        throw std::invalid_argument("not a lens correction value");
    e.OtherEffect_Method = kLensDistortionMethod;
    // The value goes through the field table's integer setter, so it is stored as the field's own
    // type.
    AdjustableField(field).set(e, value);
}

void SetStraighten(TIEImageEffect& e, double angle) {
    e.Rotate_Angle = angle;
    e.Rotate_AndCrop = true;
    e.Rotate_CropAlgorithm = iecaAngledPhoto;
    e.Rotate_Antialias = ierFast;
}

void SetQuarterTurn(TIEImageEffect& e, TQuarterTurn turn) {
    // Positive angles turn counterclockwise: Left is 90, Right is -90, and None resets the angle
    // to 0.
    e.Rotate_Angle = turn == TQuarterTurn::Left ? 90.0 : turn == TQuarterTurn::Right ? -90.0 : 0.0;
    e.Rotate_AndCrop = false;
    e.Rotate_Antialias = ierFast;
}

TQuarterTurn QuarterTurnOf(const TIEImageEffect& e) {
    // Rounding first lets 89.6 read as a left turn, while 45 reads as None.
    const double a = std::nearbyint(e.Rotate_Angle);
    return a == 90 ? TQuarterTurn::Left : a == -90 ? TQuarterTurn::Right : TQuarterTurn::None;
}

namespace {
// Quarter turns to the left that a turn stands for.
int LeftQuarters(TQuarterTurn t) { return t == TQuarterTurn::Left ? 1 : t == TQuarterTurn::Right ? 3 : 0; }
}  // namespace

void TurnCropMargins(TIEImageEffect& crop, TQuarterTurn from, TQuarterTurn to) {
    // Adding 4 keeps the count non-negative: going from Right (3) to Left (1) gives (1 - 3 + 4) %
    // 4 = 2 left quarter turns.
    const int steps = (LeftQuarters(to) - LeftQuarters(from) + 4) % 4;
    for (int i = 0; i < steps; ++i) {
        // One quarter turn to the left: the top edge becomes the left one.
        const int32_t l = crop.Crop_Left, t = crop.Crop_Top, r = crop.Crop_Right, b = crop.Crop_Bottom;
        crop.Crop_Left = t;
        crop.Crop_Top = r;
        crop.Crop_Right = b;
        crop.Crop_Bottom = l;
    }
}

void ScaleCropMargins(TIEImageEffect& crop, int64_t srcW, int64_t srcH, int64_t dstW, int64_t dstH) {
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return;
    auto scale = [](int32_t v, int64_t to, int64_t from) {
        // The result is clamped in double before the conversion to int64, so the conversion stays
        // in range whatever the ratio of sizes.
        const double s = std::nearbyint(double(v) * double(to) / double(from));
        return int64_t(std::clamp(s, -1e15, 1e15));
    };
    // The two margins of one axis leave at least one pixel of extent.
    auto fit = [](int64_t& a, int64_t& b, int64_t extent) {
        // With an extent of 100, margins of 70 and 50 become 70 and 29, which leaves one pixel; a
        // first margin above 99 is cut to 99 and the second to 0.
        if (a + b <= extent - 1) return;
        a = std::min(a, extent - 1);
        b = extent - 1 - a;
    };
    int64_t l = scale(crop.Crop_Left, dstW, srcW), r = scale(crop.Crop_Right, dstW, srcW);
    int64_t t = scale(crop.Crop_Top, dstH, srcH), b = scale(crop.Crop_Bottom, dstH, srcH);
    fit(l, r, dstW);
    fit(t, b, dstH);
    // Clamped back into int32, since scaling up can carry a margin past the field's range.
    auto to32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    crop.Crop_Left = to32(l);
    crop.Crop_Top = to32(t);
    crop.Crop_Right = to32(r);
    crop.Crop_Bottom = to32(b);
}

int32_t AutoEnhanceMethod(TAutoEnhance choice) {
    switch (choice) {
        case TAutoEnhance::Equalize: return 0;
        case TAutoEnhance::ToneMapping: return 1;
        case TAutoEnhance::WhiteBalance: return 4;
        case TAutoEnhance::None: break;
    }
    // None, and any value outside the enum's listed values, maps to -1.
    return -1;
}

TAutoEnhance AutoEnhanceOfMethod(int32_t method) {
    switch (method) {
        case 0: return TAutoEnhance::Equalize;
        case 1: return TAutoEnhance::ToneMapping;
        case 4: return TAutoEnhance::WhiteBalance;
        default: return TAutoEnhance::None;
    }
}

void SetAutoEnhance(TIEImageEffect& e, TAutoEnhance choice) { e.AutoEnhance_Method = AutoEnhanceMethod(choice); }

}  // namespace tavelo
