/*
 * Applies colour adjustments to 8-bit pixels in place. Tonal offsets are built as 256-entry tables
 * per channel and handed to ApplyChannelTables. Saturation, HSL shifts, gray balance and colour
 * replacement convert batches of pixels to HSL, change them and convert back, with a write mask
 * where only some pixels may change. Colorize maps a weighted gray through a table built from the
 * integer HSV model. The Kernel functions return this per-pixel work so other passes can run it
 * too.
 */
#include "core/processing/ColorAdjust.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cmath>

#include "core/base/Rounding.h"
#include "core/processing/ColorHSL.h"
#include "core/processing/ColorHSLBatch.h"
#include "core/processing/ColorMemo.h"

namespace tavelo {

namespace {

// Shared by HSLvar and the gray-scale balance: inside the band, or in one of
// its 20 degree feather bands with weight f, or outside.
enum class Band { Outside, Inside, Feather };

// Hue limits in fractions of a turn (degrees / 360). lo and hi are the outer feather edges, 20
// degrees outside the band and clamped to 0..359. When minHue equals maxHue neither flag is set,
// so only the feather bands can match.
struct HueBand {
    double minH, maxH, lo, hi;
    bool lowerThanUpper, throughRed;
    HueBand(int32_t minHue, int32_t maxHue)
        : minH(minHue / 360.0), maxH(maxHue / 360.0), lo(std::max(int64_t(minHue) - 20, int64_t(0)) / 360.0),
          hi(std::min(int64_t(maxHue) + 20, int64_t(359)) / 360.0), lowerThanUpper(minHue < maxHue),
          throughRed(minHue > maxHue) {}
    Band Classify(double h, double& f) const {
        if ((lowerThanUpper && minH <= h && h <= maxH) || (throughRed && (h >= minH || h <= maxH)))
            return Band::Inside;
        // The lower feather weight rises linearly from 0 at lo to 1 at minH. Example: minHue 100
        // gives lo 80/360, and h 90/360 gives f = 10 / 20 = 0.5.
        if (lo < h && h < minH) {
            f = (h - lo) / (minH - lo);
            return Band::Feather;
        }
        // The upper feather weight falls from 1 at maxH to 0 at hi.
        if (maxH < h && h < hi) {
            f = (hi - h) / (hi - maxH);
            return Band::Feather;
        }
        return Band::Outside;
    }
};

}  // namespace

bool IntensityRGBByRangeTables(TIEIntensityRange range, int32_t red, int32_t green, int32_t blue, uint8_t tr[256],
                               uint8_t tg[256], uint8_t tb[256]) {
    // Other ranges leave the tables unwritten, so callers must check the result.
    if (range != ieirShadows && range != ieirMidtones && range != ieirHighlights) return false;
    for (int i = 0; i < 256; ++i) {
        // Weight by input level: shadows fade toward 255, midtones form a triangle peaking at 1
        // for level 128, and highlights grow toward 255. Example: midtones, red 40, level 64 gives
        // w 0.5, offset 20 and table value 84.
        double w;
        if (range == ieirShadows)
            w = (255 - i) / 255.0;
        else if (range == ieirMidtones)
            w = i < 128 ? i / 128.0 : (256 - i) / 128.0;
        else
            w = i / 255.0;
        // The int64 sum keeps extreme offsets from overflowing before ClampByte.
        tr[i] = ClampByte(int64_t(i) + int64_t(std::nearbyint(red * w)));
        tg[i] = ClampByte(int64_t(i) + int64_t(std::nearbyint(green * w)));
        tb[i] = ClampByte(int64_t(i) + int64_t(std::nearbyint(blue * w)));
    }
    return true;
}

void IntensityRGBByRange(const TPixelRows& rows, TIEIntensityRange range, int32_t red, int32_t green, int32_t blue,
                         TIEProgress* progress) {
    uint8_t tr[256], tg[256], tb[256];
    if (!IntensityRGBByRangeTables(range, red, green, blue, tr, tg, tb)) return;
    // Tables are passed blue first, matching the BGR byte order of the rows.
    ApplyChannelTables(rows, tb, tg, tr, progress);
}

void IntensityRGBAllTables(int32_t red, int32_t green, int32_t blue, uint8_t tr[256], uint8_t tg[256],
                           uint8_t tb[256]) {
    for (int i = 0; i < 256; ++i) {
        // Widened so offsets near the int32 limits clamp instead of overflowing.
        tr[i] = ClampByte(int64_t(i) + red);
        tg[i] = ClampByte(int64_t(i) + green);
        tb[i] = ClampByte(int64_t(i) + blue);
    }
}

void IntensityRGBAll(const TPixelRows& rows, int32_t red, int32_t green, int32_t blue, TIEProgress* progress) {
    uint8_t tr[256], tg[256], tb[256];
    IntensityRGBAllTables(red, green, blue, tr, tg, tb);
    ApplyChannelTables(rows, tb, tg, tr, progress);
}

void AdjustSaturationPixel(double k, uint8_t& r, uint8_t& g, uint8_t& b) {
    const double R = r, G = g, B = b;
    // Each channel becomes Y + k (C - Y), and the first factors are C - Y written out. So k 1
    // keeps the pixel, k 0 gives the gray Y, and k above 1 pushes the channels apart.
    const double Y = 0.3 * R + 0.59 * G + 0.11 * B;
    r = ClampRoundByte((0.7 * R - 0.59 * G - 0.11 * B) * k + Y);
    g = ClampRoundByte((-0.3 * R + 0.41 * G - 0.11 * B) * k + Y);
    b = ClampRoundByte((-0.3 * R - 0.59 * G + 0.89 * B) * k + Y);
}

void AdjustSaturation(TIEBitmap& bmp, int32_t amount, TIEProgress* progress) {
    // amount -100 gives k 0 (gray), 0 gives 1 (unchanged), 50 gives 1.5.
    const double k = (amount + 100.0) / 100.0;
    ApplyPixelKernel(RowsOf(bmp), [k](uint8_t* px, int32_t n) { SaturationRow(k, nullptr, nullptr, nullptr, px, n); },
                     progress);
}

TPixelKernel HSLvarKernel(int32_t hue, int32_t sat, int32_t lum, int32_t minHue, int32_t maxHue) {
    // Hue shift in turns; saturation and lightness shifts in 0..1 units.
    const double dH = hue / 360.0, dS0 = sat / 100.0, dL = lum / 100.0;
    const bool whole = minHue == 0 && maxHue == 0;
    const HueBand band(minHue, maxHue);
    // n <= 64 packed pixels in place.
    return [=](uint8_t* px, int32_t n) {
        double h[kHSLBatch], s[kHSLBatch], l[kHSLBatch];
        uint8_t write[kHSLBatch];
        RGBToHSLBatch(px, 3, n, h, s, l);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* p = px + ptrdiff_t(i) * 3;
            // A gray pixel keeps zero saturation unless the hue also moves.
            const double dS = (dH == 0 && p[0] == p[1] && p[1] == p[2]) ? 0.0 : dS0;
            write[i] = 1;
            // With the whole range, offsets are added unweighted and every pixel is written.
            if (whole) {
                h[i] = h[i] + dH;
                s[i] = s[i] + dS;
                l[i] = l[i] + dL;
                continue;
            }
            // w scales the lightness change: 1 at lightness 0.5, falling to 0 at black and white.
            // a scales brightening by saturation and darkening by its complement.
            const double w = l[i] <= 0.5 ? 2 * l[i] : 2 * (1 - l[i]);
            const double a = dL > 0 ? s[i] : (dL < 0 ? 1 - s[i] : 1.0);
            double f = 0;
            switch (band.Classify(h[i], f)) {
                case Band::Inside:
                    h[i] = h[i] + dH;
                    s[i] = s[i] + dS;
                    l[i] = l[i] + dL * w * a;
                    break;
                case Band::Feather:
                    h[i] = h[i] + dH * f;
                    s[i] = s[i] + dS * f;
                    l[i] = l[i] + dL * f * w * a;
                    break;
                case Band::Outside:
                    write[i] = 0;  // left exactly as it was
                    break;
            }
        }
        // Without a band every pixel is written, so no mask is passed.
        HSLToRGBBatch(h, s, l, px, 3, n, whole ? nullptr : write);
    };
}

