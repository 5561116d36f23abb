/*
 * Whole-image filters on 24-bit BGR bitmaps: 3x3 convolution, per-channel table maps (threshold,
 * histogram equalization), bump lighting, gradient maps, running max/min morphology, local-mean
 * and Gaussian sharpening, blur, soft and inner shadows, and symmetric nearest neighbour. Filters
 * whose result needs unmodified neighbours first copy the bitmap and read from the copy. Work is
 * split over rows, column blocks or lines with ParallelFor. Helpers in the anonymous namespaces
 * build histograms, map channel tables, run max/min lines and box or Gaussian blurs on float
 * planes, and hand each filter the original and smoothed values.
 */
#include "core/processing/OtherFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/ParallelFor.h"
#include "core/processing/BoxSums.h"
#include "core/base/Rounding.h"
#include "core/processing/AutoEnhance.h"
#include "core/processing/GeometryCommon.h"

namespace tavelo {

namespace {

// Per-channel table map over all pixels.
void MapChannels(TIEBitmap& bmp, const uint8_t (&lut)[3][256]) {
    const int64_t W = bmp.Width();
    ParallelFor(0, bmp.Height(), [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            uint8_t* p = bmp.Scanline(int32_t(y));
            // Bytes run blue, green, red, so lut[0] maps blue and lut[2] red; each row is reached
            // through Scanline, three bytes per pixel.
            for (int64_t x = 0; x < W; ++x, p += 3) {
                p[0] = lut[0][p[0]];
                p[1] = lut[1][p[1]];
                p[2] = lut[2][p[2]];
            }
        }
    });
}

void Histograms(const TIEBitmap& bmp, int64_t (&hist)[3][256]) {
    std::memset(hist, 0, sizeof(hist));
    const uint8_t* p = bmp.Bits();
    // Walks the buffer as byte triples, so hist[0] counts blue values, hist[1] green and hist[2]
    // red.
    for (size_t i = 0, n = bmp.ByteSize(); i < n; i += 3) {
        ++hist[0][p[i]];
        ++hist[1][p[i + 1]];
        ++hist[2][p[i + 2]];
    }
}

// Mean over a clipped (2r+1) window along lines of a float plane, rows then
// columns; three passes approximate a Gaussian.
void BoxBlur(std::vector<float>& plane, int64_t W, int64_t H, int64_t r, int passes) {
    if (r <= 0) return;
    // Prefix sums in double give each window sum from two lookups; the window is clipped at the
    // line ends, so the divisor shrinks there: with r = 2, element 0 averages elements 0 to 2.
    auto line = [r](float* d, int64_t n, int64_t stride, std::vector<double>& tmp) {
        tmp.resize(size_t(n) + 1);
        tmp[0] = 0.0;
        for (int64_t i = 0; i < n; ++i) tmp[size_t(i) + 1] = tmp[size_t(i)] + double(d[i * stride]);
        for (int64_t i = 0; i < n; ++i) {
            const int64_t a = std::max<int64_t>(0, i - r), b = std::min<int64_t>(n, i + r + 1);
            d[i * stride] = float((tmp[size_t(b)] - tmp[size_t(a)]) / double(b - a));
        }
    };
    for (int p = 0; p < passes; ++p) {
        // Each pass blurs every row, then every column of the row result; column lines step by W
        // through the plane and go at least 64 to a task.
        ParallelFor(0, H, [&](int64_t lo, int64_t hi) {
            std::vector<double> tmp;
            for (int64_t y = lo; y < hi; ++y) line(&plane[size_t(y * W)], W, 1, tmp);
        });
        ParallelFor(0, W, [&](int64_t lo, int64_t hi) {
            std::vector<double> tmp;
            for (int64_t x = lo; x < hi; ++x) line(&plane[size_t(x)], H, W, tmp);
        }, 64);
    }
}

// Running maximum or minimum over a clipped window of 2r+1 (van Herk / Gil-Werman):
// prefix and suffix extremes within blocks of 2r+1 of the padded line.
template <bool IsMax>
void MaxMinLineT(const uint8_t* in, int64_t n, int64_t stride, uint8_t* out, int64_t r, int64_t outStride,
                 std::vector<uint8_t>& g, std::vector<uint8_t>& h, std::vector<uint8_t>& p) {
    const int64_t k = 2 * r + 1, m = n + 2 * r;
    // The line is padded by r on both sides with a value that never wins (0 for maximum, 255 for
    // minimum), which clips the window at the ends.
    const uint8_t pad = IsMax ? 0 : 255;
    auto op = [](uint8_t a, uint8_t b) { return IsMax ? std::max(a, b) : std::min(a, b); };
    g.resize(size_t(m));
    h.resize(size_t(m));
    p.assign(size_t(m), pad);
    for (int64_t i = 0; i < n; ++i) p[size_t(r + i)] = in[i * stride];
    // Within each block of k = 2r+1 padded elements, g holds the running extreme from the block
    // start and h the running extreme to the block end.
    for (int64_t b = 0; b < m; b += k) {
        const int64_t e = std::min(b + k, m);
        g[size_t(b)] = p[size_t(b)];
        for (int64_t i = b + 1; i < e; ++i) g[size_t(i)] = op(g[size_t(i - 1)], p[size_t(i)]);
        h[size_t(e - 1)] = p[size_t(e - 1)];
        for (int64_t i = e - 2; i >= b; --i) h[size_t(i)] = op(h[size_t(i + 1)], p[size_t(i)]);
    }
    // The window of output i is padded [i, i+2r], exactly k long, so it spans at most two blocks:
    // h[i] covers its part in the first, g[i+2r] its part in the second. With r = 1, output 1
    // joins h[1] = op(p1, p2) and g[3] = p3.
    for (int64_t i = 0; i < n; ++i) out[i * outStride] = op(h[size_t(i)], g[size_t(i + 2 * r)]);
}

void MaxMinLine(const uint8_t* in, int64_t n, int64_t stride, uint8_t* out, int64_t r, bool isMax, int64_t outStride,
                std::vector<uint8_t>& g, std::vector<uint8_t>& h) {
    // The padded line is kept per thread and reused between calls; g and h are the caller's
    // buffers.
    thread_local std::vector<uint8_t> p;
    if (isMax)
        MaxMinLineT<true>(in, n, stride, out, r, outStride, g, h, p);
    else
        MaxMinLineT<false>(in, n, stride, out, r, outStride, g, h, p);
}

void MaxMin(TIEBitmap& bmp, int64_t r, bool isMax) {
    const int64_t W = bmp.Width(), H = bmp.Height();
    // A radius beyond the side already makes every window cover the whole line, so the cap changes
    // no result and bounds the padded buffers.
    const int64_t rx = std::min(r, W), ry = std::min(r, H);
    ParallelFor(0, H, [&](int64_t lo, int64_t hi) {
        // Row pass: each channel is read with stride 3 into tmp and then copied back, one row and
        // channel at a time.
        std::vector<uint8_t> g, h, tmp(static_cast<size_t>(W));
        for (int64_t y = lo; y < hi; ++y)
            for (int c = 0; c < 3; ++c) {
                uint8_t* row = bmp.Scanline(int32_t(y)) + c;
                MaxMinLine(row, W, 3, tmp.data(), rx, isMax, 1, g, h);
                for (int64_t x = 0; x < W; ++x) row[x * 3] = tmp[size_t(x)];
            }
    });
    // columns in blocks of 16 (48 bytes per row gathered into a small buffer)
    constexpr int64_t K = 16;
    ParallelFor(0, (W + K - 1) / K, [&](int64_t lo, int64_t hi) {
        std::vector<uint8_t> g, h, col(static_cast<size_t>(H * K * 3)), tmp(static_cast<size_t>(H * K * 3));
        const int64_t stride = int64_t(bmp.RowBytes());
        for (int64_t blk = lo; blk < hi; ++blk) {
            // The last block is narrower when W is not a multiple of 16: W = 40 gives blocks of
            // 16, 16 and 8 columns (24 lanes).
            const int64_t x0 = blk * K, n = std::min(K, W - x0), lanes = n * 3;
            uint8_t* base = bmp.Bits() + x0 * 3;
            for (int64_t y = 0; y < H; ++y) std::memcpy(&col[size_t(y * lanes)], base + y * stride, size_t(lanes));
            // Each interleaved lane is one channel of one column, stepping by lanes through col;
            // results go to tmp and are copied back row by row.
            for (int64_t l = 0; l < lanes; ++l)
                MaxMinLine(&col[size_t(l)], H, lanes, &tmp[size_t(l)], ry, isMax, lanes, g, h);
            for (int64_t y = 0; y < H; ++y) std::memcpy(base + y * stride, &tmp[size_t(y * lanes)], size_t(lanes));
        }
    }, 1);
}

// Weights sum to 1, so the rounded result stays in 0..255 and can index a 256-entry table.
inline int Luma(const TRGB& p) { return int(Round(0.299 * p.r + 0.587 * p.g + 0.114 * p.b)); }

// Opaque-part mask of the bitmap: 255 where there is no alpha plane or alpha >= threshold.
bool Opaque(const TIEBitmap& bmp, int64_t x, int64_t y, int threshold) {
    return !bmp.HasAlpha() || bmp.AlphaRow(int32_t(y))[x] >= threshold;
}

}  // namespace

