/*
 * Provides automatic image enhancement operations on TIEBitmap images, built on a third-order
 * recursive Gaussian blur. For the blur, MakeCoefs turns a sigma into coefficients, YvvBlock runs
 * a forward and then a backward recursion over many interleaved lines, and GaussianPlane applies
 * it to rows and then to columns. The ACE routine compares every pixel of a subsampled copy with
 * all the others and maps the result back through per-cell lookup tables. The tone-mapping routine
 * uses two blurs of a bordered lightness plane. The white balance, histogram stretch and Wallis
 * routines use global or windowed statistics; each call allocates its own buffers, and the
 * parallel loops write disjoint rows, columns or cells.
 */
#include "core/processing/AutoEnhance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/base/EIEException.h"
#include "core/base/ParallelFor.h"
#include "core/processing/BoxSums.h"
#include "core/base/Rounding.h"
#include "core/processing/ColorHSL.h"

namespace tavelo {

using detail::ParallelRows;

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- recursive Gaussian ----------------------------------------------------

struct YvvCoefs {
    // b1..b3 are the feedback weights of the recursion and B its gain; algebraically B equals 1 −
    // b1 − b2 − b3, since 3.7381117538698008 is 1.1668 × 3.2037296485. M is a row-major 3×3 matrix
    // that sets the backward pass's starting state.
    double b1, b2, b3, B, M[9];
};

YvvCoefs MakeCoefs(double sigma) {
    const double q = sigma < 3.556 ? 0.0561 * sigma * sigma + 0.5784 * sigma - 0.2568
                                   : 0.9804 * (sigma - 3.556) + 2.5091;
    const double b0 = (q + 1.1668) * (q * q + 2.21566 * q + 3.2037296485);
    YvvCoefs c;
    c.b1 = q * (3 * q * q + 6.76492 * q + 5.7889617365) / b0;
    c.b2 = -q * q * (3 * q + 3.38246) / b0;
    c.b3 = q * q * q / b0;
    c.B = 3.7381117538698008 / b0;
    // Triggs-Sdika: state of the backward pass just past the end of a line whose
    // last value continues forever.
    const double a1 = c.b1, a2 = c.b2, a3 = c.b3;
    // M maps the last three forward values, taken relative to their steady state, to the first
    // three backward states, so the right edge also behaves as if it were continued.
    const double s = 1.0 / ((1.0 + a1 - a2 + a3) * (1.0 - a1 - a2 - a3) * (1.0 + a2 + (a1 - a3) * a3));
    c.M[0] = s * (-a3 * a1 + 1.0 - a3 * a3 - a2);
    c.M[1] = s * (a3 + a1) * (a2 + a3 * a1);
    c.M[2] = s * a3 * (a1 + a3 * a2);
    c.M[3] = s * (a1 + a3 * a2);
    c.M[4] = -s * (a2 - 1.0) * (a2 + a3 * a1);
    c.M[5] = -s * a3 * (a3 * a1 + a3 * a3 + a2 - 1.0);
    c.M[6] = s * (a3 * a1 + a2 + a1 * a1 - a2 * a2);
    c.M[7] = s * (a1 * a2 + a3 * a2 * a2 - a1 * a3 * a3 - a3 * a3 * a3 - a3 * a2 + a3);
    c.M[8] = s * a3 * (a1 + a3 * a2);
    return c;
}

// K independent lines at once (lanes), n samples each: sample i of lane l is
// in[i * sStride + l * lStride]; results go to out at the same places, plus
// `offset`. Interleaving the lanes lets the recursions run side by side; each
// lane's arithmetic is that of a single line.
constexpr int kMaxLanes = 64;
// The forward results are kept in w at w[i*K + l], and w is reused across calls. K must not exceed
// kMaxLanes, the size of the per-lane state arrays. in may equal out: each lane reads its last
// input before writing its own last output, and writes to earlier samples only come from w.
void YvvBlock(const float* in, float* out, int64_t n, int64_t sStride, int64_t lStride, int K, const YvvCoefs& c,
              float offset, std::vector<double>& w) {
    // An empty line or zero lanes leaves out untouched.
    if (n <= 0 || K <= 0) return;
    w.resize(size_t(n) * size_t(K));
    const double B = c.B, b1 = c.b1, b2 = c.b2, b3 = c.b3;
    double p1[kMaxLanes], p2[kMaxLanes], p3[kMaxLanes], w0[kMaxLanes];
    // forward, each line's first value continued to the left
    for (int l = 0; l < K; ++l) w0[l] = p1[l] = p2[l] = p3[l] = double(in[l * lStride]) / B;
    // Seeding with x0 / B is the forward steady state for a constant x0, because B = 1 − b1 − b2 −
    // b3. Lines shorter than three samples use w0 in place of the missing earlier forward values.
    for (int64_t i = 0; i < n; ++i) {
        const float* x = in + i * sStride;
        double* wi = &w[size_t(i) * size_t(K)];
        for (int l = 0; l < K; ++l) {
            const double v = double(x[l * lStride]) + b1 * p1[l] + b2 * p2[l] + b3 * p3[l];
            wi[l] = v;
            p3[l] = p2[l];
            p2[l] = p1[l];
            p1[l] = v;
        }
    }
    // backward with the gain squared, started from the Triggs-Sdika state
    const double B2 = B * B;
    for (int l = 0; l < K; ++l) {
        // uplus and vplus are the steady states that a constant last value would give; the forward
        // gain is 1/B and the backward adds another 1/B. With this start, a constant line of 10
        // comes out as 10.
        const double uplus = double(in[(n - 1) * sStride + l * lStride]) / B, vplus = uplus / B;
        const double u0 = w[size_t(n - 1) * size_t(K) + size_t(l)] - uplus;
        const double u1 = (n >= 2 ? w[size_t(n - 2) * size_t(K) + size_t(l)] : w0[l]) - uplus;
        const double u2 = (n >= 3 ? w[size_t(n - 3) * size_t(K) + size_t(l)] : w0[l]) - uplus;
        const double v0 = c.M[0] * u0 + c.M[1] * u1 + c.M[2] * u2 + vplus;
        const double v1 = c.M[3] * u0 + c.M[4] * u1 + c.M[5] * u2 + vplus;
        const double v2 = c.M[6] * u0 + c.M[7] * u1 + c.M[8] * u2 + vplus;
        // The states are stored scaled by B², so they are already in output units. offset is added
        // only to what is written, never to the feedback.
        p1[l] = B2 * v0;
        p2[l] = B2 * v1;
        p3[l] = B2 * v2;
        out[(n - 1) * sStride + l * lStride] = float(p1[l] + double(offset));
    }
    // The backward pass writes each sample from w and the running state, so it reads nothing from
    // out.
    for (int64_t i = n - 2; i >= 0; --i) {
        float* y = out + i * sStride;
        const double* wi = &w[size_t(i) * size_t(K)];
        for (int l = 0; l < K; ++l) {
            const double v = B2 * wi[l] + b1 * p1[l] + b2 * p2[l] + b3 * p3[l];
            y[l * lStride] = float(v + double(offset));
            p3[l] = p2[l];
            p2[l] = p1[l];
            p1[l] = v;
        }
    }
}

// The row pass reads src and writes data, with eight rows as lanes (sample stride 1, lane stride
// W). The column pass then works in place on data, with 64 adjacent columns as lanes. offset is
// passed only to the column pass, so it is added once. src may equal data.
void GaussianPlane(const float* src, float* data, int64_t W, int64_t H, const YvvCoefs& c, float offset) {
    // rows, eight at a time
    constexpr int64_t R = 8;
    // Row groups number ceil(H/8); for example, H = 20 gives three groups, and the last one has k
    // = 4 lanes.
    ParallelFor(0, (H + R - 1) / R, [&](int64_t lo, int64_t hi) {
        std::vector<double> w;
        for (int64_t g = lo; g < hi; ++g) {
            const int64_t y0 = g * R, k = std::min(R, H - y0);
            YvvBlock(src + y0 * W, data + y0 * W, W, 1, W, int(k), c, 0.0f, w);
        }
    }, 1);
    // columns, 64 neighbours at a time (contiguous lanes)
    constexpr int64_t K = kMaxLanes;
    // Each task owns its scratch vector, so the lanes of different tasks never share state.
    ParallelFor(0, (W + K - 1) / K, [&](int64_t lo, int64_t hi) {
        std::vector<double> w;
        for (int64_t b = lo; b < hi; ++b) {
            const int64_t x0 = b * K, k = std::min(K, W - x0);
            YvvBlock(data + x0, data + x0, H, W, 1, int(k), c, offset, w);
        }
    }, 1);
}

}  // namespace

