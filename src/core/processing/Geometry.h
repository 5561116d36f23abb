#pragma once
#include <cstdint>

#include "core/base/Bitmap.h"
#include "core/base/Color.h"
#include "core/effects/Types.h"
#include "core/processing/GeometryCommon.h"

namespace tavelo {

// Shape-changing operations on a 24-bit bitmap (with its optional alpha plane).
// Each replaces the bitmap's pixels; colours that may be "the background" are
// passed already resolved by the caller.

// Mirrors left-right or top-bottom.
void Flip(TIEBitmap& bmp, TFlipDirection direction);

// Rotates about the centre, positive angles counterclockwise, onto an enlarged
// canvas filled with `background` (alpha 0 where the bitmap has alpha).
// ierFast and whole multiples of 90 degrees use the three-shear rotation;
// ierBilinear / ierBicubic interpolate, ierNone samples the nearest pixel, all
// on the same canvas. A non-finite angle does nothing.
void Rotate(TIEBitmap& bmp, double angle, TIEAntialiasMode mode, TRGB background);

// Canvas of the three-shear rotation of a width x height image by `angle`
// (after the quarter turns). Exposed for the interpolating rotation and tests.
struct TRotateCanvas {
    int quarterTurns = 0;  // counterclockwise, 0..3
    double rest = 0.0;     // remaining degrees, -45..45
    int64_t width = 0, height = 0;
    int64_t w1 = 0, h1 = 0, o = 0, w = 0;  // intermediate sizes of the passes
};
TRotateCanvas RotateCanvas(int32_t width, int32_t height, double angle);

// Rotates with `background` for uncovered areas, then crops to a centred
// rectangle free of background. `rate` is used by iecaSkewedDocument.
void RotateAndCrop(TIEBitmap& bmp, double angle, TIEAntialiasMode mode, double rate,
                   TIECropAlgorithm algorithm, TRGB background);
// Margins cut off after RotateAndCrop, as Crop with x1 = left, y1 = top,
// x2 = width - 1 - right, y2 = height - 1 - bottom.
struct TCropInset {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
};
// RotateAndCrop, then the inset cut from its result in the same pass where
// the rotation allows it (non-negative margins leaving at least one pixel):
// true when the inset was made, false when it is still to be made. The
// bytes are those of the two steps.
bool RotateAndCropInset(TIEBitmap& bmp, double angle, TIEAntialiasMode mode, double rate,
                        TIECropAlgorithm algorithm, TRGB background, const TCropInset& inset);
// Crop size that RotateAndCrop uses for a width x height image.
void RotateCropSize(int32_t width, int32_t height, double angle, double rate, TIECropAlgorithm algorithm,
                    int32_t& outWidth, int32_t& outHeight);

// Keeps the inclusive rectangle x1..x2 x y1..y2. Nothing happens when it is the
// whole bitmap or empty; parts outside the bitmap are filled with `fill`.
void Crop(TIEBitmap& bmp, int64_t x1, int64_t y1, int64_t x2, int64_t y2, TRGB fill);

// Canvas resize without scaling (see TIEHAlign/TIEVAlign); nothing when the size
// is unchanged or not positive.
void ImageResize(TIEBitmap& bmp, int64_t newWidth, int64_t newHeight, TIEHAlign hAlign, TIEVAlign vAlign,
                 uint8_t fillAlpha, TRGB color);

// Adds margins around the bitmap (negative margins count as 0). `background` is
// what a bitmap smaller than 2x2 is filled with instead of `color`.
void EnlargeBorders(TIEBitmap& bmp, int64_t left, int64_t top, int64_t right, int64_t bottom, uint8_t fillAlpha,
                    TRGB color, TRGB background);

// m(r) = ((a r + b) r + c) r + d per channel.
struct TRadialCoeffs {
    double a = 0.0, b = 0.0, c = 0.0, d = 1.0;
};
void RadialStretch(TIEBitmap& bmp, const TRadialCoeffs& red, const TRadialCoeffs& green, const TRadialCoeffs& blue);

// Lens distortion: intensity (thousandths) and scale (percent of the size removed).
void LensDistortion(TIEBitmap& bmp, int32_t intensity, int32_t scale);

namespace detail {
// Whether kernels with a vector copy may use it (on by default); tests turn
// it off to check that both copies give the same bytes.
void UseVectorKernels(bool on);
}  // namespace detail

}  // namespace tavelo