void ApplyFilter(TIEBitmap& bmp, const TGraphFilter& filter) {
    if (bmp.IsEmpty()) return;
    const int64_t W = bmp.Width(), H = bmp.Height();
    // A divisor of 0 counts as 1; the sum is divided with integer truncation before clamping to a
    // byte.
    const int64_t div = filter.Divisor == 0 ? 1 : filter.Divisor;
    int64_t k[9];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) k[j * 3 + i] = filter.Values[j][i];
    TIEBitmap src;
    // Reads come from this copy so each pixel sees unfiltered neighbours whatever order the
    // threads write rows in.
    src.Assign(bmp);
    ParallelFor(0, H, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const uint8_t* rows[3];
            // Rows above the top or below the bottom repeat the edge row.
            for (int j = 0; j < 3; ++j) rows[j] = src.Scanline(int32_t(std::clamp<int64_t>(y + j - 1, 0, H - 1)));
            uint8_t* d = bmp.Scanline(int32_t(y));
            auto pixel = [&](int64_t x, const int64_t (&xs)[3]) {
                for (int c = 0; c < 3; ++c) {
                    int64_t sum = 0;
                    for (int j = 0; j < 3; ++j)
                        for (int i = 0; i < 3; ++i) sum += k[j * 3 + i] * rows[j][xs[i] + c];
                    d[x * 3 + c] = ClampByte(sum / div);
                }
            };
            for (int64_t x = 0; x < W; ++x) {
                // Only the first and last column use clamped offsets: with W = 5, x runs 0 and
                // jumps to 4 while the loop below fills 1 to 3; with W of 1 or 2 every column is
                // handled here.
                if (x == 1 && W > 2) x = W - 1;  // the interior is done below
                const int64_t xs[3] = {std::clamp<int64_t>(x - 1, 0, W - 1) * 3, x * 3,
                                       std::clamp<int64_t>(x + 1, 0, W - 1) * 3};
                pixel(x, xs);
            }
            for (int64_t x = 1; x + 1 < W; ++x) {
                const int64_t xs[3] = {(x - 1) * 3, x * 3, (x + 1) * 3};
                pixel(x, xs);
            }
        }
    });
}

