// The interpolating rotation (same canvas as the three shears, any
// antialias mode) and the public rotations built on the parts.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/ParallelFor.h"
#include "core/base/Rounding.h"
#include "core/processing/Geometry.h"
#include "core/processing/GeometryInternal.h"

namespace tavelo {

using detail::CheckCanvasSize;
using detail::kPi;
using detail::Prepare;
using detail::QuarterTurn;
using detail::Replace;
using detail::ThreeShear;
#if TAVELO_GEOMETRY_AVX2
using detail::UseAVX2;
#endif

namespace {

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

// Output pixels X0 .. X0 + n - 1 of canvas row Y, bicubic, no alpha. The
// walk starts at walkX <= X0, so a narrower window gives the same bytes.
void RotateRowBicubic(const RotateSource& g, int64_t Y, int64_t walkX, int64_t X0, int64_t n, uint8_t* d) {
    const CubicTable& table = CubicWeightTable();
    const uint8_t* const base = g.bmp->Scanline(0);
    const size_t stride = size_t(g.W) * 3;
    const RowWalk w(g, Y, walkX);
    int64_t px = w.px + (X0 - walkX) * w.dx, py = w.py + (X0 - walkX) * w.dy;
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

__attribute__((target("avx2"))) void RotateRowBicubicAVX2(const RotateSource& g, int64_t Y, int64_t walkX,
                                                          int64_t X0, int64_t n, uint8_t* d) {
    const CubicTable& table = CubicWeightTable();
    const uint8_t* const base = g.bmp->Scanline(0);
    const int64_t W = g.W, H = g.H;
    const size_t stride = size_t(W) * 3;
    // The vector copy reads 16 bytes per tap row: a pixel whose last read
    // would leave the store (the last rows' last pixels) is summed from a
    // copy of its taps.
    const int64_t lastOffset = int64_t(stride) * (H - 3) - 16;
    const RowWalk w(g, Y, walkX);
    const int64_t dx = w.dx, dy = w.dy;
    // A slanted walk enters a new source row every 1 / sin(angle) pixels, too
    // briefly for the hardware prefetcher: the top and bottom tap rows of the
    // pixel 96 further on are asked for early (prefetches never fault).
    const int64_t aheadX = 96 * dx, aheadY = 96 * dy;
    const __m128i order = _mm_setr_epi8(0, 3, 1, 4, 6, 9, 7, 10, 2, 5, 8, 11, -1, -1, -1, -1);
    const __m128i roundSum = _mm_set1_epi32(1 << (kSumShift - 1));
    // integer steps: starting later on the walk is exact
    int64_t px = w.px + (X0 - walkX) * dx, py = w.py + (X0 - walkX) * dy, i = 0;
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

// The part of a rotated canvas an operation keeps: x, y, width, height;
// walkX is where the fixed-point row walks start (at or left of x), so that
// a window cut from another one keeps its bytes.
struct CanvasWindow {
    int64_t x = 0, y = 0, w = 0, h = 0;
    int64_t walkX = 0;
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
                RotateRowBicubicAVX2(g, Y, win.walkX, win.x, win.w, d);
                continue;
            }
#endif
            if (fixedBicubic) {
                RotateRowBicubic(g, Y, win.walkX, win.x, win.w, d);
                continue;
            }
            RotateRowGeneral(g, Y, win.x, win.w, d, alpha ? out.AlphaRow(int32_t(y)) : nullptr);
        }
    });
    Replace(bmp, out);
}

}  // namespace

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
// the canvas, computed directly where the interpolating rotation allows it,
// and within that the inset margins when they fit (`insetDone` says so).
// False when the crop is still to be made.
bool RotateInto(TIEBitmap& bmp, double angle, TIEAntialiasMode mode, TRGB background, int64_t cropW = 0,
                int64_t cropH = 0, const TCropInset* inset = nullptr, bool* insetDone = nullptr) {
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
        win.walkX = win.x;
        if (inset && inset->left >= 0 && inset->top >= 0 && inset->right >= 0 && inset->bottom >= 0 &&
            inset->left + inset->right < cropW && inset->top + inset->bottom < cropH) {
            win.x += inset->left;
            win.y += inset->top;
            win.w -= inset->left + inset->right;
            win.h -= inset->top + inset->bottom;
            if (insetDone) *insetDone = true;
        }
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
    RotateAndCropInset(bmp, angle, mode, rate, algorithm, background, TCropInset{});
}

bool RotateAndCropInset(TIEBitmap& bmp, double angle, TIEAntialiasMode mode, double rate, TIECropAlgorithm algorithm,
                        TRGB background, const TCropInset& inset) {
    if (bmp.IsEmpty() || !std::isfinite(angle)) return false;
    const int32_t W = bmp.Width(), H = bmp.Height();
    double a = angle;
    if (std::fabs(a) > 720.0) a = std::fmod(a, 360.0);
    while (a > 180.0) a -= 360.0;
    while (a < -180.0) a += 360.0;
    int32_t cw = W, ch = H;
    RotateCropSize(W, H, a, rate, algorithm, cw, ch);
    bool insetDone = false;
    if (!RotateInto(bmp, a, mode, background, cw, ch, &inset, &insetDone))
        ImageResize(bmp, cw, ch, iehCenter, ievCenter, 255, background);
    return insetDone;
}

}  // namespace tavelo
