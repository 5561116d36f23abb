#pragma once
#include <cmath>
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
// percentages above pLo up to pHi can be reported, in order, from the calling thread.
// Round half to even for |v| < 2^51 without a library call: adding and
// subtracting 1.5 * 2^52 leaves the integer the current (nearest-even) rounding
// mode gives. Falls back to nearbyint outside that range.
inline int64_t RoundFast(double v) {
    constexpr double kMagic = 6755399441055744.0;
    if (!(v > -2251799813685248.0 && v < 2251799813685248.0)) return static_cast<int64_t>(std::nearbyint(v));
    const double t = v + kMagic;  // not folded: no reassociation without fast-math
    return static_cast<int64_t>(t - kMagic);
}

void ParallelRows(int64_t rows, const std::function<void(int64_t, int64_t)>& body,
                  const TProgressFn& progress = {}, int pLo = 0, int pHi = 100, int64_t minChunk = 8);

// Throws the processing layer's "Invalid size" unless width x height is a
// size TIEBitmap accepts; checked before any allocation.
void CheckCanvasSize(int64_t width, int64_t height);

// Fresh memory costs a page fault per 4 KiB on first touch, which dominates
// the cost of size-changing operations on large photos. A pixel store given
// back by one operation is therefore kept (one at most, without alpha) and
// handed to the next one that needs a new bitmap.
// AcquireBitmap: `out` becomes a width x height bitmap with undefined pixels
// (and no alpha); checks the size first.
void AcquireBitmap(TIEBitmap& out, int64_t width, int64_t height);
// RecycleBitmap: takes b's pixel store for later use; b is left empty.
void RecycleBitmap(TIEBitmap& b);

}  // namespace detail

// Frees the pixel store kept for reuse by the geometry operations.
void ReleaseSpareBitmap();
// Moves that store into b (emptied first), for a caller that keeps stores
// between jobs; b is left empty when there is none.
void TakeSpareBitmap(TIEBitmap& b);

}  // namespace tavelo