void Threshold(TIEBitmap& bmp, TRGB down, TRGB up, TRGB below, TRGB above) {
    const uint8_t dn[3] = {down.b, down.g, down.r}, upv[3] = {up.b, up.g, up.r};
    const uint8_t bl[3] = {below.b, below.g, below.r}, ab[3] = {above.b, above.g, above.r};
    // Per channel, values below down become below, values above up become above, the rest stay:
    // with down 100 and up 200, 50 becomes below, 250 above, 150 stays.
    uint8_t lut[3][256];
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) lut[c][v] = v < dn[c] ? bl[c] : v > upv[c] ? ab[c] : uint8_t(v);
    MapChannels(bmp, lut);
}

void HistEqualize(TIEBitmap& bmp, TRGB down, TRGB up) {
    if (bmp.IsEmpty()) return;
    int64_t hist[3][256];
    Histograms(bmp, hist);
    const int dn[3] = {down.b, down.g, down.r}, upv[3] = {up.b, up.g, up.r};
    uint8_t lut[3][256];
    for (int c = 0; c < 3; ++c) {
        // Only the range between down and up, in either order, is equalized; values outside it
        // keep an identity entry.
        const int lo = std::min(dn[c], upv[c]), hi = std::max(dn[c], upv[c]);
        for (int v = 0; v < 256; ++v) lut[c][v] = uint8_t(v);
        int64_t n = 0, first = -1, cdf = 0;
        for (int v = lo; v <= hi; ++v) n += hist[c][v];
        for (int v = lo; v <= hi && first < 0; ++v)
            if (hist[c][v]) first = hist[c][v];
        // Skipped when no pixel falls in the range or all share one value, since n - first would
        // then be zero.
        if (n == 0 || n == first) continue;
        for (int v = lo; v <= hi; ++v) {
            cdf += hist[c][v];
            if (!hist[c][v]) continue;
            // The cumulative count maps the first used value to lo and the last to hi: bins 10 and
            // 20 with 5 pixels each over 0..255 give n = 10, first = 5, so 10 maps to 0 and 20 to
            // 255.
            lut[c][v] = ClampByte(lo + Round(double(cdf - first) * double(hi - lo) / double(n - first)));
        }
    }
    MapChannels(bmp, lut);
}