// Blurs one strided line in place as a single lane.
void RecursiveGaussianLine(float* data, int64_t n, int64_t stride, double sigma, float offset) {
    std::vector<double> w;
    YvvBlock(data, data, n, stride, 1, 1, MakeCoefs(sigma), offset, w);
}

// Non-positive sizes return with the data unchanged.
void RecursiveGaussian(float* data, int32_t width, int32_t height, double sigma, float offset) {
    if (width <= 0 || height <= 0) return;
    GaussianPlane(data, data, width, height, MakeCoefs(sigma), offset);
}

// ---- ACE -------------------------------------------------------------------

void AutoImageEnhance1(TIEBitmap& bmp, int32_t subsampledSize, int32_t slope, int32_t cut, int32_t neighbour,
                       const TProgressFn& progress) {
    if (bmp.IsEmpty()) return;
    const int64_t W = bmp.Width(), H = bmp.Height();
    const int64_t size = std::max<int32_t>(1, subsampledSize);
    // e is the subsampling step. For example, W = 1000 with size 64 gives e = 15, so the small
    // copy is 66 wide and H/15 high. The loop below raises e until the pixel count is at most
    // 16384.
    int64_t e = std::max<int64_t>(1, Trunc(double(W) / double(size)));
    // The comparison is quadratic in the small copy's pixel count: keep it bounded
    // (the program's sizes, 64 and 32, never reach this).
    constexpr int64_t kMaxSmall = 16384;
    while (std::max<int64_t>(1, W / e) * std::max<int64_t>(1, H / e) > kMaxSmall) ++e;
    const int64_t w = std::max<int64_t>(1, W / e), h = std::max<int64_t>(1, H / e);
    // Point sampling (x * W div w), as the plain scaling does, straight from the image.
    TIEBitmap small{static_cast<int32_t>(w), static_cast<int32_t>(h)};
    for (int64_t y = 0; y < h; ++y) {
        // Each small pixel is copied from source row y*H/h and column x*W/w.
        const TRGB* s = bmp.Row(int32_t(y * H / h));
        TRGB* d = small.Row(int32_t(y));
        for (int64_t x = 0; x < w; ++x) d[x] = s[x * W / w];
    }

    // S is a clipped linear response to channel differences from −255 to 255, stored at index d +
    // 255. With slope 45 and cut 50, k is 1 and limit is 127.5, so a difference of 200 gives
    // 127.5.
    const double k = std::tan(double(slope) * kPi / 180.0);
    const double limit = double(cut) / 100.0 * k * 255.0;
    double S[511];
    for (int d = -255; d <= 255; ++d) {
        double s = k * d;
        if (s > limit) s = limit;
        if (s < -limit) s = -limit;
        S[d + 255] = s;
    }
    // D holds the distance for each offset, indexed by |dy|*w + |dx|.
    std::vector<float> D(size_t(h * w));
    for (int64_t i = 0; i < h; ++i)
        for (int64_t j = 0; j < w; ++j) D[size_t(i * w + j)] = float(std::sqrt(double(i * i + j * j)));
    // The self-pair has slope term S[255] = 0, so the large D[0] only adds 1e-6 to inv and avoids
    // a division by zero.
    D[0] = 1000000.0f;

    const int64_t n = w * h;
    std::vector<float> R(size_t(n * 3));
    // For each small pixel, this sums S(difference)/distance over every pixel, tracks the largest
    // |S| per channel and sums 1/distance. The cost is quadratic in n, and it reports progress 0
    // to 50.
    ParallelRows(h, [&](int64_t lo, int64_t hi) {
        for (int64_t py = lo; py < hi; ++py)
            for (int64_t px = 0; px < w; ++px) {
                const TRGB p = small.Pixel(int32_t(px), int32_t(py));
                // Channel index 0 is blue, 1 green and 2 red, the same order used for R, E, the
                // byte offsets and the tables below.
                const int vp[3] = {p.b, p.g, p.r};
                double sum[3] = {0, 0, 0}, amax[3] = {0, 0, 0}, inv = 0.0;
                for (int64_t qy = 0; qy < h; ++qy) {
                    const float* drow = &D[size_t(std::abs(py - qy) * w)];
                    const TRGB* qrow = small.Row(int32_t(qy));
                    for (int64_t qx = 0; qx < w; ++qx) {
                        const double d = drow[std::abs(px - qx)];
                        const TRGB q = qrow[qx];
                        const double s0 = S[vp[0] - q.b + 255], s1 = S[vp[1] - q.g + 255], s2 = S[vp[2] - q.r + 255];
                        sum[0] += s0 / d;
                        sum[1] += s1 / d;
                        sum[2] += s2 / d;
                        amax[0] = std::max(amax[0], std::fabs(s0));
                        amax[1] = std::max(amax[1], std::fabs(s1));
                        amax[2] = std::max(amax[2], std::fabs(s2));
                        inv += 1.0 / d;
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    double norm = amax[c] * inv;
                    // A channel whose differences are all zero gets norm 1 and therefore R = 0.
                    if (norm == 0.0) norm = 1.0;
                    R[size_t((py * w + px) * 3 + c)] = float(sum[c] / norm);
                }
            }
    }, progress, 0, 50, 1);

    float mn[3] = {100000.0f, 100000.0f, 100000.0f}, mx[3] = {-100000.0f, -100000.0f, -100000.0f};
    for (int64_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            mn[c] = std::min(mn[c], R[size_t(i * 3 + c)]);
            mx[c] = std::max(mx[c], R[size_t(i * 3 + c)]);
        }
    std::vector<uint8_t> E(size_t(n * 3));
    for (int c = 0; c < 3; ++c) {
        // Each channel is stretched so that its min maps to 0 and its max to 255. For example,
        // with mn = −0.2 and mx = 0.3, f is 510 and R = 0.1 maps to 153. A constant channel maps
        // to 0.
        const double f = mx[c] == mn[c] ? 255.0 : 255.0 / (double(mx[c]) - double(mn[c]));
        for (int64_t i = 0; i < n; ++i)
            E[size_t(i * 3 + c)] = ClampByte(Round(f * (double(R[size_t(i * 3 + c)]) - double(mn[c]))));
    }

    // Local lookup: every full-size pixel falls into a cell (ys, xs) of the small
    // copy, and all pixels of a cell share one window, so each cell and channel
    // gets a 256-entry table.
    const double scale = double(W) / double(w);
    std::vector<int32_t> xs(static_cast<size_t>(W));
    // The vertical cells use the same horizontal scale. For example, W = 1000 and w = 66 give a
    // scale of about 15.15, so x = 999 falls in cell 65 and cellsX is 66.
    for (int64_t x = 0; x < W; ++x) xs[size_t(x)] = int32_t(Trunc(double(x) / scale));
    const int64_t cellsX = xs[size_t(W - 1)] + 1;
    const int64_t cellsY = Trunc(double(H - 1) / scale) + 1;
    const int64_t nb = std::clamp<int64_t>(neighbour, 0, w);
    std::vector<uint8_t> lut(size_t(cellsX * cellsY * 3 * 256));
    ParallelFor(0, cellsY, [&](int64_t lo, int64_t hi) {
        std::array<int, 256> firstE;
        for (int64_t ys = lo; ys < hi; ++ys)
            for (int64_t cx = 0; cx < cellsX; ++cx) {
                // The window is rows ys−1..ys+1 and columns cx−nb..cx+nb, both clamped to the
                // small copy.
                const int64_t r0 = std::max<int64_t>(0, ys - 1), r1 = std::min<int64_t>(h - 1, ys + 1);
                const int64_t c0 = std::max<int64_t>(0, cx - nb), c1 = std::min<int64_t>(w - 1, cx + nb);
                for (int c = 0; c < 3; ++c) {
                    firstE.fill(-1);
                    for (int64_t y = r0; y <= r1; ++y)
                        for (int64_t x = c0; x <= c1; ++x) {
                            const uint8_t* px = small.Scanline(int32_t(y)) + x * 3;
                            const int u = px[c];
                            // For each source value present in the window, this keeps the E of the
                            // first pixel found with that value, in row-major order. Byte c of a
                            // pixel is the same channel as index c of E.
                            if (firstE[size_t(u)] < 0) firstE[size_t(u)] = E[size_t((y * w + x) * 3 + c)];
                        }
                    int above[256], below[256];
                    int cur = -1;
                    // above[v] is the smallest present value ≥ v, and below[v] is the largest
                    // present value ≤ v; each is −1 if there is none.
                    for (int v = 255; v >= 0; --v) {
                        if (firstE[size_t(v)] >= 0) cur = v;
                        above[v] = cur;
                    }
                    cur = -1;
                    for (int v = 0; v < 256; ++v) {
                        if (firstE[size_t(v)] >= 0) cur = v;
                        below[v] = cur;
                    }
                    uint8_t* t = &lut[size_t(((ys * cellsX + cx) * 3 + c) * 256)];
                    // The table interpolates linearly between the neighbouring present values,
                    // with (0,0) and (255,255) as the ends. For example, if 40→10 and 100→200 are
                    // present, v = 70 gives 30·190/60 + 10 = 105. A present v maps to its own E,
                    // and max(1, …) guards the case ulo = uhi.
                    for (int v = 0; v < 256; ++v) {
                        const int uhi = above[v] >= 0 ? above[v] : 255, ehi = above[v] >= 0 ? firstE[size_t(above[v])] : 255;
                        const int ulo = below[v] >= 0 ? below[v] : 0, elo = below[v] >= 0 ? firstE[size_t(below[v])] : 0;
                        const int64_t prod = int64_t(v - ulo) * int64_t(ehi - elo);
                        t[v] = ClampByte(Round(double(prod) / double(std::max(1, uhi - ulo)) + double(elo)));
                    }
                }
            }
    }, 1);
    // Each full-size pixel uses the table of its cell (ys, xs[x]), at offsets 0, 256 and 512 for
    // its three bytes. This reports progress 50 to 100.
    ParallelRows(H, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const int64_t ys = Trunc(double(y) / scale);
            uint8_t* row = bmp.Scanline(int32_t(y));
            const uint8_t* base = &lut[size_t(ys * cellsX * 3 * 256)];
            for (int64_t x = 0; x < W; ++x) {
                const uint8_t* t = base + size_t(xs[size_t(x)]) * 3 * 256;
                uint8_t* p = row + x * 3;
                p[0] = t[p[0]];
                p[1] = t[256 + p[1]];
                p[2] = t[512 + p[2]];
            }
        }
    }, progress, 50, 100);
}

