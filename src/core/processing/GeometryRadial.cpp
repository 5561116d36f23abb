// The radial stretch and the lens distortion built on it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/ParallelFor.h"
#include "core/processing/Geometry.h"
#include "core/processing/GeometryInternal.h"

namespace tavelo {

using detail::Prepare;
using detail::Replace;
#if TAVELO_GEOMETRY_AVX2
using detail::UseAVX2;
#endif

namespace {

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
