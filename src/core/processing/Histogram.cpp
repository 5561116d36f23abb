/*
 * Counts red, green and blue, and gray and hue when asked for, into 256 bins each over sampled
 * pixels, along with totals of counted, hued and clipped pixels. ComputeImageHistogram splits the
 * sampled rows into bands. Each band fills its own TImageHistogram through CountBand, which picks
 * a CountRows variant so that unrequested channels are compiled out. The band results are then
 * added into one total under a mutex.
 */
#include "core/processing/Histogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/base/Bitmap.h"
#include "core/base/ParallelFor.h"
#include "core/processing/Channels.h"

namespace tavelo {

uint32_t TImageHistogram::Peak(THistogramChannel c) const {
    // The bin array always has 256 entries, so max_element never returns end and the dereference
    // is valid.
    return *std::max_element(counts[c].begin(), counts[c].end());
}

namespace {

// The weights sum to 1000, and the +500 rounds to nearest: 255,255,255 gives (255000+500)/1000 =
// 255, so the result stays in 0..255.
inline uint32_t Gray(uint32_t r, uint32_t g, uint32_t b) { return (299 * r + 587 * g + 114 * b + 500) / 1000; }

// Counts the sampled pixels of one band of rows into h. Neighbouring pixels
// go to two separate sets of bins (added at the end): runs of one colour then
// do not wait on the bin they just wrote.
template <bool kAlpha, bool kGray, bool kHue>
void CountRows(const TIEBitmap& bmp, int64_t lo, int64_t hi, int step, TImageHistogram& h) {
    struct TBins {
        // Unrequested channels shrink to one bin each, which keeps the two sets small.
        uint32_t r[256], g[256], b[256], gray[kGray ? 256 : 1], hue[kHue ? 256 : 1];
    };
    auto sets = std::make_unique<TBins[]>(2);
    std::memset(sets.get(), 0, 2 * sizeof(TBins));
    uint64_t pixels = 0, dark = 0, bright = 0, hued = 0;
    for (int64_t i = lo; i < hi; ++i) {
        // i counts sampled rows: with step 2, i = 3 reads bitmap row 6.
        const int32_t y = int32_t(i * step);
        const TRGB* row = bmp.Row(y);
        const uint8_t* a = kAlpha ? bmp.AlphaRow(y) : nullptr;
        int k = 0;
        // k flips in the loop increment, so a skipped transparent pixel still switches the set.
        for (int32_t x = 0; x < bmp.Width(); x += step, k ^= 1) {
            if (kAlpha && a[x] == 0) continue;
            TBins& s = sets[size_t(k)];
            const uint32_t r = row[x].r, g = row[x].g, b = row[x].b;
            ++s.r[r];
            ++s.g[g];
            ++s.b[b];
            if constexpr (kGray) ++s.gray[Gray(r, g, b)];
            const uint32_t mn = std::min(r, std::min(g, b)), mx = std::max(r, std::max(g, b));
            // A pixel counts once even if several of its channels are 0 or 255.
            dark += mn == 0;
            bright += mx == 255;
            ++pixels;
            if constexpr (kHue) {
                // Equal channels mean grey with no hue, so such pixels are kept out of both the
                // hue bins and hued.
                if (mx != mn) {
                    ++s.hue[HueByte(uint8_t(r), uint8_t(g), uint8_t(b))];
                    ++hued;
                }
            }
        }
    }
    for (int i = 0; i < 256; ++i) {
        h.counts[hcRed][size_t(i)] += sets[0].r[i] + sets[1].r[i];
        h.counts[hcGreen][size_t(i)] += sets[0].g[i] + sets[1].g[i];
        h.counts[hcBlue][size_t(i)] += sets[0].b[i] + sets[1].b[i];
        if constexpr (kGray) h.counts[hcGray][size_t(i)] += sets[0].gray[i] + sets[1].gray[i];
        if constexpr (kHue) h.counts[hcHue][size_t(i)] += sets[0].hue[i] + sets[1].hue[i];
    }
    h.pixels += pixels;
    h.shadowClipped += dark;
    h.highlightClipped += bright;
    h.hueCounted += hued;
}

template <bool kAlpha>
void CountBand(const TIEBitmap& bmp, int64_t lo, int64_t hi, const THistogramOptions& o, TImageHistogram& h) {
    if (o.gray && o.hue) CountRows<kAlpha, true, true>(bmp, lo, hi, o.step, h);
    else if (o.gray) CountRows<kAlpha, true, false>(bmp, lo, hi, o.step, h);
    else if (o.hue) CountRows<kAlpha, false, true>(bmp, lo, hi, o.step, h);
    else CountRows<kAlpha, false, false>(bmp, lo, hi, o.step, h);
}

}  // namespace

THistogramOptions LiveHistogramOptions(int32_t width, int32_t height) {
    const double pixels = double(std::max(0, width)) * double(std::max(0, height));
    // For a 2 MP frame, sqrt(2000000/500000) = 2, and step 2 counts a quarter of the pixels, about
    // 500k.
    return THistogramOptions{false, false, std::max(1, int(std::sqrt(pixels / 500000.0)))};
}

TImageHistogram ComputeImageHistogram(const TIEBitmap& bmp, const THistogramOptions& options) {
    TImageHistogram total;
    if (bmp.IsEmpty()) return total;
    THistogramOptions o = options;
    o.step = std::max(1, o.step);
    // Rounds up: a height of 1001 at step 2 gives 501 sampled rows, 0 to 1000.
    const int64_t rows = (int64_t(bmp.Height()) + o.step - 1) / o.step;
    std::mutex m;
    // About 64k counted pixels per band at least: below that one thread is quicker.
    const int64_t minRows = std::max<int64_t>(1, 65536 / std::max<int64_t>(1, bmp.Width() / o.step));
    ParallelFor(0, rows, [&](int64_t lo, int64_t hi) {
        TImageHistogram part;
        if (bmp.HasAlpha()) CountBand<true>(bmp, lo, hi, o, part);
        else CountBand<false>(bmp, lo, hi, o, part);
        // Only the merge is locked; counting runs into the band's own part.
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
