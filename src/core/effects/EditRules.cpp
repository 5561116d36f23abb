#include "core/effects/EditRules.h"

#include <cmath>
#include <stdexcept>

#include "core/effects/ImageEffect.h"

namespace tavelo {

void SetLensCorrection(TIEImageEffect& e, TAdjustable field, int32_t value) {
    if (field != TAdjustable::EfValue1 && field != TAdjustable::EfValue2)
        throw std::invalid_argument("not a lens correction value");
    e.OtherEffect_Method = kLensDistortionMethod;
    AdjustableField(field).set(e, value);
}

void SetStraighten(TIEImageEffect& e, double angle) {
    e.Rotate_Angle = angle;
    e.Rotate_AndCrop = true;
    e.Rotate_CropAlgorithm = iecaAngledPhoto;
    e.Rotate_Antialias = ierFast;
}

void SetQuarterTurn(TIEImageEffect& e, TQuarterTurn turn) {
    e.Rotate_Angle = turn == TQuarterTurn::Left ? 90.0 : turn == TQuarterTurn::Right ? -90.0 : 0.0;
    e.Rotate_AndCrop = false;
    e.Rotate_Antialias = ierFast;
}

TQuarterTurn QuarterTurnOf(const TIEImageEffect& e) {
    const double a = std::nearbyint(e.Rotate_Angle);
    return a == 90 ? TQuarterTurn::Left : a == -90 ? TQuarterTurn::Right : TQuarterTurn::None;
}

int32_t AutoEnhanceMethod(TAutoEnhance choice) {
    switch (choice) {
        case TAutoEnhance::Equalize: return 0;
        case TAutoEnhance::ToneMapping: return 1;
        case TAutoEnhance::WhiteBalance: return 4;
        case TAutoEnhance::None: break;
    }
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
