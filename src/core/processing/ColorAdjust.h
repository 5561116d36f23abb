#pragma once
#include <cstdint>

#include "core/base/Bitmap.h"
#include "core/base/Color.h"
#include "core/processing/ColorMemo.h"
#include "core/processing/ImageProcRows.h"

namespace tavelo {

// Colour operations on 8-bit BGR rows, in place. The TPixelRows forms accept
// 24-bit and 32-bit rows (the fourth byte is left alone).

using TIEIntensityRange = int32_t;
enum : TIEIntensityRange { ieirShadows = 1, ieirMidtones = 2, ieirHighlights = 3 };

// Offsets weighted by tonal range. A range other than 1, 2 or 3 changes nothing
// (returns false from the table builder).
bool IntensityRGBByRangeTables(TIEIntensityRange range, int32_t red, int32_t green, int32_t blue, uint8_t tr[256],
                               uint8_t tg[256], uint8_t tb[256]);
void IntensityRGBByRange(const TPixelRows& rows, TIEIntensityRange range, int32_t red, int32_t green, int32_t blue,
                         TIEProgress* progress = nullptr);
void IntensityRGBAllTables(int32_t red, int32_t green, int32_t blue, uint8_t tr[256], uint8_t tg[256],
                           uint8_t tb[256]);
void IntensityRGBAll(const TPixelRows& rows, int32_t red, int32_t green, int32_t blue,
                     TIEProgress* progress = nullptr);

// Moves every channel away from (or toward) the luma 0.3 R + 0.59 G + 0.11 B.
void AdjustSaturation(TIEBitmap& bmp, int32_t amount, TIEProgress* progress = nullptr);
void AdjustSaturationPixel(double k, uint8_t& r, uint8_t& g, uint8_t& b);

// Hue, saturation and lightness shift; MinHue = MaxHue = 0 is the whole range,
// otherwise a hue band in degrees (through red when MinHue > MaxHue) with 20
// degree feathering on both sides.
void HSLvar(const TPixelRows& rows, int32_t hue, int32_t sat, int32_t lum, int32_t minHue, int32_t maxHue,
            TIEProgress* progress = nullptr);

// Sepia-style toning through the integer HSV model; factor scales the gray.
void Colorize(TIEBitmap& bmp, int32_t hue, int32_t saturation, double factor, TIEProgress* progress = nullptr);
// The same on the entries of an 8-bit palette.
void ColorizePalette(TRGB* palette, int32_t count, int32_t hue, int32_t saturation, double factor);
// Integer HSV (hue degrees, saturation and value 0..99) to bytes; the model's
// triple fills blue, green and red in that order (the pixel's byte order).
TRGB IntegerHSVToRGB(int32_t hue, int32_t saturation, int32_t value);

// One gray-scale balance pass over the hue band minHue..maxHue (degrees).
void GrayScaleBalancePass(const TPixelRows& rows, int32_t amount, int32_t minHue, int32_t maxHue, bool desaturate,
                          TIEProgress* progress = nullptr);

// Shifts hue, saturation and lightness of the pixels near a target colour.
void ReplaceColor(const TPixelRows& rows, int32_t hue, int32_t sat, int32_t lum, TRGB color, int32_t fuzziness,
                  TIEProgress* progress = nullptr);

// The per-pixel work of the operations above, for passes that run several
// of them on each colour at once (ColorMemo.h); ReplaceColor's is empty when
// it changes nothing.
TPixelKernel HSLvarKernel(int32_t hue, int32_t sat, int32_t lum, int32_t minHue, int32_t maxHue);
TPixelKernel ColorizeKernel(int32_t hue, int32_t saturation, double factor);
TPixelKernel GrayScaleBalanceKernel(int32_t amount, int32_t minHue, int32_t maxHue, bool desaturate);
TPixelKernel ReplaceColorKernel(int32_t hue, int32_t sat, int32_t lum, TRGB color, int32_t fuzziness);

}  // namespace tavelo
