#include "core/processing/Geometry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/EIEException.h"
#include "core/base/ParallelFor.h"
#include "core/base/Rounding.h"

// The bicubic rotation, the radial stretch and the quarter turns have AVX2
// copies of their pixel loops, chosen at run time; the bytes are those of the
// portable loops.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAVELO_GEOMETRY_AVX2 1
#include <immintrin.h>
#else
#define TAVELO_GEOMETRY_AVX2 0
#endif

namespace tavelo {

namespace detail {
std::atomic<bool> gVectorKernels{true};
void UseVectorKernels(bool on) { gVectorKernels = on; }
}  // namespace detail

using detail::CheckCanvasSize;
using detail::ParallelRows;

namespace {

constexpr double kPi = 3.14159265358979323846;

#if TAVELO_GEOMETRY_AVX2
// Whether the AVX2 copies run: the processor has AVX2 and vector kernels are on.
bool UseAVX2() {
    static const bool kHasAVX2 = __builtin_cpu_supports("avx2");
    return kHasAVX2 && detail::gVectorKernels;
}
#endif

// A fresh bitmap of the given size, with an alpha plane when `withAlpha`.
void Prepare(TIEBitmap& out, int64_t w, int64_t h, bool withAlpha) {
    detail::AcquireBitmap(out, w, h);
    if (withAlpha) out.EnsureAlpha(0);
}

// Replaces bmp's pixels by out's and keeps the old store for reuse.
void Replace(TIEBitmap& bmp, TIEBitmap& out) {
    bmp.SwapPixels(out);
    detail::RecycleBitmap(out);
}

// ---- quarter turns --------------------------------------------------------

// Destination pixels X0 .. X1 - 1 of rows Y0 .. Y1 - 1 of a quarter turn;
// `ccw`: destination (X, Y) reads source (W - 1 - Y, X), else (Y, H - 1 - X).
void TurnBlock(const TIEBitmap& src, TIEBitmap& dst, bool ccw, int32_t X0, int32_t X1, int32_t Y0, int32_t Y1) {
    const int32_t W = src.Width(), H = src.Height();
    for (int32_t Y = Y0; Y < Y1; ++Y) {
        TRGB* d = dst.Row(Y);
        if (ccw) {
            const int32_t sx = W - 1 - Y;
            for (int32_t X = X0; X < X1; ++X) d[X] = src.Row(X)[sx];
        } else {
            for (int32_t X = X0; X < X1; ++X) d[X] = src.Row(H - 1 - X)[Y];
        }
    }
}

void TurnAlphaBlock(const TIEBitmap& src, TIEBitmap& dst, bool ccw, int32_t X0, int32_t X1, int32_t Y0, int32_t Y1) {
    const int32_t W = src.Width(), H = src.Height();
    for (int32_t Y = Y0; Y < Y1; ++Y) {
        uint8_t* d = dst.AlphaRow(Y);
        if (ccw)
            for (int32_t X = X0; X < X1; ++X) d[X] = src.AlphaRow(X)[W - 1 - Y];
        else
            for (int32_t X = X0; X < X1; ++X) d[X] = src.AlphaRow(H - 1 - X)[Y];
    }
}

#if TAVELO_GEOMETRY_AVX2
// Eight by eight pixels at a time: eight source rows of eight pixels go into
// eight registers as 32-bit lanes, are transposed there and packed back to
// 24 bytes per destination row. Only whole blocks inside the tile; the rest
// goes through TurnBlock. Reads and writes stay inside the eight pixels.
__attribute__((target("avx2"))) void TurnBlockAVX2(const TIEBitmap& src, TIEBitmap& dst, bool ccw, int32_t X0,
                                                   int32_t X1, int32_t Y0, int32_t Y1) {
    const int32_t W = src.Width(), H = src.Height();
    // bytes 0..11 of the low half and 4..15 of the high half (loaded from byte 8) to one pixel per lane
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    const int32_t yEnd = Y0 + (Y1 - Y0) / 8 * 8, xEnd = X0 + (X1 - X0) / 8 * 8;
    for (int32_t Y = Y0; Y < yEnd; Y += 8) {
        for (int32_t X = X0; X < xEnd; X += 8) {
            // row r of the block: source row X + r (ccw) or H - 1 - X - r, columns c0 .. c0 + 7
            const int32_t c0 = ccw ? W - 8 - Y : Y;
            __m256i m[8];
            for (int r = 0; r < 8; ++r) {
                const uint8_t* p = src.Scanline(ccw ? X + r : H - 1 - X - r) + size_t(c0) * 3;
                const __m256i v = _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
                m[r] = _mm256_shuffle_epi8(v, spread);
            }
            // transpose: t[k] holds column k of the block, row r in lane r
            const __m256i a0 = _mm256_unpacklo_epi32(m[0], m[1]), a1 = _mm256_unpackhi_epi32(m[0], m[1]);
            const __m256i a2 = _mm256_unpacklo_epi32(m[2], m[3]), a3 = _mm256_unpackhi_epi32(m[2], m[3]);
            const __m256i a4 = _mm256_unpacklo_epi32(m[4], m[5]), a5 = _mm256_unpackhi_epi32(m[4], m[5]);
            const __m256i a6 = _mm256_unpacklo_epi32(m[6], m[7]), a7 = _mm256_unpackhi_epi32(m[6], m[7]);
            const __m256i b0 = _mm256_unpacklo_epi64(a0, a2), b1 = _mm256_unpackhi_epi64(a0, a2);
            const __m256i b2 = _mm256_unpacklo_epi64(a1, a3), b3 = _mm256_unpackhi_epi64(a1, a3);
            const __m256i b4 = _mm256_unpacklo_epi64(a4, a6), b5 = _mm256_unpackhi_epi64(a4, a6);
            const __m256i b6 = _mm256_unpacklo_epi64(a5, a7), b7 = _mm256_unpackhi_epi64(a5, a7);
            const __m256i t[8] = {_mm256_permute2x128_si256(b0, b4, 0x20), _mm256_permute2x128_si256(b1, b5, 0x20),
                                  _mm256_permute2x128_si256(b2, b6, 0x20), _mm256_permute2x128_si256(b3, b7, 0x20),
                                  _mm256_permute2x128_si256(b0, b4, 0x31), _mm256_permute2x128_si256(b1, b5, 0x31),
                                  _mm256_permute2x128_si256(b2, b6, 0x31), _mm256_permute2x128_si256(b3, b7, 0x31)};
            for (int j = 0; j < 8; ++j) {
                // destination row Y + j is source column c0 + 7 - j (ccw) or c0 + j
                const __m256i v = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(t[ccw ? 7 - j : j], pack), join);
                uint8_t* o = dst.Scanline(Y + j) + size_t(X) * 3;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(v));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(v, 1));
            }
        }
        if (xEnd < X1) TurnBlock(src, dst, ccw, xEnd, X1, Y, Y + 8);
    }
    if (yEnd < Y1) TurnBlock(src, dst, ccw, X0, X1, yEnd, Y1);
}
#endif

