/*
 * Scales a bitmap's 24-bit pixels, and its alpha plane with the same tables, to a new size.
 * Resample first resolves the requested size with ResampleSize and then picks a method by filter.
 * Point and nearest filters copy pixels by per-axis index tables. Kernel and area filters build
 * fixed-point tap tables per axis and run a horizontal pass, then a vertical pass, through
 * Separable. Projection filters take the per-footprint minimum or maximum, also one axis at a
 * time, and fast linear blends four neighbours with 8-bit weights. Every pass writes into a bitmap
 * from detail::AcquireBitmap, moves the result into the target with SwapPixels and hands the old
 * buffer to detail::RecycleBitmap.
 */
#include "core/processing/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/base/EIEException.h"
#include "core/base/ParallelFor.h"
#include "core/base/Rounding.h"
#include "core/processing/GeometryCommon.h"

namespace tavelo {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Tap weights are fixed point with 14 fractional bits, so kOne (16384) stands for a weight of 1.0.
constexpr int kShift = 14;
constexpr int32_t kOne = 1 << kShift;

// ---- kernels --------------------------------------------------------------

double Triangle(double x) {
    // Tent kernel with support 1: two source pixels contribute when the kernel is not widened.
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}
// Cubic 2x^3 - 3x^2 + 1 on |x| < 1. It is 1 at 0, 0 at 1 and never negative.
double Hermite(double x) {
    x = std::fabs(x);
    return x < 1.0 ? (2.0 * x - 3.0) * x * x + 1.0 : 0.0;
}
// Quadratic B-spline with support 1.5. Both pieces give 0.5 at |x| = 0.5, so the curve is
// continuous.
double Bell(double x) {
    x = std::fabs(x);
    if (x < 0.5) return 0.75 - x * x;
    if (x < 1.5) {
        const double t = x - 1.5;
        return 0.5 * t * t;
    }
    return 0.0;
}
// Cubic B-spline with support 2. It is 2/3 at 0 and never negative, so it smooths even when
// enlarging.
double BSpline(double x) {
    x = std::fabs(x);
    if (x < 1.0) return (0.5 * x - 1.0) * x * x + 2.0 / 3.0;
    if (x < 2.0) {
        const double t = 2.0 - x;
        return t * t * t / 6.0;
    }
    return 0.0;
}
double Sinc(double x) {
    // sin(pi x) / (pi x), with the removable point at 0 set to 1 to avoid 0 / 0.
    if (x == 0.0) return 1.0;
    x *= kPi;
    return std::sin(x) / x;
}
// Sinc windowed by a three-times-wider sinc and cut to zero at |x| >= 3. Its negative lobes can
// push sums below 0 or above 255, which FromFixed clamps.
double Lanczos3(double x) { return std::fabs(x) < 3.0 ? Sinc(x) * Sinc(x / 3.0) : 0.0; }
double Mitchell(double x) {
    // With B = C = 1/3, the value at 0 is (6 - 2/3) / 6, about 0.889, not 1. Normalise rescales
    // the taps, so the result is still a weighted mean.
    constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
    x = std::fabs(x);
    if (x < 1.0)
        return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6.0;
    if (x < 2.0)
        return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6.0;
    return 0.0;
}
double CatmullRom(double x) {
    x = std::fabs(x);
    // Catmull-Rom: 1 at 0 and 0 at every other integer, so at scale 1 it reproduces the source
    // exactly.
    if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
    if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return 0.0;
}

// Taps of every output position along one axis, weights in 1/16384 summing to 16384.
struct Taps {
    std::vector<int32_t> start, count;
    std::vector<int32_t> weight;  // count[i] entries from i * stride
    int32_t stride = 0;
};

void Normalise(std::vector<double>& w, int32_t* out) {
    // Weights are scaled to sum to 1 and rounded to 1/16384. The rounding error then goes onto the
    // largest-magnitude weight, so the integers sum to exactly kOne. Example: three weights 1/3
    // round to 5461 each (16383), and the first gets +1. The caller must keep the double sum
    // non-zero.
    double sum = 0.0;
    for (double v : w) sum += v;
    int32_t isum = 0;
    size_t big = 0;
    for (size_t k = 0; k < w.size(); ++k) {
        out[k] = int32_t(Round(w[k] / sum * kOne));
        isum += out[k];
        if (std::fabs(w[k]) > std::fabs(w[big])) big = k;
    }
    out[big] += kOne - isum;  // flat areas stay exactly flat
}

Taps KernelTaps(int64_t srcLen, int64_t dstLen, double (*kernel)(double), double support, bool widen) {
    // When widening and shrinking, the kernel is stretched by 1 / scale so that it averages over
    // the whole footprint. Example: 1000 to 250 gives scale 0.25 and fscale 4, so Triangle's
    // support 1 becomes 4 and stride becomes 10.
    const double scale = double(dstLen) / double(srcLen);
    const double fscale = (widen && scale < 1.0) ? 1.0 / scale : 1.0;
    const double sup = support * fscale;
    Taps t;
    t.stride = int32_t(std::ceil(sup) * 2 + 2);
    t.start.resize(size_t(dstLen));
    t.count.resize(size_t(dstLen));
    t.weight.assign(size_t(dstLen) * size_t(t.stride), 0);
    std::vector<double> w;
    for (int64_t i = 0; i < dstLen; ++i) {
        // Centre of output pixel i in source coordinates, with source pixel j centred at j + 0.5.
        // Example: scale 0.25 and i = 0 give centre 2.0.
        const double centre = (double(i) + 0.5) / scale;
        // The range covers the source pixels whose centre lies within sup of the output centre.
        // Example: centre 2.0 and sup 4 give lo = -2 and hi = 6, and pixel 5 (centre 5.5, distance
        // 3.5) is the last one inside.
        int64_t lo = int64_t(std::floor(centre - sup + 0.5)), hi = int64_t(std::floor(centre + sup + 0.5));
        // Taps outside the image are dropped rather than repeated. Normalise then reweights the
        // rest, so border pixels are not darkened.
        lo = std::max<int64_t>(lo, 0);
        hi = std::min<int64_t>(hi, srcLen);
        // Keeps the weight row within its stride slots, since each row only has stride entries.
        if (hi - lo > t.stride) hi = lo + t.stride;
        w.clear();
        double sum = 0.0;
        for (int64_t j = lo; j < hi; ++j) {
            // The distance is divided by fscale, so a widened kernel is evaluated in output-pixel
            // units.
            const double v = kernel((double(j) + 0.5 - centre) / fscale);
            w.push_back(v);
            sum += v;
        }
        // Falls back to a single tap on the source pixel under the centre. This keeps Normalise
        // away from a zero sum.
        if (w.empty() || sum == 0.0) {  // nothing under the kernel: nearest pixel
            lo = std::clamp<int64_t>(int64_t(std::floor(centre)), 0, srcLen - 1);
            hi = lo + 1;
            w.assign(1, 1.0);
        }
        t.start[size_t(i)] = int32_t(lo);
        t.count[size_t(i)] = int32_t(hi - lo);
        Normalise(w, &t.weight[size_t(i) * size_t(t.stride)]);
    }
    return t;
}

// Area averaging: weight = overlap of each source pixel with the output pixel's footprint.
Taps AreaTaps(int64_t srcLen, int64_t dstLen) {
    const double step = double(srcLen) / double(dstLen);
    Taps t;
    // ceil(step) + 2 leaves room for the partly covered pixels at both ends of a footprint.
    t.stride = int32_t(std::ceil(step)) + 2;
    t.start.resize(size_t(dstLen));
    t.count.resize(size_t(dstLen));
    t.weight.assign(size_t(dstLen) * size_t(t.stride), 0);
    std::vector<double> w;
    for (int64_t i = 0; i < dstLen; ++i) {
        const double a = double(i) * step, b = double(i + 1) * step;
        int64_t lo = std::clamp<int64_t>(int64_t(std::floor(a)), 0, srcLen - 1);
        // hi is at least lo + 1, so every output pixel reads at least one source pixel.
        int64_t hi = std::clamp<int64_t>(int64_t(std::ceil(b)), lo + 1, srcLen);
        if (hi - lo > t.stride) hi = lo + t.stride;
        w.clear();
        for (int64_t j = lo; j < hi; ++j) {
            const double ov = std::min(b, double(j + 1)) - std::max(a, double(j));
            w.push_back(std::max(0.0, ov));
        }
        double sum = 0.0;
        for (double v : w) sum += v;
        // A zero total would make Normalise divide by zero, so the taps then weigh equally.
        if (sum <= 0.0) w.assign(size_t(hi - lo), 1.0);
        t.start[size_t(i)] = int32_t(lo);
        t.count[size_t(i)] = int32_t(hi - lo);
        Normalise(w, &t.weight[size_t(i) * size_t(t.stride)]);
    }
    return t;
}

inline uint8_t FromFixed(int32_t acc) {
    // Adds one half before the shift to round. The clamp is needed because kernels with negative
    // lobes can leave 0..255.
    const int32_t v = (acc + (kOne >> 1)) >> kShift;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One plane (C interleaved bytes per pixel) through horizontal taps.
template <int C>
void ConvolveRows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int64_t rows, int64_t dstW,
                  const Taps& t) {
    // Rows are independent, so bands of rows run in parallel. Each output value is the weighted
    // sum of count taps starting at start, one sum per interleaved channel.
    ParallelFor(0, rows, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const uint8_t* s = src + size_t(y) * srcStride;
            uint8_t* d = dst + size_t(y) * dstStride;
            for (int64_t x = 0; x < dstW; ++x) {
                const int32_t* w = &t.weight[size_t(x) * size_t(t.stride)];
                const uint8_t* p = s + size_t(t.start[size_t(x)]) * C;
                int32_t acc[C] = {};
                for (int32_t k = 0, n = t.count[size_t(x)]; k < n; ++k, p += C)
                    for (int c = 0; c < C; ++c) acc[c] += w[k] * p[c];
                for (int c = 0; c < C; ++c) d[x * C + c] = FromFixed(acc[c]);
            }
        }
    });
}