void HistAutoEqualize(TIEBitmap& bmp) {
    if (bmp.IsEmpty()) return;
    int64_t hist[3][256];
    Histograms(bmp, hist);
    uint8_t lut[3][256];
    for (int c = 0; c < 3; ++c) {
        // lo and hi become the lowest and highest values present; on an empty channel they end
        // crossed at 255 and 0.
        int lo = 0, hi = 255;
        while (lo < 255 && !hist[c][lo]) ++lo;
        while (hi > 0 && !hist[c][hi]) --hi;
        // Stretches that range to 0..255: lo 50, hi 200 maps 50 to 0, 100 to 85 and 200 to 255; a
        // single value or an empty channel keeps the identity.
        for (int v = 0; v < 256; ++v)
            lut[c][v] = hi > lo ? ClampByte(Round(double(v - lo) * 255.0 / double(hi - lo))) : uint8_t(v);
    }
    MapChannels(bmp, lut);
}

void BumpMapping(TIEBitmap& bmp, int32_t left, int32_t top, int32_t width, int32_t height, int32_t src, TRGB col) {
    if (bmp.IsEmpty()) return;
    const int64_t W = bmp.Width(), H = bmp.Height();
    // The height map is taken before any pixel changes, so threads writing rows read only
    // unmodified heights.
    std::vector<uint8_t> hm(static_cast<size_t>(W * H));
    for (int64_t y = 0; y < H; ++y) {
        const TRGB* row = bmp.Row(int32_t(y));
        for (int64_t x = 0; x < W; ++x) {
            const TRGB p = row[x];
            // src picks the height: 1 red, 2 green, 3 blue, anything else luma.
            hm[size_t(y * W + x)] = src == 1 ? p.r : src == 2 ? p.g : src == 3 ? p.b : uint8_t(Luma(p));
        }
    }
    // The light sits above the rectangle's centre at height lz, the larger half-size; both radii
    // are at least 1, so a zero or negative size still gives a usable ellipse.
    const double rx = std::max(1.0, std::fabs(double(width)) / 2.0), ry = std::max(1.0, std::fabs(double(height)) / 2.0);
    const double lx = double(left) + double(width) / 2.0, ly = double(top) + double(height) / 2.0;
    const double lz = std::max(rx, ry);
    const double lc[3] = {double(col.b), double(col.g), double(col.r)};
    ParallelFor(0, H, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            uint8_t* row = bmp.Scanline(int32_t(y));
            for (int64_t x = 0; x < W; ++x) {
                auto hv = [&](int64_t xx, int64_t yy) {
                    return double(hm[size_t(std::clamp<int64_t>(yy, 0, H - 1) * W + std::clamp<int64_t>(xx, 0, W - 1))]);
                };
                // Sobel slopes of the height map give the surface normal.
                const double gx = (hv(x + 1, y - 1) + 2 * hv(x + 1, y) + hv(x + 1, y + 1)) -
                                  (hv(x - 1, y - 1) + 2 * hv(x - 1, y) + hv(x - 1, y + 1));
                const double gy = (hv(x - 1, y + 1) + 2 * hv(x, y + 1) + hv(x + 1, y + 1)) -
                                  (hv(x - 1, y - 1) + 2 * hv(x, y - 1) + hv(x + 1, y - 1));
                // Normal from Sobel slopes scaled by 1/8 against a fixed z of 32; flat areas point
                // straight up.
                double nx = -gx / 8.0, ny = -gy / 8.0, nz = 32.0;
                const double nl = std::sqrt(nx * nx + ny * ny + nz * nz);
                double vx = lx - double(x), vy = ly - double(y), vz = lz;
                const double vl = std::sqrt(vx * vx + vy * vy + vz * vz);
                // diffuse is the cosine between the normal and the direction to the light, floored
                // at 0.
                const double diffuse = std::max(0.0, (nx * vx + ny * vy + nz * vz) / (nl * vl));
                const double ex = (double(x) - lx) / rx, ey = (double(y) - ly) / ry;
                // spot is 1 at the rectangle centre and falls to 0 on and beyond the ellipse of
                // the half-sizes.
                const double spot = std::max(0.0, 1.0 - (ex * ex + ey * ey));
                // Brightness runs from 0.4 unlit to 1, plus the light colour at up to half
                // strength: a flat pixel at the centre has diffuse 1 and spot 1, so it keeps its
                // value and gains half the light colour.
                const double a = 0.4 + 0.6 * diffuse, s = 0.5 * spot * diffuse;
                for (int c = 0; c < 3; ++c) row[x * 3 + c] = ClampByte(Round(row[x * 3 + c] * a + lc[c] * s));
            }
        }
    });
}