// Counterclockwise quarter turns (1..3) as plain pixel moves, in 64x64 tiles.
void QuarterTurn(TIEBitmap& bmp, int turns) {
    turns &= 3;
    if (turns == 0 || bmp.IsEmpty()) return;
    const int32_t W = bmp.Width(), H = bmp.Height();
    const bool alpha = bmp.HasAlpha();
    TIEBitmap out;
    if (turns == 2) {  // a half turn is both flips, in place
        Flip(bmp, fdHorizontal);
        Flip(bmp, fdVertical);
        return;
    }
    // Destination is H wide and W high.
    Prepare(out, H, W, alpha);
    const bool ccw = turns == 1;
#if TAVELO_GEOMETRY_AVX2
    const bool avx2 = UseAVX2();
#endif
    constexpr int32_t T = 64;
    const int32_t DW = H, DH = W;
    const int64_t blocks = (DH + T - 1) / T;
    ParallelFor(0, blocks, [&](int64_t blo, int64_t bhi) {
        for (int64_t b = blo; b < bhi; ++b) {
            const int32_t y0 = int32_t(b * T), y1 = std::min(DH, y0 + T);
            for (int32_t x0 = 0; x0 < DW; x0 += T) {
                const int32_t x1 = std::min(DW, x0 + T);
#if TAVELO_GEOMETRY_AVX2
                if (avx2)
                    TurnBlockAVX2(bmp, out, ccw, x0, x1, y0, y1);
                else
#endif
                    TurnBlock(bmp, out, ccw, x0, x1, y0, y1);
                if (alpha) TurnAlphaBlock(bmp, out, ccw, x0, x1, y0, y1);
            }
        }
    }, 1);
    Replace(bmp, out);
}

// ---- three-shear rotation -------------------------------------------------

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

