// The rotation as three shears: rows, columns, rows, each a blend of two
// neighbouring source pixels in 12-bit fixed point.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/ParallelFor.h"
#include "core/base/Rounding.h"
#include "core/processing/Geometry.h"
#include "core/processing/GeometryInternal.h"

namespace tavelo {

using detail::CheckCanvasSize;
using detail::kPi;
using detail::Prepare;

namespace {

struct Shift {
    int64_t k;  // whole part (floor) of the offset
    int f;      // Trunc(fraction * 4096)
};

Shift MakeShift(double offset) {
    const double fl = std::floor(offset);
    Shift s;
    s.k = int64_t(fl);
    s.f = int(Trunc((offset - fl) * 4096.0));
    if (s.f > 4095) s.f = 4095;
    if (s.f < 0) s.f = 0;
    return s;
}

inline uint8_t Blend(int f, int a, int b) { return uint8_t((f * a + (4096 - f) * b + 2048) >> 12); }

// Shifts one line of n pixels (C bytes each) into a line of m pixels already
// filled with the background: output j blends source j-k-1 (weight f) and j-k.
template <int C>
void ShearLine(const uint8_t* src, int64_t n, uint8_t* dst, int64_t m, Shift sh, const uint8_t* bg) {
    const int64_t jlo = std::max<int64_t>(0, sh.k), jhi = std::min<int64_t>(m - 1, sh.k + n);
    const int f = sh.f, g = 4096 - f;
    auto edge = [&](int64_t j) {
        const int64_t i = j - sh.k;
        const uint8_t* pa = i >= 1 ? src + (i - 1) * C : bg;
        const uint8_t* pb = i < n ? src + i * C : bg;
        for (int c = 0; c < C; ++c) dst[j * C + c] = Blend(f, pa[c], pb[c]);
    };
    // interior: both neighbours inside the source, as one flat byte loop
    const int64_t ilo = std::max<int64_t>(jlo, sh.k + 1), ihi = std::min<int64_t>(jhi, sh.k + n - 1);
    if (ilo > ihi) {
        for (int64_t j = jlo; j <= jhi; ++j) edge(j);
        return;
    }
    for (int64_t j = jlo; j < ilo; ++j) edge(j);
    const uint8_t* sa = src + (ilo - sh.k - 1) * C;
    const uint8_t* sb = sa + C;
    uint8_t* d = dst + ilo * C;
    const int64_t bytes = (ihi - ilo + 1) * C;
    for (int64_t t = 0; t < bytes; ++t) d[t] = uint8_t((f * sa[t] + g * sb[t] + 2048) >> 12);
    for (int64_t j = ihi + 1; j <= jhi; ++j) edge(j);
}

// Horizontal shear of every row; offset(y) gives the row's shift.
template <class OffsetFn>
void ShearRows(const TIEBitmap& src, TIEBitmap& dst, int64_t dstWidth, TRGB bg, OffsetFn offset) {
    const int32_t W = src.Width(), H = src.Height();
    const bool alpha = src.HasAlpha();
    Prepare(dst, dstWidth, H, alpha);
    const uint8_t bgc[3] = {bg.b, bg.g, bg.r};
    const uint8_t zero[1] = {0};
    ParallelFor(0, H, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const Shift sh = MakeShift(offset(y));
            TRGB* d = dst.Row(int32_t(y));
            // background only where the shifted row does not reach
            std::fill(d, d + std::clamp<int64_t>(sh.k, 0, dstWidth), bg);
            std::fill(d + std::clamp<int64_t>(sh.k + W + 1, 0, dstWidth), d + dstWidth, bg);
            ShearLine<3>(src.Scanline(int32_t(y)), W, dst.Scanline(int32_t(y)), dstWidth, sh, bgc);
            if (alpha) {
                uint8_t* da = dst.AlphaRow(int32_t(y));
                std::fill(da, da + dstWidth, uint8_t(0));
                ShearLine<1>(src.AlphaRow(int32_t(y)), W, da, dstWidth, sh, zero);
            }
        }
    });
}