std::vector<TRGB> BuildGradient(TColor c1, TColor c2, int32_t count) {
    std::vector<TRGB> g;
    if (count <= 0) return g;
    // At most 65536 entries; one entry is just c1, otherwise the first is c1 and the last c2:
    // count 3 from 0 to 200 in a channel gives 0, 100, 200.
    const int32_t n = std::min<int32_t>(count, 65536);
    const TRGB a = ColorToRGB(c1), b = ColorToRGB(c2);
    g.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const double t = n == 1 ? 0.0 : double(i) / double(n - 1);
        g[size_t(i)] = TRGB{ClampByte(Round(a.b + (b.b - a.b) * t)), ClampByte(Round(a.g + (b.g - a.g) * t)),
                            ClampByte(Round(a.r + (b.r - a.r) * t))};
    }
    return g;
}

void MapGrayToColor(TIEBitmap& bmp, const std::vector<TRGB>& gradient) {
    if (gradient.empty() || bmp.IsEmpty()) return;
    const int64_t last = int64_t(gradient.size()) - 1;
    TRGB lut[256];
    // Luma 0..255 is spread evenly over the indices: with 3 entries, 0 takes entry 0, 100 entry 1
    // (0.78 rounded), 255 entry 2.
    for (int v = 0; v < 256; ++v) lut[v] = gradient[size_t(Round(double(v) * double(last) / 255.0))];
    const int64_t W = bmp.Width();
    ParallelFor(0, bmp.Height(), [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            TRGB* row = bmp.Row(int32_t(y));
            for (int64_t x = 0; x < W; ++x) row[x] = lut[Luma(row[x])];
        }
    });
}

void MorphFilter(TIEBitmap& bmp, int32_t radius, int32_t kind) {
    if (bmp.IsEmpty() || radius <= 0 || kind < 0 || kind > 6) return;
    const int64_t r = radius;
    TIEBitmap orig;
    if (kind >= 4) orig.Assign(bmp);
    // Kinds: 0 maximum, 1 minimum, 2 minimum then maximum (opening), 3 maximum then minimum
    // (closing), 4 maximum minus minimum, 5 original minus opening, 6 closing minus original.
    switch (kind) {
        case 0: MaxMin(bmp, r, true); break;
        case 1: MaxMin(bmp, r, false); break;
        case 2:
        case 5:
            MaxMin(bmp, r, false);
            MaxMin(bmp, r, true);
            break;
        case 3:
        case 6:
            MaxMin(bmp, r, true);
            MaxMin(bmp, r, false);
            break;
        case 4: {
            TIEBitmap ero;
            ero.Assign(bmp);
            MaxMin(bmp, r, true);
            MaxMin(ero, r, false);
            // A byte's windowed maximum is at least its minimum, so the byte difference does not
            // wrap.
            for (size_t i = 0; i < bmp.ByteSize(); ++i) bmp.Bits()[i] = uint8_t(bmp.Bits()[i] - ero.Bits()[i]);
            return;
        }
    }
    // With symmetric windows the opening never exceeds the original and the closing is never below
    // it, so these differences stay non-negative too.
    if (kind == 5)
        for (size_t i = 0; i < bmp.ByteSize(); ++i) bmp.Bits()[i] = uint8_t(orig.Bits()[i] - bmp.Bits()[i]);
    if (kind == 6)
        for (size_t i = 0; i < bmp.ByteSize(); ++i) bmp.Bits()[i] = uint8_t(bmp.Bits()[i] - orig.Bits()[i]);
}