// One plane through vertical taps; `rowBytes` bytes per row in both.
void ConvolveColumns(const uint8_t* src, size_t stride, uint8_t* dst, size_t rowBytes, int64_t dstH, const Taps& t) {
    // Each band keeps one int32 accumulator per byte of the row. Output row y is the weighted sum
    // of count whole source rows starting at start[y]. Destination rows are taken as exactly
    // rowBytes apart.
    ParallelFor(0, dstH, [&](int64_t lo, int64_t hi) {
        std::vector<int32_t> acc(rowBytes);
        for (int64_t y = lo; y < hi; ++y) {
            std::fill(acc.begin(), acc.end(), 0);
            const int32_t* w = &t.weight[size_t(y) * size_t(t.stride)];
            for (int32_t k = 0, n = t.count[size_t(y)]; k < n; ++k) {
                const uint8_t* s = src + size_t(t.start[size_t(y)] + k) * stride;
                const int32_t wk = w[k];
                for (size_t i = 0; i < rowBytes; ++i) acc[i] += wk * s[i];
            }
            uint8_t* d = dst + size_t(y) * rowBytes;
            for (size_t i = 0; i < rowBytes; ++i) d[i] = FromFixed(acc[i]);
        }
    }, 4);
}

// Separable resample of the whole bitmap with tap tables per axis (null = axis unchanged).
void Separable(TIEBitmap& bmp, int32_t nw, int32_t nh, const std::function<Taps(int64_t, int64_t)>& taps) {
    // The horizontal pass runs first at the original height and the vertical pass on the already
    // resized rows. When shrinking, the second pass therefore reads fewer pixels. A pass is
    // skipped when its side does not change.
    const int32_t W = bmp.Width(), H = bmp.Height();
    const bool alpha = bmp.HasAlpha();
    if (nw != W) {
        const Taps t = taps(W, nw);
        TIEBitmap out;
        detail::AcquireBitmap(out, nw, H);
        ConvolveRows<3>(bmp.Bits(), bmp.RowBytes(), out.Bits(), out.RowBytes(), H, nw, t);
        if (alpha) {
            out.EnsureAlpha();
            // The alpha plane is addressed as rows of exactly width bytes, W in the source and nw
            // in the result.
            ConvolveRows<1>(bmp.AlphaRow(0), size_t(W), out.AlphaRow(0), size_t(nw), H, nw, t);
        }
        // After the swap, bmp holds the new pixels and out holds the old buffer, which goes back
        // for reuse.
        bmp.SwapPixels(out);
        detail::RecycleBitmap(out);
    }
    if (nh != H) {
        // The vertical taps map H to nh. bmp is already nw wide here, so the column pass covers
        // the new width.
        const Taps t = taps(H, nh);
        TIEBitmap out;
        detail::AcquireBitmap(out, nw, nh);
        ConvolveColumns(bmp.Bits(), bmp.RowBytes(), out.Bits(), out.RowBytes(), nh, t);
        if (alpha) {
            out.EnsureAlpha();
            ConvolveColumns(bmp.AlphaRow(0), size_t(nw), out.AlphaRow(0), size_t(nw), nh, t);
        }
        bmp.SwapPixels(out);
        detail::RecycleBitmap(out);
    }
}