// ---- local tone mapping ------------------------------------------------------

void AutoImageEnhance3(TIEBitmap& bmp, double gamma, int32_t saturation, const TProgressFn& progress) {
    // The negated test also rejects NaN.
    if (!(gamma > 0.0)) throw EIEException("Invalid Gamma value");
    if (bmp.IsEmpty()) return;
    const int64_t W = bmp.Width(), H = bmp.Height();
    constexpr int64_t kB = 8;  // border: left and bottom
    // The canvas gains kB columns on the left, which repeat column 0, and kB rows at the bottom,
    // which repeat the last row.
    const int64_t W2 = W + kB, H2 = H + kB;
    detail::CheckCanvasSize(W2, H2);
    // Lightness of the enlarged canvas; the border repeats the nearest edge pixel.
    // Planes of this call only: parallel exports run side by side.
    const size_t N = size_t(W2 * H2);
    std::vector<uint8_t> lightness(N);  // lightness as the byte it is made from
    std::vector<float> enhanced(N), blurred(N);
    uint8_t* Lb = lightness.data();  // L = Lb * (1/255) in single precision
    float* E = enhanced.data();
    float* Bl = blurred.data();
    const float inv255 = 1.0f / 255.0f;
    ParallelFor(0, H2, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const TRGB* row = bmp.Row(int32_t(std::min(y, H - 1)));
            for (int64_t x = 0; x < W2; ++x) {
                const TRGB p = row[std::max<int64_t>(0, x - kB)];
                // The weighted lightness is truncated. For example, r 200, g 100, b 50 gives 59.8
                // + 58.7 + 5.7 = 124.2, which becomes 124.
                const int64_t v = Trunc(0.299 * p.r + 0.587 * p.g + 0.114 * p.b);
                Lb[size_t(y * W2 + x)] = uint8_t(std::clamp<int64_t>(v, 0, 255));
            }
        }
    });
    if (progress) progress(10);
    const double area = double(W2 - 1) * double(H2 - 1);
    auto sum = [&](const float* v) {
        double s = 0.0;
        for (size_t i = 0; i < N; ++i) s += double(v[i]);
        return s;
    };
    // E1 from L and its blur
    for (size_t i = 0; i < N; ++i) Bl[i] = float(Lb[i]) * inv255;
    // The blur offset is half the plane's sum divided by (W2−1)(H2−1).
    const float mL = float(0.5 * sum(Bl) / area);
    GaussianPlane(Bl, Bl, W2, H2, MakeCoefs(3.0), mL);
    for (size_t i = 0; i < N; ++i) {
        const float l = float(Lb[i]) * inv255, b = Bl[i];
        // E1 = (b+1)·l/(l+b), set to 0 where both are zero. For example, l = 0.5 and b = 0.5 give
        // 0.75.
        E[i] = l + b > 0.0f ? (b + 1.0f) * l / (l + b) : 0.0f;
    }
    if (progress) progress(40);
    // E2 from E1 and its blur
    const float mE = float(0.5 * sum(E) / area);
    // E is the source and Bl the destination, so E1 stays intact for the formula below.
    GaussianPlane(E, Bl, W2, H2, MakeCoefs(1.5), mE);
    for (size_t i = 0; i < N; ++i) {
        const float e1 = E[i], b = Bl[i];
        E[i] = e1 + b > 0.0f ? (b + 1.0f) * e1 / (e1 + b) : 0.0f;
    }
    if (progress) progress(70);
    int t[256], g[256];
    for (int i = 0; i < 256; ++i) {
        // t is a 1/2.2 power curve and g the caller's gamma curve.
        t[i] = ClampByte(Round(std::pow(i / 255.0, 1.0 / 2.2) * 255.0));
        g[i] = ClampByte(Round(std::pow(i / 255.0, 1.0 / gamma) * 255.0));
    }
    t[0] = 1;
    const double k = saturation / 100.0;
    ParallelRows(H, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            TRGB* row = bmp.Row(int32_t(y));
            for (int64_t x = 0; x < W; ++x) {
                // The index skips the left border. The bottom border rows only fed the blurs.
                const size_t i = size_t(y * W2 + x + kB);
                const int li = int(Trunc((float(Lb[i]) * inv255) * 255.0f));
                // m is the ratio of the enhanced lightness to the pixel's own lightness on the t
                // curve. Each channel is scaled by m on that curve and then passed through g.
                const double m = double(E[i]) * 255.0 / t[std::clamp(li, 0, 255)];
                TRGB& p = row[x];
                const int R = g[ClampByte(Trunc(t[p.r] * m))];
                const int G = g[ClampByte(Trunc(t[p.g] * m))];
                const int B = g[ClampByte(Trunc(t[p.b] * m))];
                // Each output is Y + k·(channel − Y), for example 0.7R − 0.59G − 0.11B = R − Y. So
                // saturation 0 gives grey and 100 leaves the colour as it is.
                const double Y = 0.3 * R + 0.59 * G + 0.11 * B;
                p.r = ClampByte(detail::RoundFast((0.7 * R - 0.59 * G - 0.11 * B) * k + Y));
                p.g = ClampByte(detail::RoundFast((-0.3 * R + 0.41 * G - 0.11 * B) * k + Y));
                p.b = ClampByte(detail::RoundFast((-0.3 * R - 0.59 * G + 0.89 * B) * k + Y));
            }
        }
    }, progress, 70, 100);
}