namespace {

// Local mean of each channel over a clipped (2r+1)^2 window, as exact integer
// sums slid down the rows (memory of a few rows per thread); then f(v, mean).
template <class F>
void WithLocalMean(TIEBitmap& bmp, int64_t r, F f) {
    const int64_t W = bmp.Width(), H = bmp.Height();
    // A radius beyond the larger side gives the same clipped windows, so the cap only bounds the
    // work.
    r = std::min(r, std::max(W, H));
    TIEBitmap src;
    src.Assign(bmp);
    // The sums and v come from the unmodified copy while results go to bmp.
    detail::SlidingBoxSums<false>(src, r, r, [&](int64_t y, const int64_t* acc, const int64_t*, int64_t rows) {
        const uint8_t* s = src.Scanline(int32_t(y));
        uint8_t* d = bmp.Scanline(int32_t(y));
        for (int64_t x = 0; x < W; ++x) {
            const int64_t xa = std::max<int64_t>(0, x - r), xb = std::min(W, x + r + 1);
            // Each lane's window sum is divided by the clipped window's width times rows, so edge
            // pixels average fewer samples.
            const double cnt = double((xb - xa) * rows);
            for (int c = 0; c < 3; ++c) d[x * 3 + c] = f(s[x * 3 + c], double(acc[x * 3 + c]) / cnt);
        }
    });
}

}  // namespace

void Sharpen(TIEBitmap& bmp, int32_t intensity, int32_t size) {
    if (bmp.IsEmpty() || intensity == 0) return;
    // Intensity 10 adds the full difference from the local mean, and size 5 gives radius 2; with
    // intensity 5, v = 120 and mean 100 become 130.
    const double amount = intensity / 10.0;
    const int64_t r = std::max<int64_t>(1, size / 2);
    WithLocalMean(bmp, r, [amount](uint8_t v, double mean) { return ClampByte(Round(v + (v - mean) * amount)); });
}

void AutoSharp(TIEBitmap& bmp, int32_t intensity, double rate) {
    if (bmp.IsEmpty() || intensity == 0) return;
    const double amount = intensity / 10.0;
    // A non-finite rate counts as 0, which lets every pixel through; rate 0.1 leaves differences
    // under 25.5 from the 3x3 mean untouched.
    const double limit = (std::isfinite(rate) ? rate : 0.0) * 255.0;
    WithLocalMean(bmp, 1, [amount, limit](uint8_t v, double mean) {
        const double d = v - mean;
        return std::fabs(d) >= limit ? ClampByte(Round(v + d * amount)) : v;
    });
}

void AddSoftShadow(TIEBitmap& bmp, int32_t radius, int32_t dx, int32_t dy, bool adaptSize, TRGB color,
                   int32_t intensity, int32_t alphaThreshold) {
    if (bmp.IsEmpty()) return;
    const int64_t W = bmp.Width(), H = bmp.Height();
    // Radius is held to 0..1000, offsets to the larger side either way, intensity to 0..100
    // percent.
    const int64_t r = std::clamp<int64_t>(radius, 0, 1000);
    const int64_t side = std::max(W, H);
    const int64_t ox = std::clamp<int64_t>(dx, -side, side), oy = std::clamp<int64_t>(dy, -side, side);
    const double op = std::clamp(intensity, 0, 100) / 100.0;
    int64_t L = 0, T = 0, NW = W, NH = H;
    // With adaptSize the canvas grows by 2r plus the offset per axis and the image moves to (L,
    // T): W = 100, r = 10, dx = 5 give L = 10, NW = 125 and shadow columns 15 to 114 before
    // blurring. Without it the size stays and shadow outside is lost.
    if (adaptSize) {
        L = r + std::max<int64_t>(0, -ox);
        T = r + std::max<int64_t>(0, -oy);
        NW = W + 2 * r + std::abs(ox);
        NH = H + 2 * r + std::abs(oy);
    }
    detail::CheckCanvasSize(NW, NH);
    std::vector<float> sh(static_cast<size_t>(NW * NH), 0.0f);
    for (int64_t y = 0; y < H; ++y)
        for (int64_t x = 0; x < W; ++x) {
            const int64_t X = x + L + ox, Y = y + T + oy;
            // The shadow's shape is the image's opaque part shifted by the offset.
            if (X >= 0 && Y >= 0 && X < NW && Y < NH && Opaque(bmp, x, y, alphaThreshold))
                sh[size_t(Y * NW + X)] = 255.0f;
        }
    // Three box passes of radius (r+1)/2 soften the shape's edge.
    BoxBlur(sh, NW, NH, (r + 1) / 2, 3);
    TIEBitmap out;
    out.Allocate(int32_t(NW), int32_t(NH));
    out.EnsureAlpha(0);
    const bool hasA = bmp.HasAlpha();
    ParallelFor(0, NH, [&](int64_t lo, int64_t hi) {
        for (int64_t Y = lo; Y < hi; ++Y) {
            TRGB* d = out.Row(int32_t(Y));
            uint8_t* da = out.AlphaRow(int32_t(Y));
            for (int64_t X = 0; X < NW; ++X) {
                const double as = double(sh[size_t(Y * NW + X)]) / 255.0 * op;
                const int64_t x = X - L, y = Y - T;
                const bool in = x >= 0 && y >= 0 && x < W && y < H;
                const double ai = in ? (hasA ? bmp.AlphaRow(int32_t(y))[x] / 255.0 : 1.0) : 0.0;
                // The image lies over the shadow: alpha is ai + as(1 - ai); outside the image ai
                // is 0, so only shadow remains.
                const double ao = ai + as * (1.0 - ai);
                da[X] = ClampByte(Round(ao * 255.0));
                // Where nothing covers the pixel it takes the shadow colour, avoiding a division
                // by zero below.
                if (ao <= 0.0) {
                    d[X] = color;
                    continue;
                }
                const TRGB p = in ? bmp.Pixel(int32_t(x), int32_t(y)) : color;
                // Each colour is weighted by its alpha share and divided by the result's alpha.
                auto mix = [&](double c, double s) { return ClampByte(Round((c * ai + s * as * (1.0 - ai)) / ao)); };
                d[X] = TRGB{mix(p.b, color.b), mix(p.g, color.g), mix(p.r, color.r)};
            }
        }
    });
    bmp.SwapPixels(out);
}

