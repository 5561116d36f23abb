#pragma once
#include <cstdint>
#include <vector>

#include "core/base/Bitmap.h"
#include "core/base/Color.h"
#include "core/effects/Types.h"

namespace tavelo {

// Filters that only stored effects reach. All work on the 24-bit pixels over
// the whole image and leave an alpha plane alone unless stated otherwise.

// 3x3 convolution: each channel becomes clamp(Trunc(sum / divisor)); a divisor of
// 0 counts as 1; edge pixels repeat.
void ApplyFilter(TIEBitmap& bmp, const TGraphFilter& filter);

// Per channel: a value below `down` takes `below`'s channel, above `up` `above`'s.
void Threshold(TIEBitmap& bmp, TRGB down, TRGB up, TRGB below, TRGB above);

// Per channel histogram equalisation of the values inside down..up, spread
// over down..up; values outside stay.
void HistEqualize(TIEBitmap& bmp, TRGB down, TRGB up);

// Per channel stretch of the darkest..lightest value to 0..255.
void HistAutoEqualize(TIEBitmap& bmp);

// Relief lighting: the height map (src 1 red, 2 green, 3 blue, else luminance)
// is lit by a light of colour `col` standing above the centre of the
// rectangle left, top, width, height, whose ellipse bounds the spot.
void BumpMapping(TIEBitmap& bmp, int32_t left, int32_t top, int32_t width, int32_t height, int32_t src, TRGB col);

// A gradient of `count` colours from c1 to c2 (count limited to 65536; none
// for count <= 0) and the map of each pixel's luminance onto such a gradient.
std::vector<TRGB> BuildGradient(TColor c1, TColor c2, int32_t count);
void MapGrayToColor(TIEBitmap& bmp, const std::vector<TRGB>& gradient);

// Morphology over a square (2 r + 1)^2 window, per channel: 0 dilation
// (maximum), 1 erosion (minimum), 2 opening, 3 closing, 4 gradient
// (dilation - erosion), 5 white top-hat, 6 black top-hat; other kinds and
// r <= 0 change nothing.
void MorphFilter(TIEBitmap& bmp, int32_t radius, int32_t kind);

// Sharpen against the local mean of a window of half size max(1, size / 2):
// v + (v - mean) * intensity / 10.
void Sharpen(TIEBitmap& bmp, int32_t intensity, int32_t size);
// Sharpen only where the local contrast exceeds rate * 255.
void AutoSharp(TIEBitmap& bmp, int32_t intensity, double rate);

// Drop shadow under the image: the opaque part (no alpha plane, or alpha >=
// alphaThreshold) blurred by `radius`, displaced by (dx, dy), coloured, with
// `intensity` percent opacity. adaptSize grows the canvas to hold it. The
// result has an alpha plane. Radius is limited to 0..1000, displacement to the
// image's larger side.
void AddSoftShadow(TIEBitmap& bmp, int32_t radius, int32_t dx, int32_t dy, bool adaptSize, TRGB color,
                   int32_t intensity, int32_t alphaThreshold);
// Shadow cast inward from the edges of the opaque part.
void AddInnerShadow(TIEBitmap& bmp, int32_t radius, TRGB color);

// Symmetric nearest neighbour smoothing (radius limited to 1..8).
void SymmetricNearestNeighbour(TIEBitmap& bmp, int32_t radius);
// v + amount * (v - gaussian(sigma = radius)) where |v - blurred| >= threshold * 255.
void UnsharpMask(TIEBitmap& bmp, int32_t radius, double amount, double threshold);
// Gaussian blur with sigma = radius (nothing for radius <= 0).
void Blur(TIEBitmap& bmp, double radius);

}  // namespace tavelo
