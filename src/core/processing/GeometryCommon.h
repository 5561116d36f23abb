#pragma once
#include <cstdint>
#include <functional>

#include "core/base/Bitmap.h"
#include "core/base/Color.h"

namespace tavelo {

// Row progress in whole percent. Callers that must report a value only when it
// changes get that already: the helpers below never repeat a percentage.
using TProgressFn = std::function<void(int percent)>;

enum TFlipDirection : uint8_t { fdHorizontal = 0, fdVertical = 1 };
enum TIEHAlign : uint8_t { iehLeft = 0, iehCenter = 1, iehRight = 2 };
enum TIEVAlign : uint8_t { ievTop = 0, ievCenter = 1, ievBottom = 2 };

namespace detail {

// Runs body(lo, hi) over rows [0, rows) on all cores. Without a progress handler
// it is one ParallelFor; with one, rows go in up to 100 consecutive groups so that
// percentages from pLo to pHi can be reported, in order, from the calling thread.
void ParallelRows(int64_t rows, const std::function<void(int64_t, int64_t)>& body,
                  const TProgressFn& progress = {}, int pLo = 0, int pHi = 100, int64_t minChunk = 8);

// Throws the processing layer's "Invalid size" unless width x height is a
// size TIEBitmap accepts; checked before any allocation.
void CheckCanvasSize(int64_t width, int64_t height);

// Pixel at (x, y) with alpha, for tests and slow paths.
inline TRGB At(const TIEBitmap& b, int32_t x, int32_t y) { return b.Row(y)[x]; }

}  // namespace detail
}  // namespace tavelo
