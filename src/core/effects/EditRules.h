#pragma once
// Fields the editor writes as rules of an operation rather than from a
// control of their own: choosing a value also fixes how the operation runs.
#include <cstdint>

#include "core/effects/AdjustableField.h"

namespace tavelo {

class TIEImageEffect;

// The other-effects method that runs the lens distortion.
constexpr int32_t kLensDistortionMethod = 23;

// Writes one of the lens correction's values (EfValue1, the intensity, or
// EfValue2, the scale) and selects the lens distortion method, without which
// the value does nothing. Throws std::invalid_argument for any other field.
void SetLensCorrection(TIEImageEffect& e, TAdjustable field, int32_t value);

// The straighten angle in degrees: the rotation is cropped to the largest
// photo-shaped rectangle and drawn with the fast rotation.
void SetStraighten(TIEImageEffect& e, double angle);

// The quarter turn buttons: left is 90 degrees counterclockwise.
enum class TQuarterTurn : uint8_t { None, Left, Right };
// A whole quarter turn keeps every pixel: no crop, the fast rotation.
void SetQuarterTurn(TIEImageEffect& e, TQuarterTurn turn);
// The turn an effect's angle shows as, rounded to whole degrees; None for any
// angle that is not a quarter turn.
TQuarterTurn QuarterTurnOf(const TIEImageEffect& e);

// Turning the photo moves the crop margins (left, top, right, bottom) with
// it, so that the same part of the photo stays framed: from the turn `from`
// to the turn `to`, each quarter turn to the left takes the top margin to the
// left, the right one to the top, and so on around.
void TurnCropMargins(TIEImageEffect& crop, TQuarterTurn from, TQuarterTurn to);

// Crop margins drawn on a photo of srcW x srcH pixels given to a photo of
// dstW x dstH: left and right scaled by dstW / srcW, top and bottom by
// dstH / srcH, rounded half to even; margins that would leave less than one
// pixel are cut back until one row and column remain. Nothing changes for
// sizes that are not positive.
void ScaleCropMargins(TIEImageEffect& crop, int64_t srcW, int64_t srcH, int64_t dstW, int64_t dstH);

// The automatic enhancements the editor offers, by the method each runs.
enum class TAutoEnhance : uint8_t {
    None,          // method -1: none chosen
    Equalize,      // method 0: local colour equalisation
    ToneMapping,   // method 1: local tone mapping with gamma and saturation
    WhiteBalance,  // method 4: automatic white balance
};
int32_t AutoEnhanceMethod(TAutoEnhance choice);
// None for -1 and for the methods the editor does not offer.
TAutoEnhance AutoEnhanceOfMethod(int32_t method);
void SetAutoEnhance(TIEImageEffect& e, TAutoEnhance choice);

}  // namespace tavelo