// Vertical shear of every column, computed by output rows: column x moves down
// by offset(x); the output canvas is dstHeight high. Columns with the same whole
// shift form runs, so each run of an output row blends two source rows.
template <class OffsetFn>
void ShearColumns(const TIEBitmap& src, TIEBitmap& dst, int64_t dstHeight, TRGB bg, OffsetFn offset) {
    const int32_t W = src.Width(), H = src.Height();
    const bool alpha = src.HasAlpha();
    Prepare(dst, W, dstHeight, alpha);
    std::vector<Shift> shifts(static_cast<size_t>(W));
    std::vector<int32_t> fb(static_cast<size_t>(W) * 3);  // weight of the upper pixel, per byte
    for (int32_t x = 0; x < W; ++x) {
        shifts[size_t(x)] = MakeShift(offset(x));
        for (int c = 0; c < 3; ++c) fb[size_t(x) * 3 + c] = shifts[size_t(x)].f;
    }
    struct Run {
        int32_t x0, x1;
        int64_t k;
    };
    std::vector<Run> runs;
    for (int32_t x = 0; x < W; ++x) {
        if (runs.empty() || runs.back().k != shifts[size_t(x)].k) runs.push_back(Run{x, x + 1, shifts[size_t(x)].k});
        else runs.back().x1 = x + 1;
    }
    const uint8_t bgc[3] = {bg.b, bg.g, bg.r};
    std::vector<uint8_t> bgRow(static_cast<size_t>(W) * 3);
    for (int32_t x = 0; x < W; ++x) std::memcpy(&bgRow[size_t(x) * 3], bgc, 3);
    const std::vector<uint8_t> zeroRow(static_cast<size_t>(W), 0);
    ParallelFor(0, dstHeight, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            uint8_t* d = dst.Scanline(int32_t(y));
            uint8_t* da = alpha ? dst.AlphaRow(int32_t(y)) : nullptr;
            for (const Run& r : runs) {
                const int64_t i = y - r.k;
                const uint8_t* a = (i >= 1 && i - 1 < H) ? src.Scanline(int32_t(i - 1)) : bgRow.data();
                const uint8_t* b = (i >= 0 && i < H) ? src.Scanline(int32_t(i)) : bgRow.data();
                const int64_t b0 = int64_t(r.x0) * 3, b1 = int64_t(r.x1) * 3;
                if (a == bgRow.data() && b == bgRow.data()) {
                    std::memcpy(d + b0, bgRow.data() + b0, size_t(b1 - b0));
                } else {
                    for (int64_t t = b0; t < b1; ++t) {
                        const int32_t f = fb[size_t(t)];
                        d[t] = uint8_t((f * a[t] + (4096 - f) * b[t] + 2048) >> 12);
                    }
                }
                if (da) {
                    const uint8_t* aa = (i >= 1 && i - 1 < H) ? src.AlphaRow(int32_t(i - 1)) : zeroRow.data();
                    const uint8_t* ab = (i >= 0 && i < H) ? src.AlphaRow(int32_t(i)) : zeroRow.data();
                    for (int32_t x = r.x0; x < r.x1; ++x) da[x] = Blend(shifts[size_t(x)].f, aa[x], ab[x]);
                }
            }
        }
    });
}

}  // namespace

void detail::ThreeShear(TIEBitmap& bmp, const TRotateCanvas& cv, TRGB bg) {
    const double theta = cv.rest * kPi / 180.0;
    const double alpha = std::tan(theta / 2.0);  // row shear (passes 1 and 3)
    const double beta = -std::sin(theta);        // column shear (pass 2)
    const int64_t W = bmp.Width(), H = bmp.Height();
    const int64_t W1 = cv.w1, H1 = cv.h1, H2 = cv.height, W2 = cv.width;
    // every canvas checked before the image is touched
    CheckCanvasSize(W1, H1);
    CheckCanvasSize(W1, H2);
    CheckCanvasSize(W2, H2);
    const bool hadAlpha = bmp.HasAlpha();
    TIEBitmap a, b;
    // Two stores in turn: each pass's source is given back before the next pass.
    ShearRows(bmp, a, W1, bg, [&](int64_t y) { return alpha * (double(y) + 0.5 - double(H) / 2.0) + double(W1 - W) / 2.0; });
    detail::RecycleBitmap(bmp);
    ShearColumns(a, b, H2, bg, [&](int64_t x) {
        return beta * (double(x) + 0.5 - double(W1) / 2.0) + double(H1 - H) / 2.0 - double(cv.o);
    });
    detail::RecycleBitmap(a);
    ShearRows(b, a, W2, bg, [&](int64_t y) { return alpha * (double(y) + 0.5 - double(H2) / 2.0) + double(W2 - W1) / 2.0; });
    detail::RecycleBitmap(b);
    bmp.SwapPixels(a);
    if (!hadAlpha) bmp.RemoveAlpha();
}

}  // namespace tavelo
