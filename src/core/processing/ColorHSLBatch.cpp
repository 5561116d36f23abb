/*
 * Runs the HSL conversions and a saturation change over runs of pixels by calling the one-pixel
 * formulas of ColorHSL.h inside plain loops the compiler can vectorise. The public functions
 * gather blue, green, red bytes into stack arrays of kHSLBatch doubles, run an internal batch
 * loop, then write the results back as bytes in the same order. RGBToHSLBatch and HSLToRGBBatch
 * handle one batch per call, while SaturationRow walks a whole row in chunks itself.
 */
#include "core/processing/ColorHSLBatch.h"

#include <cstddef>

#include "core/processing/ColorHSL.h"

// An AVX2 copy of the loops is chosen at run time where the loader supports
// it; the arithmetic is the same in both copies.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define TAVELO_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define TAVELO_VECTOR_CLONES
#endif

namespace tavelo {

namespace {

// The per-pixel formulas of ColorHSL.h over whole batches.
TAVELO_VECTOR_CLONES
void HSLFromUnits(const double* rd, const double* gd, const double* bd, int32_t n, double* H, double* S, double* L) {
    for (int32_t i = 0; i < n; ++i) HSLFromUnit(rd[i], gd[i], bd[i], H[i], S[i], L[i]);
}

TAVELO_VECTOR_CLONES
void BytesFromHSLBatch(const double* H, const double* S, const double* L, int32_t n, int32_t* oR, int32_t* oG,
                       int32_t* oB) {
    for (int32_t i = 0; i < n; ++i) BytesFromHSL(H[i], S[i], L[i], oR[i], oG[i], oB[i]);
}

TAVELO_VECTOR_CLONES
void SaturationUnits(double k, const double* R, const double* G, const double* B, int32_t n, int32_t* oR,
                     int32_t* oG, int32_t* oB) {
    for (int32_t i = 0; i < n; ++i) {
        const double r = R[i], g = G[i], b = B[i];
        // Y is a weighted grey whose weights sum to 1, and each output is Y plus k times that
        // channel minus Y. So k = 1 returns the input and k = 0 gives grey. For example, r 200, g
        // 100, b 0 gives Y 119, so red is 119 + 81k. Inputs are bytes, not units, so the sum is
        // already on the 0..255 scale.
        const double Y = 0.3 * r + 0.59 * g + 0.11 * b;
        oR[i] = ByteOfUnitScaled((0.7 * r - 0.59 * g - 0.11 * b) * k + Y);
        oG[i] = ByteOfUnitScaled((-0.3 * r + 0.41 * g - 0.11 * b) * k + Y);
        oB[i] = ByteOfUnitScaled((-0.3 * r - 0.59 * g + 0.89 * b) * k + Y);
    }
}

}  // namespace

void SaturationRow(double k, const uint8_t* tr, const uint8_t* tg, const uint8_t* tb, uint8_t* row, int32_t width) {
    double R[kHSLBatch], G[kHSLBatch], B[kHSLBatch];
    int32_t oR[kHSLBatch], oG[kHSLBatch], oB[kHSLBatch];
    for (int32_t x0 = 0; x0 < width; x0 += kHSLBatch) {
        // The last chunk may be shorter: a width of 150 gives 64, 64 and 22 pixels.
        const int32_t n = width - x0 < kHSLBatch ? width - x0 : kHSLBatch;
        uint8_t* px = row + ptrdiff_t(x0) * 3;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* p = px + i * 3;
            // A null table leaves that channel's byte unmapped.
            B[i] = tb ? tb[p[0]] : p[0];
            G[i] = tg ? tg[p[1]] : p[1];
            R[i] = tr ? tr[p[2]] : p[2];
        }
        SaturationUnits(k, R, G, B, n, oR, oG, oB);
        for (int32_t i = 0; i < n; ++i) {
            uint8_t* p = px + i * 3;
            p[0] = uint8_t(oB[i]);
            p[1] = uint8_t(oG[i]);
            p[2] = uint8_t(oR[i]);
        }
    }
}

void RGBToHSLBatch(const uint8_t* px, int32_t stride, int32_t n, double* h, double* s, double* l) {
    // Only kHSLBatch pixels fit the local arrays; any beyond are not read.
    if (n > kHSLBatch) n = kHSLBatch;
    double rd[kHSLBatch], gd[kHSLBatch], bd[kHSLBatch];
    for (int32_t i = 0; i < n; ++i, px += stride) {
        bd[i] = kByteUnit.v[px[0]];
        gd[i] = kByteUnit.v[px[1]];
        rd[i] = kByteUnit.v[px[2]];
    }
    HSLFromUnits(rd, gd, bd, n, h, s, l);
}

void HSLToRGBBatch(const double* h, const double* s, const double* l, uint8_t* px, int32_t stride, int32_t n,
                   const uint8_t* mask) {
    if (n > kHSLBatch) n = kHSLBatch;
    int32_t r[kHSLBatch], g[kHSLBatch], b[kHSLBatch];
    // Every pixel is converted; the mask only decides which results are stored, so masked-out
    // pixels keep their bytes.
    BytesFromHSLBatch(h, s, l, n, r, g, b);
    for (int32_t i = 0; i < n; ++i, px += stride) {
        if (mask && !mask[i]) continue;
        px[0] = uint8_t(b[i]);
        px[1] = uint8_t(g[i]);
        px[2] = uint8_t(r[i]);
    }
}

}  // namespace tavelo