void ThreeShear(TIEBitmap& bmp, const TRotateCanvas& cv, TRGB bg) {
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

// ---- interpolating rotation (same canvas) ---------------------------------

inline double CubicWeight(double x) {  // Catmull-Rom
    x = std::fabs(x);
    if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
    if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return 0.0;
}

struct RotateSource {
    const TIEBitmap* bmp;
    int64_t W, H, W2, H2;
    double cs, sn;
    double bgv[4];
    int nch;
    TIEAntialiasMode mode;
};

// One output pixel from source position (sx, sy), any mode, edges and alpha
// included.
void RotatePixel(const RotateSource& g, double sx, double sy, uint8_t* d, uint8_t* da) {
    const TIEBitmap& bmp = *g.bmp;
    const int64_t W = g.W, H = g.H;
    const int nch = g.nch;
    auto sample = [&](int64_t x, int64_t y, int c) -> double {
        if (x < 0 || y < 0 || x >= W || y >= H) return g.bgv[c];
        if (c == 3) return bmp.AlphaRow(int32_t(y))[x];
        return bmp.Scanline(int32_t(y))[x * 3 + c];
    };
    double v[4];
    if (!(sx > -2.0 && sy > -2.0 && sx < double(W) + 1.0 && sy < double(H) + 1.0)) {
        for (int c = 0; c < nch; ++c) v[c] = g.bgv[c];
    } else if (g.mode == ierNone) {
        const int64_t ix = int64_t(std::floor(sx + 0.5)), iy = int64_t(std::floor(sy + 0.5));
        for (int c = 0; c < nch; ++c) v[c] = sample(ix, iy, c);
    } else if (g.mode == ierBicubic) {
        const int64_t ix = int64_t(std::floor(sx)), iy = int64_t(std::floor(sy));
        const double fx = sx - double(ix), fy = sy - double(iy);
        double wx[4], wy[4];
        for (int i = 0; i < 4; ++i) {
            wx[i] = CubicWeight(fx - double(i - 1));
            wy[i] = CubicWeight(fy - double(i - 1));
        }
        for (int c = 0; c < nch; ++c) {
            double acc = 0.0;
            for (int j = 0; j < 4; ++j) {
                double row = 0.0;
                for (int i = 0; i < 4; ++i) row += wx[i] * sample(ix + i - 1, iy + j - 1, c);
                acc += wy[j] * row;
            }
            v[c] = acc;
        }
    } else {
        const int64_t ix = int64_t(std::floor(sx)), iy = int64_t(std::floor(sy));
        const double fx = sx - double(ix), fy = sy - double(iy);
        for (int c = 0; c < nch; ++c) {
            const double top = sample(ix, iy, c) * (1.0 - fx) + sample(ix + 1, iy, c) * fx;
            const double bot = sample(ix, iy + 1, c) * (1.0 - fx) + sample(ix + 1, iy + 1, c) * fx;
            v[c] = top * (1.0 - fy) + bot * fy;
        }
    }
    for (int c = 0; c < 3; ++c) d[c] = ClampByte(detail::RoundFast(v[c]));
    if (da) *da = ClampByte(detail::RoundFast(v[3]));
}

// Source position of output pixel (X, Y); both row kinds use this one formula.
inline void SourceOf(const RotateSource& g, int64_t X, double dy, double& sx, double& sy) {
    const double dx = double(X) + 0.5 - double(g.W2) / 2.0;
    sx = double(g.W) / 2.0 + dx * g.cs - dy * g.sn - 0.5;
    sy = double(g.H) / 2.0 + dx * g.sn + dy * g.cs - 0.5;
}

// Output pixels X0 .. X0 + n - 1 of canvas row Y.
void RotateRowGeneral(const RotateSource& g, int64_t Y, int64_t X0, int64_t n, uint8_t* d, uint8_t* da) {
    const double dy = double(Y) + 0.5 - double(g.H2) / 2.0;
    for (int64_t i = 0; i < n; ++i) {
        double sx, sy;
        SourceOf(g, X0 + i, dy, sx, sy);
        RotatePixel(g, sx, sy, d + i * 3, da ? da + i : nullptr);
    }
}

// ---- bicubic rows in fixed point ----
//
// Bicubic rows of an image without alpha: a pixel whose 4 x 4 taps lie inside
// the image is summed in integers, so every code path gives the same bytes.
//  - Source positions step along the row in 32.32 fixed point from a start
//    computed in double per row: off by less than 1e-6 pixel over any row.
//  - The weights come from a table of fractions in steps of 1/4096, in units
//    of 2^-14: a rounded fraction moves the position by at most 2^-13 per axis.
//  - The four rows of each tap column are summed first (exact), cut to units
//    of 2^-6, then weighted across the columns (exact) and rounded.
// Worst-case distance from the exact double-precision sum before the final
// rounding: the value's slope is at most 255 / 2 * 3 * 1.25 = 478 levels per
// pixel per axis (Catmull-Rom: sum |w'| <= 3, sum |w| <= 1.25), so
// 478 * 2 * 2^-13 = 0.117 for the positions; the weights and the cut column
// sums add at most 4 * 255 * 2^-15 * 1.25 + 2^-6 * 1.25 + 4 * 319 * 2^-15 =
// 0.098. The 0.22 total stays below 0.5, so the bytes are within one level of
// a double-precision rotation everywhere.
constexpr int kFracBits = 12;                  // table steps per pixel: 2^12
constexpr int kWeightBits = 14;                // weight units: 2^-14
constexpr int kColumnShift = kWeightBits - 6;  // column sums cut to units of 2^-6
constexpr int kSumShift = kWeightBits + 6;
constexpr int kPosBits = 32;

struct CubicTable {
    alignas(64) int16_t w[(1 << kFracBits) + 1][4];
};

const CubicTable& CubicWeightTable() {
    static const CubicTable* const table = [] {
        auto* t = new CubicTable;
        for (int q = 0; q <= (1 << kFracBits); ++q) {
            const double f = std::ldexp(double(q), -kFracBits);
            for (int i = 0; i < 4; ++i)
                t->w[q][i] = int16_t(std::lround(std::ldexp(CubicWeight(f - double(i - 1)), kWeightBits)));
        }
        return t;
    }();
    return *table;
}

inline int64_t ToFixed(double v) { return int64_t(std::llround(std::ldexp(v, kPosBits))); }

// Table row of a fixed-point position's fraction, rounded to 1/4096 (4096
// included: the next pixel's zero fraction seen from this one).
inline const int16_t* WeightsOf(const CubicTable& t, int64_t pos) {
    const uint64_t frac = uint64_t(uint32_t(pos));
    return t.w[(frac + (uint64_t(1) << (kPosBits - kFracBits - 1))) >> (kPosBits - kFracBits)];
}

// Fixed-point walk of the source position along output row Y from pixel X0;
// its integral parts choose the taps, so every code path picks the same
// pixels for the integer sums. Each coordinate moves by a constant step, so
// the pixels whose taps all lie inside the image form one run of the row.
struct RowWalk {
    int64_t px, py, dx, dy;
    double dyd;  // the row's distance from the canvas centre, for RotatePixel

    RowWalk(const RotateSource& g, int64_t Y, int64_t X0) {
        dyd = double(Y) + 0.5 - double(g.H2) / 2.0;
        double sx, sy;
        SourceOf(g, X0, dyd, sx, sy);
        px = ToFixed(sx);
        py = ToFixed(sy);
        dx = ToFixed(g.cs);
        dy = ToFixed(g.sn);
    }
};

// Whether the 4 x 4 taps of position (px, py) lie inside a W x H image.
inline bool TapsInside(int64_t px, int64_t py, int64_t W, int64_t H) {
    const int64_t ix = px >> kPosBits, iy = py >> kPosBits;
    return ix >= 1 && iy >= 1 && ix + 2 < W && iy + 2 < H;
}

// Byte offset of the top left tap of position (px, py).
inline size_t TapOffset(int64_t px, int64_t py, size_t stride) {
    return size_t((py >> kPosBits) - 1) * stride + size_t((px >> kPosBits) - 1) * 3;
}

// A pixel outside the run: the general double-precision path.
inline void EdgePixel(const RotateSource& g, const RowWalk& w, int64_t X, uint8_t* o) {
    double sx, sy;
    SourceOf(g, X, w.dyd, sx, sy);
    RotatePixel(g, sx, sy, o, nullptr);
}

// Positions stay far inside int64 in 32.32 for any image the bitmap allows.
static_assert(int64_t(TIEBitmap::kMaxSide) * 4 < (int64_t(1) << (62 - kPosBits)));

// One pixel from the 4 x 4 taps at p (top left tap, rows `stride` apart).
inline void BicubicFixed(const uint8_t* p, size_t stride, const int16_t* wx, const int16_t* wy, uint8_t* d) {
    int32_t col[12];
    for (int k = 0; k < 12; ++k) {
        int32_t v = 0;
        for (int j = 0; j < 4; ++j) v += int32_t(wy[j]) * p[size_t(j) * stride + size_t(k)];
        col[k] = v >> kColumnShift;
    }
    for (int c = 0; c < 3; ++c) {
        int32_t s = 0;
        for (int i = 0; i < 4; ++i) s += int32_t(wx[i]) * col[3 * i + c];
        d[c] = ClampByte((s + (1 << (kSumShift - 1))) >> kSumShift);
    }
}

// Output pixels X0 .. X0 + n - 1 of canvas row Y, bicubic, no alpha.
void RotateRowBicubic(const RotateSource& g, int64_t Y, int64_t X0, int64_t n, uint8_t* d) {
    const CubicTable& table = CubicWeightTable();
    const uint8_t* const base = g.bmp->Scanline(0);
    const size_t stride = size_t(g.W) * 3;
    const RowWalk w(g, Y, X0);
    int64_t px = w.px, py = w.py;
    for (int64_t i = 0; i < n; ++i, px += w.dx, py += w.dy) {
        if (TapsInside(px, py, g.W, g.H))
            BicubicFixed(base + TapOffset(px, py, stride), stride, WeightsOf(table, px), WeightsOf(table, py), d + i * 3);
        else
            EdgePixel(g, w, X0 + i, d + i * 3);
    }
}

#if TAVELO_GEOMETRY_AVX2
#define TAVELO_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

inline int32_t WeightPair(const int16_t* w) {
    int32_t v;
    std::memcpy(&v, w, 4);
    return v;
}

// BicubicFixed with AVX2, the same integer sums. The 12 bytes of each tap
// row are first reordered (`order`) so that the column sums come out paired
// for the second step: (0, 3) (1, 4) | (6, 9) (7, 10) from the first 8 bytes,
// (2, 5) | (8, 11) from the rest.
TAVELO_AVX2_INLINE void BicubicFixedAVX2(const uint8_t* p, size_t stride, const int16_t* wx, const int16_t* wy,
                                         __m128i order, __m128i roundSum, uint8_t* d) {
    const __m128i r0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), order);
    const __m128i r1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride)), order);
    const __m128i r2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * stride)), order);
    const __m128i r3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3 * stride)), order);
    const __m256i wy01 = _mm256_set1_epi32(WeightPair(wy)), wy23 = _mm256_set1_epi32(WeightPair(wy + 2));
    // rows 0 and 1, 2 and 3 interleaved: multiply-add gives each column's sum
    const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(r0, r1)), wy01),
                                        _mm256_madd_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(r2, r3)), wy23));
    const __m128i tail = _mm_unpacklo_epi64(_mm_unpackhi_epi8(r0, r1), _mm_unpackhi_epi8(r2, r3));
    const __m256i th = _mm256_madd_epi16(_mm256_cvtepu8_epi16(tail), _mm256_blend_epi32(wy01, wy23, 0xF0));
    const __m128i t = _mm_add_epi32(_mm256_castsi256_si128(th), _mm256_extracti128_si256(th, 1));
    const __m256i a = _mm256_srai_epi32(lo, kColumnShift);
    const __m256i b = _mm256_permute4x64_epi64(_mm256_castsi128_si256(_mm_srai_epi32(t, kColumnShift)), 0x50);
    // words: (c0, c3) (c1, c4) (c2, c5) pad | (c6, c9) (c7, c10) (c8, c11) pad
    const __m256i cols = _mm256_packs_epi32(a, b);
    const __m256i wxv =
        _mm256_blend_epi32(_mm256_set1_epi32(WeightPair(wx)), _mm256_set1_epi32(WeightPair(wx + 2)), 0xF0);
    const __m256i s8 = _mm256_madd_epi16(cols, wxv);
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(s8), _mm256_extracti128_si256(s8, 1));
    s = _mm_srai_epi32(_mm_add_epi32(s, roundSum), kSumShift);
    s = _mm_packs_epi32(s, s);
    const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(s, s)));
    std::memcpy(d, &bytes, 2);
    d[2] = uint8_t(bytes >> 16);
}

