#include "core/processing/Histogram.h"

#include <algorithm>
#include <mutex>

#include "core/base/Bitmap.h"
#include "core/base/ParallelFor.h"
#include "core/processing/Channels.h"

namespace tavelo {

uint32_t TImageHistogram::Peak(THistogramChannel c) const {
    return *std::max_element(counts[c].begin(), counts[c].end());
}

namespace {

inline uint32_t Gray(uint32_t r, uint32_t g, uint32_t b) { return (299 * r + 587 * g + 114 * b + 500) / 1000; }

// Counts one band of rows into h (its own, so bands need no locking).
void CountRows(const TIEBitmap& bmp, int64_t lo, int64_t hi, bool withHue, TImageHistogram& h) {
    const bool alpha = bmp.HasAlpha();
    auto& red = h.counts[hcRed];
    auto& green = h.counts[hcGreen];
    auto& blue = h.counts[hcBlue];
    auto& gray = h.counts[hcGray];
    auto& hue = h.counts[hcHue];
    uint64_t pixels = 0, dark = 0, bright = 0, hued = 0;
    for (int64_t y = lo; y < hi; ++y) {
        const TRGB* row = bmp.Row(int32_t(y));
        const uint8_t* a = alpha ? bmp.AlphaRow(int32_t(y)) : nullptr;
        for (int32_t x = 0; x < bmp.Width(); ++x) {
            if (a && a[x] == 0) continue;
            const uint32_t r = row[x].r, g = row[x].g, b = row[x].b;
            ++red[r];
            ++green[g];
            ++blue[b];
            ++gray[Gray(r, g, b)];
            const uint32_t mn = std::min(r, std::min(g, b)), mx = std::max(r, std::max(g, b));
            dark += mn == 0;
            bright += mx == 255;
            ++pixels;
            if (withHue && mx != mn) {
                ++hue[HueByte(uint8_t(r), uint8_t(g), uint8_t(b))];
                ++hued;
            }
        }
    }
    h.pixels += pixels;
    h.shadowClipped += dark;
    h.highlightClipped += bright;
    h.hueCounted += hued;
}

}  // namespace

TImageHistogram ComputeImageHistogram(const TIEBitmap& bmp, bool withHue) {
    TImageHistogram total;
    if (bmp.IsEmpty()) return total;
    std::mutex m;
    // About 64k pixels per band at least: below that one thread is quicker.
    const int64_t minRows = std::max<int64_t>(1, 65536 / std::max(1, bmp.Width()));
    ParallelFor(0, bmp.Height(), [&](int64_t lo, int64_t hi) {
        TImageHistogram part;
        CountRows(bmp, lo, hi, withHue, part);
        std::lock_guard<std::mutex> lock(m);
        for (int c = 0; c < hcCount; ++c)
            for (int i = 0; i < 256; ++i) total.counts[size_t(c)][size_t(i)] += part.counts[size_t(c)][size_t(i)];
        total.pixels += part.pixels;
        total.hueCounted += part.hueCounted;
        total.shadowClipped += part.shadowClipped;
        total.highlightClipped += part.highlightClipped;
    }, minRows);
    return total;
}

}  // namespace tavelo