// ---- white balance ---------------------------------------------------------

void WhiteBalance_AutoWhite(TIEBitmap& bmp) {
    if (bmp.IsEmpty()) return;
    const int32_t W = bmp.Width(), H = bmp.Height();
    // Per-row integer sums: exact, so the total does not depend on the split.
    std::vector<std::array<int64_t, 4>> rows(static_cast<size_t>(H));
    ParallelFor(0, H, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            std::array<int64_t, 4> s{0, 0, 0, 0};
            const TRGB* row = bmp.Row(int32_t(y));
            for (int32_t x = 0; x < W; ++x) {
                const TRGB p = row[x];
                // lightness (max + min) / 510 cannot exceed 0.7 below 356
                if (int(std::max({p.r, p.g, p.b})) + int(std::min({p.r, p.g, p.b})) < 356) continue;
                double h, sat, l;
                RGBToHSL(p.r, p.g, p.b, h, sat, l);
                // Only bright pixels with low saturation are counted, minus the listed hue bands.
                // Each counted pixel has max + min ≥ 356, so every channel is at least 101 and no
                // mean below can be 0.
                if (!(sat < 0.3 && l > 0.7)) continue;
                if ((h >= 0.01 && h <= 0.04) || (h >= 0.35 && h <= 0.5) || (h >= 0.57 && h <= 0.59)) continue;
                s[0] += p.b;
                s[1] += p.g;
                s[2] += p.r;
                ++s[3];
            }
            rows[size_t(y)] = s;
        }
    });
    std::array<int64_t, 4> tot{0, 0, 0, 0};
    for (const auto& s : rows)
        for (int i = 0; i < 4; ++i) tot[size_t(i)] += s[size_t(i)];
    // If no pixel qualifies, the image is left unchanged.
    if (tot[3] == 0) return;
    uint8_t lut[3][256];
    for (int c = 0; c < 3; ++c) {
        const double mean = double(tot[size_t(c)]) / double(tot[3]);
        // For example, a mean of 200 gives a gain of 1.275, so 100 becomes 127 and 200 becomes
        // 255.
        const double gain = 255.0 / mean;
        for (int v = 0; v < 256; ++v) lut[c][v] = ClampByte(Trunc(v * gain));
    }
    ParallelFor(0, H, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            TRGB* row = bmp.Row(int32_t(y));
            for (int32_t x = 0; x < W; ++x) row[x] = TRGB{lut[0][row[x].b], lut[1][row[x].g], lut[2][row[x].r]};
        }
    });
}