__attribute__((target("avx2"))) void RotateRowBicubicAVX2(const RotateSource& g, int64_t Y, int64_t X0, int64_t n,
                                                          uint8_t* d) {
    const CubicTable& table = CubicWeightTable();
    const uint8_t* const base = g.bmp->Scanline(0);
    const int64_t W = g.W, H = g.H;
    const size_t stride = size_t(W) * 3;
    // The vector copy reads 16 bytes per tap row: a pixel whose last read
    // would leave the store (the last rows' last pixels) is summed from a
    // copy of its taps.
    const int64_t lastOffset = int64_t(stride) * (H - 3) - 16;
    const RowWalk w(g, Y, X0);
    const int64_t dx = w.dx, dy = w.dy;
    // A slanted walk enters a new source row every 1 / sin(angle) pixels, too
    // briefly for the hardware prefetcher: the top and bottom tap rows of the
    // pixel 96 further on are asked for early (prefetches never fault).
    const int64_t aheadX = 96 * dx, aheadY = 96 * dy;
    const __m128i order = _mm_setr_epi8(0, 3, 1, 4, 6, 9, 7, 10, 2, 5, 8, 11, -1, -1, -1, -1);
    const __m128i roundSum = _mm_set1_epi32(1 << (kSumShift - 1));
    int64_t px = w.px, py = w.py, i = 0;
    for (; i < n && !TapsInside(px, py, W, H); ++i, px += dx, py += dy) EdgePixel(g, w, X0 + i, d + i * 3);
    for (; i < n && TapsInside(px, py, W, H); ++i, px += dx, py += dy) {
        const uintptr_t ahead = uintptr_t(base) + TapOffset(px + aheadX, py + aheadY, stride);
        __builtin_prefetch(reinterpret_cast<const void*>(ahead));
        __builtin_prefetch(reinterpret_cast<const void*>(ahead + 3 * stride));
        const size_t off = TapOffset(px, py, stride);
        const int16_t *wx = WeightsOf(table, px), *wy = WeightsOf(table, py);
        if (int64_t(off) <= lastOffset) {
            BicubicFixedAVX2(base + off, stride, wx, wy, order, roundSum, d + i * 3);
        } else {
            alignas(16) uint8_t taps[64] = {};
            for (int j = 0; j < 4; ++j) std::memcpy(taps + 16 * j, base + off + size_t(j) * stride, 12);
            BicubicFixedAVX2(taps, 16, wx, wy, order, roundSum, d + i * 3);
        }
    }
    for (; i < n; ++i, px += dx, py += dy) EdgePixel(g, w, X0 + i, d + i * 3);
}
#endif

// The part of a rotated canvas an operation keeps: x, y, width, height.
struct CanvasWindow {
    int64_t x = 0, y = 0, w = 0, h = 0;
};

// Only the pixels of `win` are computed; the result is that window.
void InterpolatingRotate(TIEBitmap& bmp, const TRotateCanvas& cv, TIEAntialiasMode mode, TRGB bg,
                         const CanvasWindow& win) {
    const int64_t W = bmp.Width(), H = bmp.Height(), W2 = cv.width, H2 = cv.height;
    CheckCanvasSize(W2, H2);
    const bool alpha = bmp.HasAlpha();
    TIEBitmap out;
    Prepare(out, win.w, win.h, alpha);
    const double theta = cv.rest * kPi / 180.0;
    RotateSource g{&bmp, W, H, W2, H2, std::cos(theta), std::sin(theta),
                   {double(bg.b), double(bg.g), double(bg.r), 0.0}, alpha ? 4 : 3, mode};
    const bool fixedBicubic = mode == ierBicubic && !alpha;
#if TAVELO_GEOMETRY_AVX2
    const bool avx2 = UseAVX2() && fixedBicubic;
#endif
    ParallelFor(0, win.h, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const int64_t Y = win.y + y;
            uint8_t* d = out.Scanline(int32_t(y));
#if TAVELO_GEOMETRY_AVX2
            if (avx2) {
                RotateRowBicubicAVX2(g, Y, win.x, win.w, d);
                continue;
            }
#endif
            if (fixedBicubic) {
                RotateRowBicubic(g, Y, win.x, win.w, d);
                continue;
            }
            RotateRowGeneral(g, Y, win.x, win.w, d, alpha ? out.AlphaRow(int32_t(y)) : nullptr);
        }
    });
    Replace(bmp, out);
}

