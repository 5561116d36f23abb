#pragma once
#include <cstdint>

#include "core/base/Bitmap.h"
#include "core/processing/GeometryCommon.h"

namespace tavelo {

// Automatic colour equalisation computed on a small copy (about `subsampledSize`
// pixels wide) and carried back to full size by a local lookup. slope in
// degrees, cut in percent, neighbour = half width of the lookup window.
// Progress runs 0..50 over the small copy and 50..100 over the full image.
void AutoImageEnhance1(TIEBitmap& bmp, int32_t subsampledSize, int32_t slope, int32_t cut, int32_t neighbour,
                       const TProgressFn& progress = {});

// Local tone mapping with gamma and a saturation factor in percent.
// Throws EIEException "Invalid Gamma value" for gamma <= 0 (or not a number).
void AutoImageEnhance3(TIEBitmap& bmp, double gamma, int32_t saturation, const TProgressFn& progress = {});

// Scales each channel so that the mean of the bright, nearly neutral pixels
// becomes white; an image without such pixels is left unchanged.
void WhiteBalance_AutoWhite(TIEBitmap& bmp);

// Automatic gain and offset: one linear map for all channels that stretches
// the 0.5 % .. 99.5 % range of the channel values to 0..255.
void AdjustGainOffset(TIEBitmap& bmp);

// Wallis local contrast filter per channel over a (2 winWidth + 1) x
// (2 winHeight + 1) window: target mean in percent of 255, target standard
// deviation in levels, contrast gain in tenths, edge (brightness forcing) in
// percent, limit of the local gain in tenths; with thresholding the result is
// black or white around the target mean.
void WallisFilter(TIEBitmap& bmp, int32_t winWidth, int32_t winHeight, int32_t mean, int32_t stdDev, int32_t gain,
                  int32_t edge, int32_t limit, bool thresholding);

// Recursive Gaussian (Young / van Vliet / van Ginkel, third order, with the
// Triggs-Sdika boundary) over a width x height float plane in place: rows, then
// columns; `offset` is added to every value the column pass writes.
void RecursiveGaussian(float* data, int32_t width, int32_t height, double sigma, float offset);
// The same along one line of n values (stride in elements), adding `offset`.
void RecursiveGaussianLine(float* data, int64_t n, int64_t stride, double sigma, float offset = 0.0f);

}  // namespace tavelo