void AddInnerShadow(TIEBitmap& bmp, int32_t radius, TRGB color) {
    if (bmp.IsEmpty() || radius <= 0) return;
    const int64_t W = bmp.Width(), H = bmp.Height();
    // The radius is held to at most 1000 and to the larger side.
    const int64_t r = std::min<int64_t>({radius, 1000, std::max(W, H)});
    const int64_t NW = W + 2 * r, NH = H + 2 * r;
    detail::CheckCanvasSize(NW, NH);
    // 255 outside the opaque part (including a margin of r around the image), blurred inward.
    std::vector<float> m(static_cast<size_t>(NW * NH), 255.0f);
    for (int64_t y = 0; y < H; ++y)
        for (int64_t x = 0; x < W; ++x)
            if (Opaque(bmp, x, y, 128)) m[size_t((y + r) * NW + x + r)] = 0.0f;
    // After blurring, opaque pixels near transparency or the image border get a mask value above
    // 0, higher the closer they are.
    BoxBlur(m, NW, NH, (r + 1) / 2, 3);
    ParallelFor(0, H, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            TRGB* row = bmp.Row(int32_t(y));
            for (int64_t x = 0; x < W; ++x) {
                // Only pixels with alpha at least 128, or all of them without alpha, are tinted,
                // the mask value being the colour's share.
                if (!Opaque(bmp, x, y, 128)) continue;
                const double a = double(m[size_t((y + r) * NW + x + r)]) / 255.0;
                TRGB& p = row[x];
                p = TRGB{ClampByte(Round(p.b * (1 - a) + color.b * a)), ClampByte(Round(p.g * (1 - a) + color.g * a)),
                         ClampByte(Round(p.r * (1 - a) + color.r * a))};
            }
        }
    });
}

