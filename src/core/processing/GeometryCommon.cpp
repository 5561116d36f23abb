#include "core/processing/GeometryCommon.h"

#include <algorithm>
#include <mutex>
#include <string>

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
    if (width < 0 || height < 0) throw EIEException("Invalid size");
    // The loading limit holds for what an effect asks for too (before anything is allocated).
    constexpr int64_t kMaxBytes = int64_t(1) << 30;
    if (width > TIEBitmap::kMaxSide || height > TIEBitmap::kMaxSide || width * height > kMaxBytes / 3)
        throw EIEException("The image is too large: " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels would need more than 1 GB");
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
    const size_t need = size_t(width * height * 3);
    {
        std::lock_guard<std::mutex> g(gSpareLock);
        // a store too small would be copied when it grows: allocate afresh then
        if (Spare().Capacity() > 0 && Spare().Capacity() >= need) {
            out.SwapPixels(Spare());
            out.Allocate(int32_t(width), int32_t(height));
            return;
        }
    }
    // A quarter more rows than asked for, then shrunk to the size: the store
    // keeps that room for later reuse.
    const int64_t roomy = std::min<int64_t>(height + height / 4 + 1, TIEBitmap::kMaxSide);
    if (width * roomy <= TIEBitmap::kMaxPixels && width > 0) out.Allocate(int32_t(width), int32_t(roomy));
    out.Allocate(int32_t(width), int32_t(height));
}

void RecycleBitmap(TIEBitmap& b) {
    b.RemoveAlpha();
    {
        std::lock_guard<std::mutex> g(gSpareLock);
        // keep the roomier store
        if (b.Capacity() > Spare().Capacity()) Spare().SwapPixels(b);
    }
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

void TakeSpareBitmap(TIEBitmap& b) {
    b.FreeImage();
    std::lock_guard<std::mutex> g(detail::gSpareLock);
    b.SwapPixels(detail::Spare());
}
}  // namespace tavelo