void CopyBlock(const TIEBitmap& src, TIEBitmap& dst, int64_t offX, int64_t offY) {
    // Places src at (offX, offY) in dst, clipped to both.
    const int64_t x0 = std::max<int64_t>(0, offX), x1 = std::min<int64_t>(dst.Width(), offX + src.Width());
    const int64_t y0 = std::max<int64_t>(0, offY), y1 = std::min<int64_t>(dst.Height(), offY + src.Height());
    if (x1 <= x0 || y1 <= y0) return;
    const bool alpha = src.HasAlpha() && dst.HasAlpha();
    ParallelFor(y0, y1, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            std::memcpy(dst.Row(int32_t(y)) + x0, src.Row(int32_t(y - offY)) + (x0 - offX), size_t(x1 - x0) * 3);
            if (alpha)
                std::memcpy(dst.AlphaRow(int32_t(y)) + x0, src.AlphaRow(int32_t(y - offY)) + (x0 - offX),
                            size_t(x1 - x0));
        }
    });
}

// New canvas of w x h filled with colour/alpha, the old image placed at (offX, offY).
void Recanvas(TIEBitmap& bmp, int64_t w, int64_t h, int64_t offX, int64_t offY, TRGB color, uint8_t fillAlpha) {
    CheckCanvasSize(w, h);
    if (offX <= 0 && offY <= 0 && offX + bmp.Width() >= w && offY + bmp.Height() >= h) {
        // A window inside the image: move the rows down to the start of the same store.
        const int64_t W = bmp.Width();
        std::vector<uint8_t> alpha;
        if (bmp.HasAlpha()) {
            alpha.resize(size_t(w * h));
            for (int64_t y = 0; y < h; ++y)
                std::memcpy(&alpha[size_t(y * w)], bmp.AlphaRow(int32_t(y - offY)) - offX, size_t(w));
        }
        uint8_t* p = bmp.Bits();
        for (int64_t y = 0; y < h; ++y)
            std::memmove(p + size_t(y * w * 3), p + size_t(((y - offY) * W - offX) * 3), size_t(w * 3));
        bmp.Allocate(int32_t(w), int32_t(h));  // shrinking keeps the moved prefix
        if (!alpha.empty())
            for (int64_t y = 0; y < h; ++y) std::memcpy(bmp.AlphaRow(int32_t(y)), &alpha[size_t(y * w)], size_t(w));
        return;
    }
    TIEBitmap out;
    detail::AcquireBitmap(out, w, h);
    out.Fill(color);
    if (bmp.HasAlpha()) out.EnsureAlpha(fillAlpha);
    CopyBlock(bmp, out, offX, offY);
    Replace(bmp, out);
}

}  // namespace

// ---- public operations ----------------------------------------------------

void Flip(TIEBitmap& bmp, TFlipDirection direction) {
    const int32_t W = bmp.Width(), H = bmp.Height();
    if (bmp.IsEmpty()) return;
    const bool alpha = bmp.HasAlpha();
    if (direction == fdHorizontal) {
        ParallelFor(0, H, [&](int64_t lo, int64_t hi) {
            for (int64_t y = lo; y < hi; ++y) {
                std::reverse(bmp.Row(int32_t(y)), bmp.Row(int32_t(y)) + W);
                if (alpha) std::reverse(bmp.AlphaRow(int32_t(y)), bmp.AlphaRow(int32_t(y)) + W);
            }
        });
    } else {
        ParallelFor(0, H / 2, [&](int64_t lo, int64_t hi) {
            for (int64_t y = lo; y < hi; ++y) {
                std::swap_ranges(bmp.Scanline(int32_t(y)), bmp.Scanline(int32_t(y)) + bmp.RowBytes(),
                                 bmp.Scanline(int32_t(H - 1 - y)));
                if (alpha)
                    std::swap_ranges(bmp.AlphaRow(int32_t(y)), bmp.AlphaRow(int32_t(y)) + W,
                                     bmp.AlphaRow(int32_t(H - 1 - y)));
            }
        });
    }
}

TRotateCanvas RotateCanvas(int32_t width, int32_t height, double angle) {
    TRotateCanvas cv;
    cv.width = width;
    cv.height = height;
    if (!std::isfinite(angle)) return cv;
    // Thousandths of a degree, modulo a full turn; computed in doubles (exact for
    // integral values) so that any finite angle is defined.
    double scaled = angle * 1000.0;
    if (!std::isfinite(scaled)) scaled = std::fmod(angle, 360.0) * 1000.0;
    double rest = std::fmod(std::trunc(scaled), 360000.0) / 1000.0;
    int turns = 0;
    while (rest > 45.0) {
        ++turns;
        rest -= 90.0;
    }
    while (rest < -45.0) {
        --turns;
        rest += 90.0;
    }
    cv.quarterTurns = ((turns % 4) + 4) % 4;
    cv.rest = rest;
    int64_t W = width, H = height;
    if (cv.quarterTurns & 1) std::swap(W, H);
    cv.width = W;
    cv.height = H;
    cv.w1 = W;
    cv.h1 = H;
    if (rest != 0.0) {
        const double theta = rest * kPi / 180.0;
        const double t = std::fabs(std::tan(theta / 2.0)), s = std::fabs(std::sin(theta));
        const int64_t W1 = Round(double(H) * t + double(W) + 1.0);
        const int64_t o = Round(double(W1 - W) * s);
        const int64_t H1 = Round(double(W1) * s + double(H) + 1.0);
        const int64_t w = Round(double(H1 - H - o) * t);
        const int64_t H2 = Round(double(H1 - 2 * o));
        const int64_t W2 = Round(double(H2) * t + double(W1) + 1.0 - double(2 * w));
        cv.w1 = W1;
        cv.h1 = H1;
        cv.o = o;
        cv.w = w;
        cv.width = W2;
        cv.height = H2;
    }
    return cv;
}

namespace {

// Rotate; with a crop size, the centred crop that ImageResize would make of
// the canvas, computed directly where the interpolating rotation allows it.
// False when the crop is still to be made.
bool RotateInto(TIEBitmap& bmp, double angle, TIEAntialiasMode mode, TRGB background, int64_t cropW = 0,
                int64_t cropH = 0) {
    if (angle == 0.0 || !std::isfinite(angle) || bmp.IsEmpty()) return false;
    const TRotateCanvas cv = RotateCanvas(bmp.Width(), bmp.Height(), angle);
    QuarterTurn(bmp, cv.quarterTurns);
    if (cv.rest == 0.0) return false;
    if (mode == ierFast) {
        ThreeShear(bmp, cv, background);
        return false;
    }
    CanvasWindow win{0, 0, cv.width, cv.height};
    const bool cropped = cropW > 0 && cropH > 0 && cropW <= cv.width && cropH <= cv.height;
    if (cropped) {
        // ImageResize's centring: the odd pixel goes to the right / bottom.
        win = CanvasWindow{-((cropW - cv.width) / 2), -((cropH - cv.height) / 2), cropW, cropH};
    }
    InterpolatingRotate(bmp, cv, mode, background, win);
    return cropped;
}

}  // namespace