void SymmetricNearestNeighbour(TIEBitmap& bmp, int32_t radius) {
    if (bmp.IsEmpty() || radius <= 0) return;
    // Radius is capped at 8.
    const int64_t r = std::min<int32_t>(radius, 8);
    const int64_t W = bmp.Width(), H = bmp.Height();
    TIEBitmap src;
    src.Assign(bmp);
    auto px = [&](int64_t x, int64_t y) {
        return src.Pixel(int32_t(std::clamp<int64_t>(x, 0, W - 1)), int32_t(std::clamp<int64_t>(y, 0, H - 1)));
    };
    auto dist = [](const TRGB& a, const TRGB& b) {
        return std::abs(a.b - b.b) + std::abs(a.g - b.g) + std::abs(a.r - b.r);
    };
    // the half window after the centre: one member of each symmetric pair
    std::vector<std::pair<int64_t, int64_t>> pairs;
    // Row j = 0 starts at i = 1, so the centre is left out and each pair appears once: r = 1 gives
    // 4 pairs, 9 samples with the centre.
    for (int64_t j = 0; j <= r; ++j)
        for (int64_t i = (j == 0 ? 1 : -r); i <= r; ++i) pairs.emplace_back(i, j);
    const int64_t stride = int64_t(src.RowBytes());
    std::vector<int64_t> offs;
    for (auto [i, j] : pairs) offs.push_back(j * stride + i * 3);
    ParallelFor(0, H, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y)
            for (int64_t x = 0; x < W; ++x) {
                const TRGB c = px(x, y);
                int64_t s[3] = {c.b, c.g, c.r}, n = 1;
                // Pixels at least r from every edge read neighbours by byte offsets; the rest
                // clamp coordinates.
                if (x >= r && x + r < W && y >= r && y + r < H) {
                    // interior: the same sums with direct offsets
                    const uint8_t* p0 = src.Scanline(int32_t(y)) + x * 3;
                    for (int64_t off : offs) {
                        const uint8_t* a = p0 + off;
                        const uint8_t* b = p0 - off;
                        const int da = std::abs(a[0] - c.b) + std::abs(a[1] - c.g) + std::abs(a[2] - c.r);
                        const int db = std::abs(b[0] - c.b) + std::abs(b[1] - c.g) + std::abs(b[2] - c.r);
                        // The member closer to the centre in summed channel differences wins, the
                        // +offset one on a tie, and counts twice so the mean spans the whole
                        // window.
                        const uint8_t* q = da <= db ? a : b;
                        s[0] += 2 * q[0];
                        s[1] += 2 * q[1];
                        s[2] += 2 * q[2];
                        n += 2;
                    }
                } else {
                    for (auto [i, j] : pairs) {
                        const TRGB a = px(x + i, y + j), b = px(x - i, y - j);
                        const TRGB& p = dist(a, c) <= dist(b, c) ? a : b;
                        s[0] += 2 * p.b;
                        s[1] += 2 * p.g;
                        s[2] += 2 * p.r;
                        n += 2;
                    }
                }
                // Reads come from src, so rows can be written in any order.
                bmp.Pixel(int32_t(x), int32_t(y)) =
                    TRGB{ClampByte(Round(double(s[0]) / double(n))), ClampByte(Round(double(s[1]) / double(n))),
                         ClampByte(Round(double(s[2]) / double(n)))};
            }
    });
}

namespace {

// Gaussian of each channel plane in turn; f(original, blurred) gives the byte.
template <class F>
void PerChannelGaussian(TIEBitmap& bmp, double sigma, F f) {
    const int64_t W = bmp.Width(), H = bmp.Height();
    // One float plane is reused for the three channels, blurred one after another.
    std::vector<float> plane(static_cast<size_t>(W * H));
    for (int c = 0; c < 3; ++c) {
        for (int64_t y = 0; y < H; ++y) {
            const uint8_t* row = bmp.Scanline(int32_t(y));
            for (int64_t x = 0; x < W; ++x) plane[size_t(y * W + x)] = float(row[x * 3 + c]);
        }
        RecursiveGaussian(plane.data(), int32_t(W), int32_t(H), sigma, 0.0f);
        ParallelFor(0, H, [&](int64_t lo, int64_t hi) {
            for (int64_t y = lo; y < hi; ++y) {
                uint8_t* row = bmp.Scanline(int32_t(y));
                // Each byte becomes f of its original value and the plane value at the same pixel.
                for (int64_t x = 0; x < W; ++x) row[x * 3 + c] = f(row[x * 3 + c], double(plane[size_t(y * W + x)]));
            }
        });
    }
}

}  // namespace

void UnsharpMask(TIEBitmap& bmp, int32_t radius, double amount, double threshold) {
    if (bmp.IsEmpty() || radius <= 0 || !std::isfinite(amount) || !std::isfinite(threshold)) return;
    // Radius serves as sigma, held to 0.5..2000; threshold is a fraction of 255: 0.05 leaves
    // differences under 12.75 from the blur unchanged.
    const double sigma = std::clamp(double(radius), 0.5, 2000.0);
    const double limit = threshold * 255.0;
    PerChannelGaussian(bmp, sigma, [amount, limit](uint8_t v, double b) {
        const double d = v - b;
        return std::fabs(d) >= limit ? ClampByte(Round(v + amount * d)) : v;
    });
}

void Blur(TIEBitmap& bmp, double radius) {
    // The negated test also rejects a NaN radius; each byte becomes its rounded blurred value.
    if (bmp.IsEmpty() || !(radius > 0.0)) return;
    const double sigma = std::clamp(radius, 0.5, 2000.0);
    PerChannelGaussian(bmp, sigma, [](uint8_t, double b) { return ClampByte(Round(b)); });
}

}  // namespace tavelo