// Direct gather with a source index per output column and row.
void Gather(TIEBitmap& bmp, int32_t nw, int32_t nh, const std::vector<int32_t>& xs, const std::vector<int32_t>& ys) {
    // Each output pixel, and its alpha, is a plain copy of source pixel (xs[x], ys[y]) with no
    // blending. Every index must lie inside the source.
    const bool alpha = bmp.HasAlpha();
    TIEBitmap out;
        detail::AcquireBitmap(out, nw, nh);
    if (alpha) out.EnsureAlpha();
    ParallelFor(0, nh, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const TRGB* s = bmp.Row(ys[size_t(y)]);
            TRGB* d = out.Row(int32_t(y));
            for (int32_t x = 0; x < nw; ++x) d[x] = s[xs[size_t(x)]];
            if (alpha) {
                const uint8_t* sa = bmp.AlphaRow(ys[size_t(y)]);
                uint8_t* da = out.AlphaRow(int32_t(y));
                for (int32_t x = 0; x < nw; ++x) da[x] = sa[xs[size_t(x)]];
            }
        }
    });
    bmp.SwapPixels(out);
        detail::RecycleBitmap(out);
}

std::vector<int32_t> PointIndex(int64_t srcLen, int64_t dstLen) {
    std::vector<int32_t> v(static_cast<size_t>(dstLen));
    // floor(i * src / dst), the source pixel under the output pixel's left edge. Example: 3 to 2
    // gives 0 and 1. It is always below srcLen because i < dstLen.
    for (int64_t i = 0; i < dstLen; ++i) v[size_t(i)] = int32_t(i * srcLen / dstLen);
    return v;
}