void Rotate(TIEBitmap& bmp, double angle, TIEAntialiasMode mode, TRGB background) {
    RotateInto(bmp, angle, mode, background);
}

void RotateCropSize(int32_t width, int32_t height, double angle, double rate, TIECropAlgorithm algorithm,
                    int32_t& outWidth, int32_t& outHeight) {
    const double W = width, H = height;
    outWidth = width;
    outHeight = height;
    if (width <= 0 || height <= 0 || !std::isfinite(angle)) return;
    if (std::fabs(angle) > 720.0) angle = std::fmod(angle, 360.0);
    while (angle > 180.0) angle -= 360.0;
    while (angle < -180.0) angle += 360.0;
    double g = angle * kPi / 180.0;
    if (g > kPi / 2) g -= kPi;
    if (g < -kPi / 2) g += kPi;
    if (algorithm == iecaAngledPhoto) {
        double d = 1.0;
        for (double s : {1.0, -1.0}) {
            const double a = std::atan2(s * H, W), b = a + g;
            const double P = s * H / std::sin(a), Q = s * H / std::sin(b), R = W / std::cos(b);
            const double r = P / Q > P / R ? P / Q : P / R;
            if (r > d) d = r;
        }
        outWidth = int32_t(std::max<int64_t>(1, Trunc(W / d)));
        outHeight = int32_t(std::max<int64_t>(1, Trunc(H / d)));
        return;
    }
    // Skewed document: the largest centred rectangle inside the rotated page,
    // its proportions allowed to differ from the page's by at most `rate`.
    const double c = std::cos(std::fabs(g)), s = std::sin(std::fabs(g));
    double bx = W, by = H;
    if (s > 0.0) {
        double best = 0.0;
        auto consider = [&](double x, double y) {
            if (!(x > 0.0 && y > 0.0)) return;
            if (x * c + y * s > W * (1 + 1e-12) || x * s + y * c > H * (1 + 1e-12)) return;
            if (x * y > best) {
                best = x * y;
                bx = x;
                by = y;
            }
        };
        const double det = c * c - s * s;
        if (det > 1e-12) consider((c * W - s * H) / det, (c * H - s * W) / det);
        consider(W / (2 * c), W / (2 * s));
        consider(H / (2 * s), H / (2 * c));
        if (best == 0.0) bx = by = 0.0;
        const double r = std::isfinite(rate) && rate >= 1.0 ? rate : 1.0;
        const double a0 = W / H;
        if (by > 0.0 && bx / by > a0 * r) bx = by * a0 * r;
        if (bx > 0.0 && bx / by < a0 / r) by = bx / (a0 / r);
        // one pixel more off each side, clear of the blended edge
        bx -= 2.0;
        by -= 2.0;
    }
    outWidth = int32_t(std::clamp<int64_t>(Trunc(bx), 1, width));
    outHeight = int32_t(std::clamp<int64_t>(Trunc(by), 1, height));
}

void RotateAndCrop(TIEBitmap& bmp, double angle, TIEAntialiasMode mode, double rate, TIECropAlgorithm algorithm,
                   TRGB background) {
    if (bmp.IsEmpty() || !std::isfinite(angle)) return;
    const int32_t W = bmp.Width(), H = bmp.Height();
    double a = angle;
    if (std::fabs(a) > 720.0) a = std::fmod(a, 360.0);
    while (a > 180.0) a -= 360.0;
    while (a < -180.0) a += 360.0;
    int32_t cw = W, ch = H;
    RotateCropSize(W, H, a, rate, algorithm, cw, ch);
    if (!RotateInto(bmp, a, mode, background, cw, ch)) ImageResize(bmp, cw, ch, iehCenter, ievCenter, 255, background);
}

void Crop(TIEBitmap& bmp, int64_t x1, int64_t y1, int64_t x2, int64_t y2, TRGB fill) {
    const int64_t W = bmp.Width(), H = bmp.Height();
    if (x2 < x1 || y2 < y1) return;
    if (x1 == 0 && y1 == 0 && x2 == W - 1 && y2 == H - 1) return;
    Recanvas(bmp, x2 - x1 + 1, y2 - y1 + 1, -x1, -y1, fill, 0);
}

void ImageResize(TIEBitmap& bmp, int64_t newWidth, int64_t newHeight, TIEHAlign hAlign, TIEVAlign vAlign,
                 uint8_t fillAlpha, TRGB color) {
    const int64_t W = bmp.Width(), H = bmp.Height();
    if (newWidth <= 0 || newHeight <= 0) return;
    if (newWidth == W && newHeight == H) return;
    // The odd pixel of a centred change goes to the right / bottom.
    const int64_t offX = hAlign == iehLeft ? 0 : hAlign == iehCenter ? (newWidth - W) / 2 : newWidth - W;
    const int64_t offY = vAlign == ievTop ? 0 : vAlign == ievCenter ? (newHeight - H) / 2 : newHeight - H;
    Recanvas(bmp, newWidth, newHeight, offX, offY, color, fillAlpha);
}

void EnlargeBorders(TIEBitmap& bmp, int64_t left, int64_t top, int64_t right, int64_t bottom, uint8_t fillAlpha,
                    TRGB color, TRGB background) {
    left = std::max<int64_t>(0, left);
    top = std::max<int64_t>(0, top);
    right = std::max<int64_t>(0, right);
    bottom = std::max<int64_t>(0, bottom);
    if (left == 0 && top == 0 && right == 0 && bottom == 0) return;
    // Margins beyond any possible bitmap side are refused before adding them up.
    if (left > TIEBitmap::kMaxSide || top > TIEBitmap::kMaxSide || right > TIEBitmap::kMaxSide ||
        bottom > TIEBitmap::kMaxSide)
        throw EIEException("Invalid size");
    const int64_t W = bmp.Width(), H = bmp.Height();
    const int64_t nw = W + left + right, nh = H + top + bottom;
    if (W < 2 || H < 2) {
        ImageResize(bmp, nw, nh, iehLeft, ievTop, fillAlpha, background);
        return;
    }
    Recanvas(bmp, nw, nh, left, top, color, fillAlpha);
}

