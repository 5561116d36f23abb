#pragma once
#include <cstdint>

#include "core/base/Bitmap.h"
#include "core/effects/Types.h"

namespace tavelo {

// Applies the size rules of a resample request: -1 derives a side from the
// other one, 0 keeps the current side, other negatives count by absolute value,
// every side is at least 1; with keepAspect (and both requested sides positive)
// the image's proportions are kept. Throws "Invalid size" for a result no
// bitmap can hold.
void ResampleSize(int32_t width, int32_t height, int64_t newWidth, int64_t newHeight, bool keepAspect,
                  int32_t& outWidth, int32_t& outHeight);

// Scales the bitmap (and its alpha plane) to the size the rules give. Nothing
// happens when the size does not change or the bitmap is empty.
//   rfNone                       point sampling (x * W div newW)
//   rfNearest, rfWICNearestNeighbor  nearest pixel centre
//   rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell, rfLinear
//                                the named kernel, widened when shrinking
//   rfBilinear, rfWICLinear      two-tap linear interpolation
//   rfFastLinear                 two-tap linear interpolation with 8-bit weights
//   rfBicubic, rfWICCubic        four-tap cubic (Catmull-Rom) interpolation
//   rfWICCubicHQ                 Catmull-Rom widened when shrinking (prefiltered)
//   rfWICFant                    area averaging
//   rfProjectBW / rfProjectWB    darkest / lightest pixel of each footprint
// Any other filter value behaves like rfFastLinear.
void Resample(TIEBitmap& bmp, int64_t newWidth, int64_t newHeight, TResampleFilter filter, bool keepAspect);
// rfFastLinear from source into out (width x height, both > 0), without
// touching source: the same pixels as Resample of a copy.
void ResampleFastLinear(const TIEBitmap& source, TIEBitmap& out, int32_t width, int32_t height);

}  // namespace tavelo