std::vector<int32_t> NearestIndex(int64_t srcLen, int64_t dstLen) {
    std::vector<int32_t> v(static_cast<size_t>(dstLen));
    // floor((i + 0.5) * src / dst), the source pixel under the output pixel's centre. Example: 3
    // to 2 gives 0 and 2, where PointIndex gives 0 and 1.
    for (int64_t i = 0; i < dstLen; ++i) v[size_t(i)] = int32_t(std::min(srcLen - 1, (2 * i + 1) * srcLen / (2 * dstLen)));
    return v;
}

// Two-tap linear interpolation with 8-bit weights: the viewer's fast filter.
// out := bmp scaled to nw x nh; bmp is only read.
void FastLinearInto(const TIEBitmap& bmp, TIEBitmap& out, int32_t nw, int32_t nh) {
    // Source position s = (i + 0.5) * scale - 0.5 is split into a pixel k and a fraction in 1/256
    // steps. The four products of weights always sum to 65536, so adding 32768 and shifting by 16
    // rounds, and the result stays within 0..255 without a clamp. Example: 2 to 4 gives fractions
    // 0, 64, 192 and, at the clamped end, 0.
    const int32_t W = bmp.Width(), H = bmp.Height();
    const bool alpha = bmp.HasAlpha();
    auto axis = [](int64_t srcLen, int64_t dstLen, std::vector<int32_t>& i0, std::vector<int32_t>& f) {
        i0.resize(size_t(dstLen));
        f.resize(size_t(dstLen));
        const double scale = double(srcLen) / double(dstLen);
        for (int64_t i = 0; i < dstLen; ++i) {
            double s = (double(i) + 0.5) * scale - 0.5;
            s = std::clamp(s, 0.0, double(srcLen - 1));
            int64_t k = int64_t(s);
            int32_t w = int32_t((s - double(k)) * 256.0);
            // At the last source pixel there is no k + 1, so the weight becomes 0.
            if (k >= srcLen - 1) {
                k = srcLen - 1;
                w = 0;
            }
            i0[size_t(i)] = int32_t(k);
            f[size_t(i)] = w;
        }
    };
    std::vector<int32_t> x0, fx, y0, fy;
    axis(W, nw, x0, fx);
    axis(H, nh, y0, fy);
    // out is (re)allocated at nw x nh, so whatever out held before is replaced.
    detail::AcquireBitmap(out, nw, nh);
    if (alpha) out.EnsureAlpha();
    ParallelFor(0, nh, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const int32_t sy = y0[size_t(y)], wy = fy[size_t(y)];
            // With a zero fraction the second row is the first row again, so the last row never
            // reads below the image. The same holds for columns below.
            const int32_t sy1 = wy ? sy + 1 : sy;
            const uint8_t* r0 = bmp.Scanline(sy);
            const uint8_t* r1 = bmp.Scanline(sy1);
            uint8_t* d = out.Scanline(int32_t(y));
            for (int32_t x = 0; x < nw; ++x) {
                const int32_t sx = x0[size_t(x)], wx = fx[size_t(x)];
                const int32_t sx1 = wx ? sx + 1 : sx;
                const int32_t w00 = (256 - wx) * (256 - wy), w01 = wx * (256 - wy), w10 = (256 - wx) * wy, w11 = wx * wy;
                for (int c = 0; c < 3; ++c)
                    d[x * 3 + c] = uint8_t((w00 * r0[sx * 3 + c] + w01 * r0[sx1 * 3 + c] + w10 * r1[sx * 3 + c] +
                                            w11 * r1[sx1 * 3 + c] + 32768) >> 16);
            }
            if (alpha) {
                const uint8_t* a0 = bmp.AlphaRow(sy);
                const uint8_t* a1 = bmp.AlphaRow(sy1);
                uint8_t* da = out.AlphaRow(int32_t(y));
                for (int32_t x = 0; x < nw; ++x) {
                    const int32_t sx = x0[size_t(x)], wx = fx[size_t(x)];
                    const int32_t sx1 = wx ? sx + 1 : sx;
                    da[x] = uint8_t(((256 - wx) * (256 - wy) * a0[sx] + wx * (256 - wy) * a0[sx1] +
                                     (256 - wx) * wy * a1[sx] + wx * wy * a1[sx1] + 32768) >> 16);
                }
            }
        }
    });
}