namespace {

// ---- radial stretch helpers --------------------------------------------------

// A displacement this far from the centre lands outside any bitmap, whichever
// way it points: it stands for every source the formula puts outside (and
// for displacements too large to compute), so no separate flag is needed.
constexpr int32_t kRadialFar = 1 << 28;
static_assert(kRadialFar > TIEBitmap::kMaxSide * 2);

inline int32_t RadialOffset(double v) {
    if (!(std::fabs(v) < 4e9)) return kRadialFar;
    return int32_t(std::clamp<int64_t>(detail::RoundFast(v), -kRadialFar, kRadialFar));
}

// Round(dx * m) and Round(dy * m) for dy = e and every dx = a0..A.
void RadialTableRow(const TRadialCoeffs& k, double norm, int64_t e, int64_t a0, int64_t A, int32_t* ox, int32_t* oy) {
    const double dy = double(e);
    for (int64_t a = a0; a <= A; ++a) {
        const double dx = double(a);
        const double r = std::sqrt(dx * dx + dy * dy) / norm;
        const double m = ((k.a * r + k.b) * r + k.c) * r + k.d;
        ox[a] = RadialOffset(dx * m);
        oy[a] = RadialOffset(dy * m);
    }
}

// Index of the source pixel of every pixel of one output row, or -1 where
// the source lies outside: x = mx + a reads (mx + ox[a], sy), x = mx - a
// reads (mx - ox[a], sy), with sy = my + oy[a] below the centre row and
// my - oy[a] above it.
inline int32_t RadialSource(int32_t sx, int32_t sy, int32_t w, int32_t h) {
    return uint32_t(sx) < uint32_t(w) && uint32_t(sy) < uint32_t(h) ? sy * w + sx : -1;
}

void RadialRowSources(const int32_t* ox, const int32_t* oy, bool above, int32_t w, int32_t h, int32_t mx, int32_t my,
                      int32_t* idx) {
    if (above) {
        for (int32_t a = 0; mx + a < w; ++a) idx[mx + a] = RadialSource(mx + ox[a], my - oy[a], w, h);
        for (int32_t a = 1; a <= mx; ++a) idx[mx - a] = RadialSource(mx - ox[a], my - oy[a], w, h);
    } else {
        for (int32_t a = 0; mx + a < w; ++a) idx[mx + a] = RadialSource(mx + ox[a], my + oy[a], w, h);
        for (int32_t a = 1; a <= mx; ++a) idx[mx - a] = RadialSource(mx - ox[a], my + oy[a], w, h);
    }
}

// Output pixels x0 .. w - 1 of a row from their source indices; black (and
// alpha 0) where there is none.
void RadialGatherRow(const uint8_t* src, const uint8_t* srcA, const int32_t* idx, int32_t x0, int32_t w, uint8_t* d,
                     uint8_t* da) {
    for (int32_t x = x0; x < w; ++x) {
        const int32_t i = idx[x];
        uint8_t* o = d + size_t(x) * 3;
        if (i >= 0) {
            std::memcpy(o, src + size_t(i) * 3, 3);
            if (da) da[x] = srcA[i];
        } else {
            o[0] = o[1] = o[2] = 0;
            if (da) da[x] = 0;
        }
    }
}

#if TAVELO_GEOMETRY_AVX2
// The table with four distances at a time: the same operations in the same
// order on each lane, so the same doubles and the same rounding (the mode's
// half to even, through the same magic-number addition as RoundFast).
__attribute__((target("avx2"))) void RadialTableRowAVX2(const TRadialCoeffs& k, double norm, int64_t e, int64_t A,
                                                        int32_t* ox, int32_t* oy) {
    const __m256d dy = _mm256_set1_pd(double(e)), dy2 = _mm256_mul_pd(dy, dy), nv = _mm256_set1_pd(norm);
    const __m256d ka = _mm256_set1_pd(k.a), kb = _mm256_set1_pd(k.b), kc = _mm256_set1_pd(k.c),
                  kd = _mm256_set1_pd(k.d);
    const __m256d magic = _mm256_set1_pd(6755399441055744.0), limit = _mm256_set1_pd(4e9),
                  sign = _mm256_set1_pd(-0.0), far = _mm256_set1_pd(double(kRadialFar)),
                  nearFar = _mm256_set1_pd(-double(kRadialFar)), steps = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
    // RadialOffset of four values
    const auto offsets = [&](__m256d v) __attribute__((target("avx2"))) {
        const __m256d ok = _mm256_cmp_pd(_mm256_andnot_pd(sign, v), limit, _CMP_LT_OQ);
        __m256d t = _mm256_sub_pd(_mm256_add_pd(v, magic), magic);
        t = _mm256_min_pd(_mm256_max_pd(t, nearFar), far);
        return _mm256_cvtpd_epi32(_mm256_blendv_pd(far, t, ok));
    };
    int64_t a = 0;
    for (; a + 3 <= A; a += 4) {
        const __m256d dx = _mm256_add_pd(_mm256_set1_pd(double(a)), steps);
        const __m256d r = _mm256_div_pd(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), dy2)), nv);
        const __m256d m =
            _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(ka, r), kb), r), kc), r), kd);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ox + a), offsets(_mm256_mul_pd(dx, m)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(oy + a), offsets(_mm256_mul_pd(dy, m)));
    }
    RadialTableRow(k, norm, e, a, A, ox, oy);
}

// Eight pixels at a time: one plain copy when their sources are eight
// neighbours, else one gather of four bytes per source pixel (the fourth is
// dropped), packed to 24 bytes; 32 bytes are stored, the extra ones
// overwritten by the next step. Sources that are the image's last pixel
// cannot be read with four bytes; they are copied after the store.
__attribute__((target("avx2"))) int32_t RadialGatherRowAVX2(const uint8_t* src, size_t srcBytes, const int32_t* idx,
                                                            int32_t w, uint8_t* d) {
    const __m256i none = _mm256_set1_epi32(-1);
    const __m256i safeEnd = _mm256_set1_epi32(int32_t(srcBytes) - 3);  // offsets below it have 4 bytes
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int32_t x = 0;
    for (; x + 11 <= w; x += 8) {
        const __m256i i = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(idx + x));
        uint8_t* o = d + size_t(x) * 3;
        // Mild distortions move whole runs of neighbours together: eight
        // consecutive sources are one plain copy.
        const int32_t i0 = idx[x];
        if (i0 >= 0 && size_t(i0) * 3 + 32 <= srcBytes &&
            _mm256_movemask_epi8(_mm256_cmpeq_epi32(i, _mm256_add_epi32(_mm256_set1_epi32(i0), steps))) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + size_t(i0) * 3)));
            continue;
        }
        const __m256i off = _mm256_add_epi32(i, _mm256_add_epi32(i, i));
        const __m256i in = _mm256_cmpgt_epi32(i, none);
        const __m256i safe = _mm256_and_si256(in, _mm256_cmpgt_epi32(safeEnd, off));
        __m256i v = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(src), off, safe, 1);
        v = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pack), join);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
        if (int late = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(safe, in))))
            for (int l = 0; l < 8; ++l)
                if (late & (1 << l)) std::memcpy(o + l * 3, src + size_t(idx[x + l]) * 3, 3);
    }
    return x;
}
#endif

