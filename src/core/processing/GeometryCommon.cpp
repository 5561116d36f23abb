#include "core/processing/GeometryCommon.h"

#include <algorithm>
#include <mutex>

#include "core/base/EIEException.h"
#include "core/base/ParallelFor.h"

namespace tavelo::detail {

void ParallelRows(int64_t rows, const std::function<void(int64_t, int64_t)>& body, const TProgressFn& progress,
                  int pLo, int pHi, int64_t minChunk) {
    if (rows <= 0) return;
    if (!progress) {
        ParallelFor(0, rows, body, minChunk);
        return;
    }
    const int64_t groups = std::min<int64_t>(rows, 100);
    int last = pLo;  // the start value is the previous stage's end
    for (int64_t g = 0; g < groups; ++g) {
        const int64_t lo = rows * g / groups, hi = rows * (g + 1) / groups;
        ParallelFor(lo, hi, body, minChunk);
        const int pct = pLo + int(int64_t(pHi - pLo) * hi / rows);
        if (pct != last) {
            progress(pct);
            last = pct;
        }
    }
}

void CheckCanvasSize(int64_t width, int64_t height) {
    if (width < 0 || height < 0 || width > TIEBitmap::kMaxSide || height > TIEBitmap::kMaxSide ||
        width * height > TIEBitmap::kMaxPixels)
        throw EIEException("Invalid size");
}

namespace {
std::mutex gSpareLock;
TIEBitmap& Spare() {
    static TIEBitmap spare;
    return spare;
}
}  // namespace

void AcquireBitmap(TIEBitmap& out, int64_t width, int64_t height) {
    CheckCanvasSize(width, height);
    out.FreeImage();
    {
        std::lock_guard<std::mutex> g(gSpareLock);
        // a store too small would be copied when it grows: allocate afresh then
        if (int64_t(Spare().ByteSize()) >= width * height * 3) out.SwapPixels(Spare());
    }
    out.Allocate(int32_t(width), int32_t(height));
}

void RecycleBitmap(TIEBitmap& b) {
    b.RemoveAlpha();
    std::lock_guard<std::mutex> g(gSpareLock);
    // keep the larger store
    if (b.ByteSize() > Spare().ByteSize()) Spare().SwapPixels(b);
    b.FreeImage();
}

}  // namespace tavelo::detail

namespace tavelo {
void ReleaseSpareBitmap() {
    TIEBitmap gone;
    {
        std::lock_guard<std::mutex> g(detail::gSpareLock);
        gone.SwapPixels(detail::Spare());
    }
}
}  // namespace tavelo