void HSLvar(const TPixelRows& rows, int32_t hue, int32_t sat, int32_t lum, int32_t minHue, int32_t maxHue,
            TIEProgress* progress) {
    ApplyPixelKernel(rows, HSLvarKernel(hue, sat, lum, minHue, maxHue), progress);
}

TRGB IntegerHSVToRGB(int32_t hue, int32_t saturation, int32_t value) {
    // Hue is meant to be brought into range by one turn; a stored value further
    // out is reduced fully so that the sector stays 0..5.
    int64_t hh = hue;
    // Example: -30 becomes 330. 725 becomes 365 after one turn, and the modulo below then reduces
    // it to 5.
    if (hh < 0)
        hh += 360;
    else if (hh > 359)
        hh -= 360;
    if (hh < 0 || hh > 359) hh = ((int64_t(hue) % 360) + 360) % 360;
    // The model runs on 0..99, so 99 means full saturation and full value.
    const int64_t S = std::clamp(saturation, 0, 99), V = std::clamp(value, 0, 99);
    // The model's triple is in the order the pixel stores its bytes: blue,
    // green, red. Hue 0 is therefore blue and the default sepia hue (181)
    // a warm yellow-brown.
    int64_t c0, c1, c2;
    if (S == 0) {
        c0 = c1 = c2 = V;
    } else {
        // With 99 as one, p = V (1 - S/99). q and t divide by 5940 = 99 * 60 to fold in the
        // position f inside the 60 degree sector. Each term is truncated by integer division.
        const int64_t f = hh % 60, sector = hh / 60;
        const int64_t p = V - S * V / 99;
        const int64_t q = V - S * V * f / 5940;
        const int64_t t = V - S * V * (60 - f) / 5940;
        switch (sector) {
            case 0: c0 = V; c1 = t; c2 = p; break;
            case 1: c0 = q; c1 = V; c2 = p; break;
            case 2: c0 = p; c1 = V; c2 = t; break;
            case 3: c0 = p; c1 = q; c2 = V; break;
            case 4: c0 = t; c1 = p; c2 = V; break;
            // Sector 5, hues 300..359.
            default: c0 = V; c1 = p; c2 = q; break;
        }
    }
    // Scales 0..99 to bytes; 99 gives 255.
    auto byte = [](int64_t c) { return ClampRoundByte(c / 99.0 * 255); };
    TRGB out;
    out.b = byte(c0);
    out.g = byte(c1);
    out.r = byte(c2);
    return out;
}