// The part of the stretched image an operation keeps: x, y, width, height.
struct RadialWindow {
    int64_t x, y, w, h;
};

// RadialStretch computing only the pixels of `win` (inside the bitmap),
// which become the bitmap: the stretch and a canvas reduction in one pass.
void RadialStretchWindow(TIEBitmap& bmp, const TRadialCoeffs& red, const TRadialCoeffs& green,
                         const TRadialCoeffs& blue, const RadialWindow& win) {
    const int64_t W = bmp.Width(), H = bmp.Height();
    const int64_t cx = W / 2, cy = H / 2;
    const double norm = double(std::min(W, H)) / 2.0;
    const bool alpha = bmp.HasAlpha();
    const TRadialCoeffs* co[3] = {&blue, &green, &red};  // memory order
    const bool same = blue.a == green.a && blue.b == green.b && blue.c == green.c && blue.d == green.d &&
                      blue.a == red.a && blue.b == red.b && blue.c == red.c && blue.d == red.d;
    TIEBitmap out;
    Prepare(out, win.w, win.h, alpha);
    // Source index along one axis, or -1 when it falls outside.
    auto source = [](double delta, double m, int64_t centre, int64_t limit) -> int64_t {
        const double v = delta * m;
        if (!(std::fabs(v) < 4e9)) return -1;
        const int64_t s = detail::RoundFast(v) + centre;
        return s >= 0 && s < limit ? s : -1;
    };
    if (same) {
        // One displacement for all channels. Round is odd-symmetric, so rows
        // cy + e and cy - e share one table of the displacements of each |dx|.
        const int64_t A = std::max(cx, W - 1 - cx);
        const int64_t D = std::max(cy - win.y, win.y + win.h - 1 - cy);  // farthest kept row
#if TAVELO_GEOMETRY_AVX2
        const bool avx2 = UseAVX2();
#endif
        const uint8_t* const src = bmp.Scanline(0);
        const uint8_t* const srcA = alpha ? bmp.AlphaRow(0) : nullptr;
        const size_t srcBytes = size_t(W) * size_t(H) * 3;
        const int32_t w = int32_t(W), h = int32_t(H), mx = int32_t(cx), my = int32_t(cy);
        ParallelFor(0, D + 1, [&](int64_t lo, int64_t hi) {
            std::vector<int32_t> ox(static_cast<size_t>(A + 1)), oy(static_cast<size_t>(A + 1)),
                idx(static_cast<size_t>(W));
            const int32_t* const kept = idx.data() + win.x;
            for (int64_t e = lo; e < hi; ++e) {
#if TAVELO_GEOMETRY_AVX2
                if (avx2)
                    RadialTableRowAVX2(blue, norm, e, A, ox.data(), oy.data());
                else
#endif
                    RadialTableRow(blue, norm, e, 0, A, ox.data(), oy.data());
                for (int side = 0; side < 2; ++side) {
                    if (side == 1 && e == 0) break;
                    const int64_t y = (side == 0 ? cy + e : cy - e) - win.y;
                    if (y < 0 || y >= win.h) continue;
                    RadialRowSources(ox.data(), oy.data(), side == 1, w, h, mx, my, idx.data());
                    uint8_t* d = out.Scanline(int32_t(y));
                    const int32_t n = int32_t(win.w);
                    int32_t x0 = 0;
#if TAVELO_GEOMETRY_AVX2
                    if (avx2 && !alpha) x0 = RadialGatherRowAVX2(src, srcBytes, kept, n, d);
#endif
                    RadialGatherRow(src, srcA, kept, x0, n, d, alpha ? out.AlphaRow(int32_t(y)) : nullptr);
                }
            }
        }, 4);
        Replace(bmp, out);
        return;
    }
    ParallelFor(0, win.h, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            uint8_t* d = out.Scanline(int32_t(y));
            uint8_t* da = alpha ? out.AlphaRow(int32_t(y)) : nullptr;
            const double dy = double(y + win.y - cy);
            for (int64_t x = 0; x < win.w; ++x) {
                const double dx = double(x + win.x - cx);
                const double r = std::sqrt(dx * dx + dy * dy) / norm;
                for (int c = 0; c < 3; ++c) {
                    const TRadialCoeffs& k = *co[c];
                    const double m = ((k.a * r + k.b) * r + k.c) * r + k.d;
                    const int64_t sx = source(dx, m, cx, W), sy = source(dy, m, cy, H);
                    const bool inside = sx >= 0 && sy >= 0;
                    d[x * 3 + c] = inside ? bmp.Scanline(int32_t(sy))[sx * 3 + c] : 0;
                    if (c == 0 && da) da[x] = inside ? bmp.AlphaRow(int32_t(sy))[sx] : 0;
                }
            }
        }
    });
    Replace(bmp, out);
}

}  // namespace

void RadialStretch(TIEBitmap& bmp, const TRadialCoeffs& red, const TRadialCoeffs& green, const TRadialCoeffs& blue) {
    if (bmp.IsEmpty()) return;
    RadialStretchWindow(bmp, red, green, blue, RadialWindow{0, 0, bmp.Width(), bmp.Height()});
}

void LensDistortion(TIEBitmap& bmp, int32_t intensity, int32_t scale) {
    if (bmp.IsEmpty()) return;
    // The stretch keeps the size, so the reduced size is known before it.
    const int64_t W = bmp.Width(), H = bmp.Height();
    const int64_t keep = 100 - int64_t(scale);
    const int64_t nw = W * keep / 100, nh = H * keep / 100;
    if (intensity != 0) {  // with a = 0 every pixel maps onto itself
        const double a = intensity / 1000.0;
        const TRadialCoeffs k{a, 0.0, 0.0, 1.0 - a};
        if (nw > 0 && nh > 0 && nw <= W && nh <= H) {
            // A reduction (or none) keeps a centred window of the stretched
            // image, as ImageResize places it: only that window is computed.
            RadialStretchWindow(bmp, k, k, k, RadialWindow{(W - nw) / 2, (H - nh) / 2, nw, nh});
            return;
        }
        RadialStretch(bmp, k, k, k);
    }
    ImageResize(bmp, nw, nh, iehCenter, ievCenter, 255, TRGB{0, 0, 0});
}

}  // namespace tavelo
