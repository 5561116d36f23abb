/*
 * Tone adjustments that map channel values through lookup tables. Exposure, Contrast3 and
 * GammaCorrect build a 256-entry table, use the identity for channels left unselected, and
 * ApplyChannelTables runs them over the rows in bands. ToneRange instead builds a 101-entry
 * lightness curve and applies it in HSL space, one batch of pixels at a time. Each table or curve
 * builder returns false when the request changes nothing or is out of range, and the caller then
 * leaves the pixels untouched. GammaCorrect48 does the same with 65536-entry tables on 16-bit
 * data.
 */
#include "core/processing/ToneAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/processing/ColorHSL.h"
#include "core/processing/ColorHSLBatch.h"
#include "core/processing/ColorMemo.h"

namespace tavelo {

void ApplyChannelTables(const TPixelRows& rows, const uint8_t tb[256], const uint8_t tg[256], const uint8_t tr[256],
                        TIEProgress* progress) {
    if (!rows.Valid()) return;
    const int32_t w = rows.Width, ps = rows.PixelStride;
    // Byte 0 of each pixel goes through the blue table, byte 1 through green and byte 2 through
    // red. Bytes beyond the third in a wider PixelStride are left alone.
    ForEachRowBand(rows.Height, progress, [&](int32_t y0, int32_t y1) {
        // Local copies: byte stores into the rows cannot change them, so
        // nothing is reloaded per pixel.
        uint8_t b[256], g[256], r[256];
        std::memcpy(b, tb, 256);
        std::memcpy(g, tg, 256);
        std::memcpy(r, tr, 256);
        const int32_t width = w, stride = ps;
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t* p = rows.Row(y);
            for (int32_t x = 0; x < width; ++x, p += stride) {
                p[0] = b[p[0]];
                p[1] = g[p[1]];
                p[2] = r[p[2]];
            }
        }
    });
}

static void Identity(uint8_t t[256]) {
    for (int i = 0; i < 256; ++i) t[i] = uint8_t(i);
}

void ExposureTable(int32_t amount, uint8_t table[256]) {
    // Example: amount 50 maps 200 to 300, limited to 255. Amount -50 maps 200 to 100, and amount
    // -100 maps every entry to 0.
    const double k = 1 + amount / 100.0;
    for (int i = 0; i < 256; ++i) {
        const double v = i * k;
        // Entries below 0 (only possible for a negative amount) and above 255
        // (only for a positive one) are limited; Trunc goes toward zero.
        table[i] = ClampTruncByte(v);
    }
}

void Exposure(TIEBitmap& bmp, int32_t amount, TIEProgress* progress) {
    uint8_t t[256];
    ExposureTable(amount, t);
    ApplyChannelTables(RowsOf(bmp), t, t, t, progress);
}

bool Contrast3Table(int32_t amount, int32_t midOffset, uint8_t table[256]) {
    // Pivot p = midOffset + 100. For k >= 0 the slope is k/50 + 1, so k = 50 doubles and maps 200
    // to 255 after limiting. For k < 0, s / 25 is integer division, so the slope changes in steps
    // of 25 in k. Example: k = -1 gives 1/2, k = -50 gives 1/3 and k = -100 gives 1/5.
    if (amount == 0) return false;
    const int32_t k = std::clamp(amount, -255, 255);
    const int32_t m = std::clamp(midOffset, -100, 100);
    const int32_t s = k + 100;
    const double f = k < 0 ? 1.0 / (5.0 - s / 25.0) : k / 50.0 + 1.0;
    const int32_t p = m + 100;
    for (int i = 0; i < 256; ++i) table[i] = ClampTruncByte((i - p) * f + p);
    return true;
}

void Contrast3(TIEBitmap& bmp, int32_t amount, int32_t midOffset, bool red, bool green, bool blue,
               TIEProgress* progress) {
    uint8_t t[256], id[256];
    if (!Contrast3Table(amount, midOffset, t)) return;
    Identity(id);
    ApplyChannelTables(RowsOf(bmp), blue ? t : id, green ? t : id, red ? t : id, progress);
}

bool ToneRangeCurve(TIEToneRange kind, int32_t lo, int32_t hi, int32_t amount, double curve[101]) {
    // Empty or one-step ranges and a zero amount change nothing.
    if (lo == 100 || hi == 0 || hi <= lo || amount == 0 || int64_t(hi) - lo <= 1) return false;
    // The curve has 101 entries; a range reaching outside it has no meaning.
    if (lo < 0 || hi > 100) return false;
    if (kind != ietrHighlights && kind != ietrShadows && kind != ietrMidtones) return false;
    // The curve is indexed by lightness percent and starts as the identity. Highlights adds a ramp
    // that grows from lo to hi, Shadows one that grows from hi down to lo, and Midtones one that
    // rises to mid and falls back. Example: highlights 50..100 with amount 20 gives step 0.2,
    // curve[50] = 50.2 and curve[100] = 110.2, limited to 100. Entries outside lo..hi keep the
    // identity.
    const int32_t d = hi - lo;
    const int32_t mid = int32_t(lo + d / 2.0);
    const double step = kind == ietrMidtones ? (amount / 2.0) / (mid - lo) : (amount / 2.0) / d;
    for (int i = 0; i <= 100; ++i) curve[i] = i;
    double sum = 0;
    if (kind == ietrHighlights) {
        for (int i = lo; i <= hi; ++i) {
            sum = sum + step;
            curve[i] = curve[i] + sum;
        }
    } else if (kind == ietrShadows) {
        for (int i = hi; i >= lo; --i) {
            sum = sum + step;
            curve[i] = curve[i] + sum;
        }
    } else {
        for (int i = lo; i <= mid; ++i) {
            sum = sum + step;
            curve[i] = curve[i] + sum;
        }
        for (int i = mid + 1; i <= hi; ++i) {
            sum = sum - step;
            curve[i] = curve[i] + sum;
        }
    }
    // Only the side the amount pushes toward is limited, 0 for negative amounts and 100 for
    // positive ones.
    for (int i = 0; i <= 100; ++i) {
        if (amount < 0) {
            if (curve[i] < 0) curve[i] = 0;
        } else if (curve[i] > 100) {
            curve[i] = 100;
        }
    }
    return true;
}