// ---- gain / offset ---------------------------------------------------------

void AdjustGainOffset(TIEBitmap& bmp) {
    if (bmp.IsEmpty()) return;
    int64_t hist[256] = {};
    // The histogram covers every byte of the bitmap, with all channels pooled.
    for (size_t i = 0; i < bmp.ByteSize(); ++i) ++hist[bmp.Bits()[i]];
    // The clip is 0.5% of the bytes; for example, 1,000,000 bytes give 5000. lo and hi are the
    // first values from each end at which the running count passes it.
    const int64_t total = int64_t(bmp.ByteSize()), clip = total / 200;
    int lo = 0, hi = 255;
    for (int64_t acc = 0; lo < 255; ++lo) {
        acc += hist[lo];
        if (acc > clip) break;
    }
    for (int64_t acc = 0; hi > 0; --hi) {
        acc += hist[hi];
        if (acc > clip) break;
    }
    // If the clipped range is empty or inverted, the image is left unchanged.
    if (hi <= lo) return;
    uint8_t lut[256];
    // lo maps to 0 and hi to 255, and values outside clamp.
    for (int v = 0; v < 256; ++v) lut[v] = ClampByte(Round(double(v - lo) * 255.0 / double(hi - lo)));
    uint8_t* p = bmp.Bits();
    ParallelFor(0, int64_t(bmp.ByteSize()), [&](int64_t a, int64_t b) {
        for (int64_t i = a; i < b; ++i) p[i] = lut[p[i]];
    }, 65536);
}