void FastLinear(TIEBitmap& bmp, int32_t nw, int32_t nh) {
    // FastLinearInto reads bmp and fills out, then the swap moves the result into bmp.
    TIEBitmap out;
    FastLinearInto(bmp, out, nw, nh);
    bmp.SwapPixels(out);
    detail::RecycleBitmap(out);
}

// One axis of the footprint projection over one plane of C interleaved bytes a pixel:
// every output element is `pick` over the source elements in [lo, hi) along that axis.
template <bool Horizontal, int C, class Pick>
void ProjectPlane(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, int64_t rows, int64_t cols,
                  const std::vector<int32_t>& lo, const std::vector<int32_t>& hi, Pick pick) {
    // Horizontal: each output channel is pick folded over source columns lo..hi-1 of the same row.
    // Vertical: the first source row is copied and the others are folded in byte by byte. Source
    // and destination rows must then have the same cols * C bytes.
    ParallelFor(0, rows, [&](int64_t l, int64_t h) {
        for (int64_t y = l; y < h; ++y) {
            uint8_t* d = dst + size_t(y) * dstStride;
            if constexpr (Horizontal) {
                const uint8_t* s = src + size_t(y) * srcStride;
                for (int64_t x = 0; x < cols; ++x)
                    for (int c = 0; c < C; ++c) {
                        uint8_t v = s[lo[size_t(x)] * C + c];
                        for (int32_t j = lo[size_t(x)] + 1; j < hi[size_t(x)]; ++j) v = pick(v, s[j * C + c]);
                        d[x * C + c] = v;
                    }
            } else {
                const size_t n = size_t(cols) * C;
                std::memcpy(d, src + size_t(lo[size_t(y)]) * srcStride, n);
                for (int32_t j = lo[size_t(y)] + 1; j < hi[size_t(y)]; ++j) {
                    const uint8_t* s = src + size_t(j) * srcStride;
                    for (size_t i = 0; i < n; ++i) d[i] = pick(d[i], s[i]);
                }
            }
        }
    });
}