namespace {
// The value for a gray level: Trunc(gray * factor), limited to 0..99 later.
int32_t ColorizeValue(int32_t gray, double factor) {
    // The range checks come before the int conversion, which is undefined for NaN or values
    // outside int32. Other negatives, and values above 99, are clamped by IntegerHSVToRGB.
    // Example: gray 200 with factor 0.4 gives 80.
    const double v = gray * factor;
    if (!(v > -1e9)) return 0;  // NaN or far below: black
    if (v > 1e9) return 99;
    return int32_t(v);
}
}  // namespace

namespace {
// Only 256 gray levels exist: each is mapped once.
void ColorizeTable(int32_t hue, int32_t saturation, double factor, TRGB table[256]) {
    for (int gray = 0; gray < 256; ++gray) table[gray] = IntegerHSVToRGB(hue, saturation, ColorizeValue(gray, factor));
}
inline void ColorizePixels(const TRGB* table, uint8_t* p, int32_t n, int32_t stride) {
    for (int32_t x = 0; x < n; ++x, p += stride) {
        // Gray weights 21, 71 and 8 are applied to red, green and blue (p[2], p[1], p[0]). They
        // sum to 100, so the index is at most 25500 >> 8 = 99 and entries 100..255 are not read
        // here.
        const TRGB c = table[(21 * p[2] + 71 * p[1] + 8 * p[0]) >> 8];
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }
}
}  // namespace

TPixelKernel ColorizeKernel(int32_t hue, int32_t saturation, double factor) {
    // The shared pointer is captured by value, so every copy of the kernel reads the one table and
    // keeps it alive.
    auto table = std::make_shared<std::array<TRGB, 256>>();
    ColorizeTable(hue, saturation, factor, table->data());
    return [table](uint8_t* px, int32_t n) { ColorizePixels(table->data(), px, n, 3); };
}

void Colorize(TIEBitmap& bmp, int32_t hue, int32_t saturation, double factor, TIEProgress* progress) {
    const TPixelRows rows = RowsOf(bmp);
    if (!rows.Valid()) return;
    // A stack table suffices because every band finishes before Colorize returns.
    TRGB table[256];
    ColorizeTable(hue, saturation, factor, table);
    ForEachRowBand(rows.Height, progress, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y) ColorizePixels(table, rows.Row(y), rows.Width, 3);
    });
}

