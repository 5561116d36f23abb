// Quarter turns and flips: plain pixel moves.
#include <algorithm>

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

}  // namespace

void detail::QuarterTurn(TIEBitmap& bmp, int turns) {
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

}  // namespace tavelo
