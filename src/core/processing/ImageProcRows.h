#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/base/Bitmap.h"
#include "core/base/Object.h"
#include "core/base/ParallelFor.h"

namespace tavelo {

using TIEProgressEvent = std::function<void(TObject* sender, int32_t percent)>;
using TIENotifyEvent = std::function<void(TObject* sender)>;

// Row progress of one operation. The handler hears a percentage only when its
// integer value differs from the last one it heard (the first always gets
// through), so a 6000-row image costs at most 101 calls.
class TIEProgress {
public:
    TIEProgress() = default;
    TIEProgress(TObject* sender, TIEProgressEvent handler) : fSender(sender), fHandler(std::move(handler)) {}

    bool Active() const { return bool(fHandler); }
    void Begin() { fLast = -1; }
    void Percent(int32_t percent) {
        if (!fHandler || percent == fLast) return;
        fLast = percent;
        fHandler(fSender, percent);
    }
    void Rows(int64_t done, int64_t total) {
        if (fHandler && total > 0) Percent(int32_t(done * 100 / total));
    }

private:
    TObject* fSender = nullptr;
    TIEProgressEvent fHandler;
    int32_t fLast = -1;
};

// Rows of 8-bit BGR pixels with 3 (24-bit) or 4 (32-bit, fourth byte left
// alone) bytes per pixel.
struct TPixelRows {
    uint8_t* Base = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    ptrdiff_t RowStride = 0;
    int32_t PixelStride = 3;

    uint8_t* Row(int32_t y) const { return Base + ptrdiff_t(y) * RowStride; }
    bool Valid() const {
        return Base && Width > 0 && Height > 0 && (PixelStride == 3 || PixelStride == 4) &&
               RowStride >= ptrdiff_t(Width) * PixelStride;
    }
};

inline TPixelRows RowsOf(TIEBitmap& bmp) {
    return TPixelRows{bmp.Bits(), bmp.Width(), bmp.Height(), ptrdiff_t(bmp.RowBytes()), 3};
}

// Runs body(y0, y1) over all rows on both cores. Without a progress handler it
// is one parallel loop; with one, the rows go in bands and each band's rows
// are reported in order afterwards, so the handler sees the same sequence as a
// row-by-row loop on the calling thread.
template <class Body>
void ForEachRowBand(int32_t height, TIEProgress* progress, Body&& body, int64_t minChunk = 8) {
    if (height <= 0) return;
    auto run = [&](int64_t lo, int64_t hi) { body(int32_t(lo), int32_t(hi)); };
    if (!progress || !progress->Active()) {
        ParallelFor(0, height, run, minChunk);
        return;
    }
    progress->Begin();
    const int32_t band = std::max<int32_t>(32, height / 16);
    for (int32_t y0 = 0; y0 < height; y0 += band) {
        const int32_t y1 = std::min(height, y0 + band);
        ParallelFor(y0, y1, run, minChunk);
        for (int32_t y = y0; y < y1; ++y) progress->Rows(int64_t(y) + 1, height);
    }
}

// Replaces blue, green and red bytes through three 256-entry tables.
void ApplyChannelTables(const TPixelRows& rows, const uint8_t tb[256], const uint8_t tg[256],
                        const uint8_t tr[256], TIEProgress* progress);

}  // namespace tavelo