// One axis of the projection for the whole bitmap, to nw x nh (the other axis unchanged).
// Alpha always keeps the most opaque value, whichever way the colour goes.
template <bool Horizontal>
void ProjectPass(TIEBitmap& bmp, int32_t nw, int32_t nh, bool darkest) {
    const int32_t W = bmp.Width(), H = bmp.Height();
    const int64_t srcLen = Horizontal ? W : H, dstLen = Horizontal ? nw : nh;
    std::vector<int32_t> lo(static_cast<size_t>(dstLen)), hi(static_cast<size_t>(dstLen));
    for (int64_t i = 0; i < dstLen; ++i) {
        // lo = floor(i * src / dst) and hi = ceil((i + 1) * src / dst). With a non-integer ratio,
        // neighbours share a border pixel. Example: 5 to 2 gives [0, 3) and [2, 5), and when
        // enlarging 2 to 5 output 2 covers [0, 2).
        int64_t a = i * srcLen / dstLen;
        int64_t b = ((i + 1) * srcLen + dstLen - 1) / dstLen;
        // The clamps keep every footprint at least one pixel wide and inside the image.
        a = std::min(a, srcLen - 1);
        b = std::clamp<int64_t>(b, a + 1, srcLen);
        lo[size_t(i)] = int32_t(a);
        hi[size_t(i)] = int32_t(b);
    }
    auto lighter = [](uint8_t a, uint8_t b) { return std::max(a, b); };
    auto darker = [](uint8_t a, uint8_t b) { return std::min(a, b); };
    TIEBitmap out;
    detail::AcquireBitmap(out, nw, nh);
    if (darkest)
        ProjectPlane<Horizontal, 3>(bmp.Bits(), bmp.RowBytes(), out.Bits(), out.RowBytes(), nh, nw, lo, hi, darker);
    else
        ProjectPlane<Horizontal, 3>(bmp.Bits(), bmp.RowBytes(), out.Bits(), out.RowBytes(), nh, nw, lo, hi, lighter);
    if (bmp.HasAlpha()) {
        out.EnsureAlpha();
        // Alpha uses lighter in both modes, so a footprint with any opaque pixel stays opaque.
        ProjectPlane<Horizontal, 1>(bmp.AlphaRow(0), size_t(W), out.AlphaRow(0), size_t(nw), nh, nw, lo, hi, lighter);
    }
    bmp.SwapPixels(out);
    detail::RecycleBitmap(out);
}

// Footprint projection: darkest (BW) or lightest (WB) value of every channel
// over the source pixels an output pixel covers; separable.
void Project(TIEBitmap& bmp, int32_t nw, int32_t nh, bool darkest) {
    // Minimum and maximum are separable, so two passes give the extreme over the full rectangle of
    // footprints. The vertical pass runs at the new width.
    if (nw != bmp.Width()) ProjectPass<true>(bmp, nw, bmp.Height(), darkest);
    if (nh != bmp.Height()) ProjectPass<false>(bmp, nw, nh, darkest);
}

}  // namespace