void ToneRangePixel(const double curve[101], uint8_t& r, uint8_t& g, uint8_t& b) {
    double h, s, l;
    RGBToHSL(r, g, b, h, s, l);
    // Lightness in 0..1 is truncated to a percent index 0..100.
    const double l2 = curve[int32_t(l * 100)] / 100;
    HSLToRGB(h, s, l2, r, g, b);
}

void ToneRangeLightness(const double curve[101], double lightness[101]) {
    for (int i = 0; i <= 100; ++i) lightness[i] = curve[i] / 100;
}

void ToneRangeRow(const double lightness[101], uint8_t* row, int32_t width) {
    double h[kHSLBatch], s[kHSLBatch], l[kHSLBatch];
    // Pixels are converted in batches of kHSLBatch 3-byte pixels, and the last batch may be
    // shorter.
    for (int32_t x0 = 0; x0 < width; x0 += kHSLBatch) {
        const int32_t n = std::min(kHSLBatch, width - x0);
        uint8_t* px = row + ptrdiff_t(x0) * 3;
        RGBToHSLBatch(px, 3, n, h, s, l);
        for (int32_t i = 0; i < n; ++i) l[i] = lightness[int32_t(l[i] * 100)];
        HSLToRGBBatch(h, s, l, px, 3, n);
    }
}

void ToneRange(TIEBitmap& bmp, TIEToneRange kind, int32_t lo, int32_t hi, int32_t amount, TIEProgress* progress) {
    double curve[101], lightness[101];
    if (!ToneRangeCurve(kind, lo, hi, amount, curve)) return;
    ToneRangeLightness(curve, lightness);
    ApplyPixelKernel(RowsOf(bmp), [&lightness](uint8_t* px, int32_t n) { ToneRangeRow(lightness, px, n); }, progress);
}

bool GammaTable(double gamma, uint8_t table[256]) {
    // The check rejects zero, negative and NaN gamma. Example: gamma 2 maps 64 to (64/255)^0.5 *
    // 255, about 127.75, which becomes 128.
    if (!(gamma > 0)) return false;
    const double e = 1 / gamma;
    for (int i = 0; i < 256; ++i) table[i] = ClampRoundByte(std::pow(i / 255.0, e) * 255);
    return true;
}

void GammaCorrect(const TPixelRows& rows, double gamma, bool red, bool green, bool blue, TIEProgress* progress) {
    uint8_t t[256], id[256];
    if (!GammaTable(gamma, t)) return;
    Identity(id);
    ApplyChannelTables(rows, blue ? t : id, green ? t : id, red ? t : id, progress);
}

void GammaCorrect(TIEBitmap& bmp, double gamma, bool red, bool green, bool blue, TIEProgress* progress) {
    GammaCorrect(RowsOf(bmp), gamma, red, green, blue, progress);
}

void GammaCorrect48(uint16_t* data, int32_t width, int32_t height, ptrdiff_t rowStride, double gamma, bool red,
                    bool green, bool blue, TIEProgress* progress) {
    // rowStride counts uint16 elements and must hold three per pixel.
    if (!data || width <= 0 || height <= 0 || rowStride < ptrdiff_t(width) * 3 || !(gamma > 0)) return;
    std::vector<uint16_t> t(65536), id(65536);
    const double e = 1 / gamma;
    for (int i = 0; i < 65536; ++i) {
        const double v = std::nearbyint(std::pow(i / 65535.0, e) * 65535);
        t[size_t(i)] = uint16_t(v < 0 ? 0 : (v > 65535 ? 65535 : v));
        id[size_t(i)] = uint16_t(i);
    }
    const uint16_t* tb = blue ? t.data() : id.data();
    const uint16_t* tg = green ? t.data() : id.data();
    const uint16_t* tr = red ? t.data() : id.data();
    // As in the 8-bit path, element 0 of each pixel takes the blue table and element 2 the red
    // one.
    ForEachRowBand(height, progress, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) {
            uint16_t* p = data + ptrdiff_t(y) * rowStride;
            for (int32_t x = 0; x < width; ++x, p += 3) {
                p[0] = tb[p[0]];
                p[1] = tg[p[1]];
                p[2] = tr[p[2]];
            }
        }
    });
}

}  // namespace tavelo