// ---- Wallis ----------------------------------------------------------------

void WallisFilter(TIEBitmap& bmp, int32_t winWidth, int32_t winHeight, int32_t mean, int32_t stdDev, int32_t gain,
                  int32_t edge, int32_t limit, bool thresholding) {
    if (bmp.IsEmpty()) return;
    const int64_t W = bmp.Width(), H = bmp.Height();
    const int64_t rx = std::clamp<int64_t>(winWidth, 0, W), ry = std::clamp<int64_t>(winHeight, 0, H);
    // md is the target mean as percent of 255, A is gain/10, alpha is edge as a fraction, and lim
    // is limit/10.
    const double md = std::clamp(mean, 0, 100) * 255.0 / 100.0;
    const double sd = std::max(0, stdDev);
    const double A = std::max(0, gain) / 10.0;
    const double alpha = std::clamp(edge, 0, 100) / 100.0;
    const double lim = std::max(0, limit) / 10.0;
    // Window sums of values and squares per channel as exact integers, slid down
    // the rows; a few rows of memory per thread.
    TIEBitmap src;
    // The window statistics and the centre values are read from the copy, so writes to bmp do not
    // feed later windows.
    src.Assign(bmp);
    detail::SlidingBoxSums<true>(src, rx, ry, [&](int64_t y, const int64_t* as, const int64_t* aq, int64_t rows) {
        uint8_t* row = bmp.Scanline(int32_t(y));
        const uint8_t* srow = src.Scanline(int32_t(y));
        for (int64_t x = 0; x < W; ++x) {
            const int64_t x0 = std::max<int64_t>(0, x - rx), x1 = std::min(W, x + rx + 1);
            // The window width is clamped at the left and right edges. rows is the vertical count
            // passed in with the sums.
            const double cnt = double((x1 - x0) * rows);
            for (int c = 0; c < 3; ++c) {
                const double m = double(as[x * 3 + c]) / cnt;
                const double var = std::max(0.0, double(aq[x * 3 + c]) / cnt - m * m);
                const double sf = std::sqrt(var);
                const double den = A * sf + sd;
                // r = A·sd/(A·σ + sd), capped at lim. For example, A = 1, sd = 50 and σ = 50 give
                // r = 0.5. With alpha 0.5, md 127.5, m 100 and a pixel of 150, v is 25 + 63.75 +
                // 50 = 138.75.
                double r = den > 0.0 ? A * sd / den : 0.0;
                if (r > lim) r = lim;
                const double v = (srow[x * 3 + c] - m) * r + alpha * md + (1.0 - alpha) * m;
                // Thresholding writes 255 where v reaches md and 0 otherwise.
                row[x * 3 + c] = thresholding ? (v >= md ? 255 : 0) : ClampByte(Round(v));
            }
        }
    });
}

}  // namespace tavelo