void ColorizePalette(TRGB* palette, int32_t count, int32_t hue, int32_t saturation, double factor) {
    if (!palette) return;
    // At most 256 entries change; a count of zero or less changes none.
    for (int32_t i = 0; i < std::min(count, 256); ++i) {
        TRGB& e = palette[i];
        // Same gray weights as ColorizePixels, read from the named fields.
        const int32_t gray = (21 * e.r + 71 * e.g + 8 * e.b) >> 8;
        e = IntegerHSVToRGB(hue, saturation, ColorizeValue(gray, factor));
    }
}

TPixelKernel GrayScaleBalanceKernel(int32_t amount, int32_t minHue, int32_t maxHue, bool desaturate) {
    // amount in percent becomes a lightness offset in 0..1 units.
    const double t = amount / 100.0;
    const HueBand band(minHue, maxHue);
    return [=](uint8_t* px, int32_t n) {
        double h[kHSLBatch], s[kHSLBatch], l[kHSLBatch];
        RGBToHSLBatch(px, 3, n, h, s, l);
        for (int32_t i = 0; i < n; ++i) {
            const double w = l[i] <= 0.5 ? 2 * l[i] : 2 * (1 - l[i]);
            // u is taken before desaturate clears the saturation, so the weighting follows the
            // original colour.
            const double u = t > 0 ? s[i] : (t < 0 ? 1 - s[i] : 1.0);
            if (desaturate) s[i] = 0;
            double f = 0;
            switch (band.Classify(h[i], f)) {
                case Band::Inside: l[i] = l[i] + t * w * u; break;
                case Band::Feather: l[i] = l[i] + t * f * w * u; break;
                case Band::Outside: break;
            }
        }
        // Every pixel goes back through HSL, also those outside the band.
        HSLToRGBBatch(h, s, l, px, 3, n);
    };
}

void GrayScaleBalancePass(const TPixelRows& rows, int32_t amount, int32_t minHue, int32_t maxHue, bool desaturate,
                          TIEProgress* progress) {
    ApplyPixelKernel(rows, GrayScaleBalanceKernel(amount, minHue, maxHue, desaturate), progress);
}

TPixelKernel ReplaceColorKernel(int32_t hue, int32_t sat, int32_t lum, TRGB color, int32_t fuzziness) {
    double th, ts, tl;
    RGBToHSL(color.r, color.g, color.b, th, ts, tl);
    // fuzziness in percent is the half width of one window used for hue, saturation and lightness
    // alike.
    const double r = fuzziness / 100.0;
    if (!(r > 0)) return {};  // no pixel can lie strictly inside an empty window
    return [=](uint8_t* px, int32_t n) {
        double h[kHSLBatch], s[kHSLBatch], l[kHSLBatch];
        uint8_t write[kHSLBatch];
        RGBToHSLBatch(px, 3, n, h, s, l);
        bool any = false;
        for (int32_t i = 0; i < n; ++i) {
            const double hi = h[i], si = s[i], li = l[i];
            // A pixel changes only when all three components lie strictly inside the window.
            write[i] = th - r < hi && hi < th + r && ts - r < si && si < ts + r && tl - r < li && li < tl + r;
            if (!write[i]) continue;
            any = true;
            // a and b are tent weights, 1 at the target and 0 at the window edge, for hue and
            // lightness only. Example: fuzziness 10 and hue 0.05 above the target give a = 0.5.
            const double a = hi <= th ? (hi - (th - r)) / r : (th + r - hi) / r;
            const double b = li <= tl ? (li - (tl - r)) / r : (tl + r - li) / r;
            h[i] = hi + hue / 360.0 * a * b;
            s[i] = si + sat / 100.0 * a * b;
            l[i] = li + lum / 100.0 * a * b;
        }
        // A batch with no match is not converted back, so its bytes stay exactly as read.
        if (any) HSLToRGBBatch(h, s, l, px, 3, n, write);
    };
}

void ReplaceColor(const TPixelRows& rows, int32_t hue, int32_t sat, int32_t lum, TRGB color, int32_t fuzziness,
                  TIEProgress* progress) {
    const TPixelKernel kernel = ReplaceColorKernel(hue, sat, lum, color, fuzziness);
    // An empty kernel means nothing can change, so the rows are not visited.
    if (kernel) ApplyPixelKernel(rows, kernel, progress);
}

}  // namespace tavelo