void ResampleSize(int32_t width, int32_t height, int64_t newWidth, int64_t newHeight, bool keepAspect,
                  int32_t& outWidth, int32_t& outHeight) {
    // Traced example for 800 x 600: newWidth -1 and newHeight 300 give 400 x 300, and newWidth 400
    // and newHeight -1 also give 400 x 300. A non-positive source size returns the source size
    // unchanged.
    const int64_t W = width, H = height;
    outWidth = width;
    outHeight = height;
    if (W <= 0 || H <= 0) return;
    int64_t nw;
    if (newWidth == -1) {
        // newHeight is used as requested; a side beyond any bitmap is refused below.
        const int64_t nh = std::clamp<int64_t>(newHeight, -int64_t(TIEBitmap::kMaxSide) * 2, int64_t(TIEBitmap::kMaxSide) * 2);
        nw = W * nh / H;
    } else if (newWidth == 0) {
        nw = W;
    } else {
        nw = newWidth < 0 ? -newWidth : newWidth;
    }
    nw = std::max<int64_t>(1, nw);
    int64_t nh;
    if (newHeight == -1) {
        // The width is limited in the same way before multiplying, so H * nw cannot overflow.
        nh = H * std::min<int64_t>(nw, int64_t(TIEBitmap::kMaxSide) * 2) / W;
    } else if (newHeight == 0) {
        nh = H;
    } else {
        nh = newHeight < 0 ? -newHeight : newHeight;
    }
    nh = std::max<int64_t>(1, nh);
    // The tighter side sets a single factor for both sides. Example: 800 x 600 into 400 x 400
    // gives 800/400 = 2 > 600/400 = 1.5, so x = 0.5 and the result is 400 x 300.
    if (keepAspect && newWidth > 0 && newHeight > 0) {
        const double x = double(W) / double(newWidth) > double(H) / double(newHeight) ? double(newWidth) / double(W)
                                                                                      : double(newHeight) / double(H);
        const double fw = double(W) * x, fh = double(H) * x;
        // Keeps Round's conversion within int64 range; the canvas check below then decides the
        // size before it is narrowed to int32.
        if (!(fw < 4e18 && fh < 4e18)) throw EIEException("Invalid size");
        nw = std::max<int64_t>(1, Round(fw));
        nh = std::max<int64_t>(1, Round(fh));
    }
    detail::CheckCanvasSize(nw, nh);
    outWidth = int32_t(nw);
    outHeight = int32_t(nh);
}

void ResampleFastLinear(const TIEBitmap& source, TIEBitmap& out, int32_t width, int32_t height) {
    // An empty source or a non-positive size leaves out allocated as 0 x 0.
    if (source.IsEmpty() || width <= 0 || height <= 0) {
        out.Allocate(0, 0);
        return;
    }
    FastLinearInto(source, out, width, height);
}

void Resample(TIEBitmap& bmp, int64_t newWidth, int64_t newHeight, TResampleFilter filter, bool keepAspect) {
    if (bmp.IsEmpty()) return;
    int32_t nw, nh;
    ResampleSize(bmp.Width(), bmp.Height(), newWidth, newHeight, keepAspect, nw, nh);
    const int32_t W = bmp.Width(), H = bmp.Height();
    // An unchanged size returns before any buffer is touched.
    if (nw == W && nh == H) return;
    // Copies the kernel pointer and parameters into a taps generator that Separable calls once per
    // changed axis.
    auto kernel = [&](double (*k)(double), double support, bool widen) {
        Separable(bmp, nw, nh, [=](int64_t s, int64_t d) { return KernelTaps(s, d, k, support, widen); });
    };
    switch (filter) {
        case rfNone: Gather(bmp, nw, nh, PointIndex(W, nw), PointIndex(H, nh)); break;
        case rfNearest:
        case rfWICNearestNeighbor: Gather(bmp, nw, nh, NearestIndex(W, nw), NearestIndex(H, nh)); break;
        case rfTriangle:
        case rfLinear: kernel(Triangle, 1.0, true); break;
        case rfHermite: kernel(Hermite, 1.0, true); break;
        case rfBell: kernel(Bell, 1.5, true); break;
        case rfBSpline: kernel(BSpline, 2.0, true); break;
        case rfLanczos3: kernel(Lanczos3, 3.0, true); break;
        case rfMitchell: kernel(Mitchell, 2.0, true); break;
        // Unwidened kernels keep two taps (four for Catmull-Rom) even when shrinking, so source
        // pixels between taps do not contribute.
        case rfBilinear:
        case rfWICLinear: kernel(Triangle, 1.0, false); break;
        case rfBicubic:
        case rfWICCubic: kernel(CatmullRom, 2.0, false); break;
        case rfWICCubicHQ: kernel(CatmullRom, 2.0, true); break;
        case rfWICFant: Separable(bmp, nw, nh, [](int64_t s, int64_t d) { return AreaTaps(s, d); }); break;
        case rfProjectBW: Project(bmp, nw, nh, true); break;
        case rfProjectWB: Project(bmp, nw, nh, false); break;
        case rfFastLinear:
        default: FastLinear(bmp, nw, nh); break;
    }
}

}  // namespace tavelo
