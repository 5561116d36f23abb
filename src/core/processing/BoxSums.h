#pragma once

// Window sums of every channel over a clipped (2rx+1) x (2ry+1) box around each pixel,
// as exact integers slid down the rows (a few rows of memory per thread), so the
// result is the same for any band split.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/base/Bitmap.h"
#include "core/base/ParallelFor.h"

namespace tavelo::detail {

// rowFn(y, sums, squares, rows): sums[x * 3 + c] (and squares, the sums of squared
// values, when Squares; null otherwise) for output row y, whose box spans `rows` rows.
template <bool Squares, class RowFn>
void SlidingBoxSums(const TIEBitmap& src, int64_t rx, int64_t ry, RowFn rowFn) {
    const int64_t W = src.Width(), H = src.Height();
    ParallelFor(0, H, [&](int64_t lo, int64_t hi) {
        const size_t n = size_t(W * 3);
        std::vector<int64_t> ps(n + 3), as(n, 0);
        std::vector<int64_t> pq(Squares ? n + 3 : 0), aq(Squares ? n : 0, 0);
        // horizontal window sums of one source row, added with the sign given
        auto addRow = [&](int64_t yy, int64_t sign) {
            const uint8_t* row = src.Scanline(int32_t(yy));
            for (int64_t x = 0; x < W; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int64_t v = row[x * 3 + c];
                    ps[size_t((x + 1) * 3 + c)] = ps[size_t(x * 3 + c)] + v;
                    if constexpr (Squares) pq[size_t((x + 1) * 3 + c)] = pq[size_t(x * 3 + c)] + v * v;
                }
            for (int64_t x = 0; x < W; ++x) {
                const int64_t a = std::max<int64_t>(0, x - rx), b = std::min(W, x + rx + 1);
                for (int c = 0; c < 3; ++c) {
                    as[size_t(x * 3 + c)] += sign * (ps[size_t(b * 3 + c)] - ps[size_t(a * 3 + c)]);
                    if constexpr (Squares)
                        aq[size_t(x * 3 + c)] += sign * (pq[size_t(b * 3 + c)] - pq[size_t(a * 3 + c)]);
                }
            }
        };
        int64_t y0 = std::max<int64_t>(0, lo - ry), y1 = std::min(H, lo + ry + 1);
        for (int64_t yy = y0; yy < y1; ++yy) addRow(yy, 1);
        for (int64_t y = lo; y < hi; ++y) {
            const int64_t na = std::max<int64_t>(0, y - ry), nb = std::min(H, y + ry + 1);
            for (; y0 < na; ++y0) addRow(y0, -1);
            for (; y1 < nb; ++y1) addRow(y1, 1);
            rowFn(y, as.data(), Squares ? aq.data() : nullptr, y1 - y0);
        }
    }, 4);
}

}  // namespace tavelo::detail
