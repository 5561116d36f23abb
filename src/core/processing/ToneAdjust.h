#pragma once
#include <cstdint>

#include "core/base/Bitmap.h"
#include "core/processing/ImageProcRows.h"

namespace tavelo {

// Tone operations on 8-bit BGR rows, in place, over the whole image.

using TIEToneRange = int32_t;
enum : TIEToneRange { ietrHighlights = 1, ietrShadows = 2, ietrMidtones = 3 };

// t[i] = Trunc(i * (1 + E/100)), limited to 0..255. Always runs.
void ExposureTable(int32_t amount, uint8_t table[256]);
void Exposure(TIEBitmap& bmp, int32_t amount, TIEProgress* progress = nullptr);

// Linear contrast around the pivot offset + 100; amount 0 does nothing.
// Returns false (and leaves table alone) when the amount is 0.
bool Contrast3Table(int32_t amount, int32_t midOffset, uint8_t table[256]);
void Contrast3(TIEBitmap& bmp, int32_t amount, int32_t midOffset, bool red, bool green, bool blue,
               TIEProgress* progress = nullptr);

// Lightness curve of a tone-range pass, indexed by whole percent of HSL
// lightness. Returns false when the pass changes nothing.
bool ToneRangeCurve(TIEToneRange kind, int32_t lo, int32_t hi, int32_t amount, double curve[101]);
void ToneRange(TIEBitmap& bmp, TIEToneRange kind, int32_t lo, int32_t hi, int32_t amount,
               TIEProgress* progress = nullptr);
// One pixel through a tone-range curve (the reference form of the row loop).
void ToneRangePixel(const double curve[101], uint8_t& r, uint8_t& g, uint8_t& b);
// The new lightness per whole percent, curve[i] / 100, and one 24-bit row
// through it.
void ToneRangeLightness(const double curve[101], double lightness[101]);
void ToneRangeRow(const double lightness[101], uint8_t* row, int32_t width);

// t[i] = clamp(Round((i/255)^(1/G) * 255)). A gamma that is zero, negative or
// not a number gives no table (false) and the image stays as it is.
bool GammaTable(double gamma, uint8_t table[256]);
void GammaCorrect(const TPixelRows& rows, double gamma, bool red, bool green, bool blue,
                  TIEProgress* progress = nullptr);
void GammaCorrect(TIEBitmap& bmp, double gamma, bool red, bool green, bool blue,
                  TIEProgress* progress = nullptr);
// 48-bit RGB: three 16-bit channels per pixel in order blue, green, red;
// rowStride counts 16-bit elements.
void GammaCorrect48(uint16_t* data, int32_t width, int32_t height, ptrdiff_t rowStride, double gamma, bool red,
                    bool green, bool blue, TIEProgress* progress = nullptr);

}  // namespace tavelo
