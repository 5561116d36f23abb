/*
 * Builds a grayscale view of one colour channel and clears chosen RGB channels, row by row in
 * parallel. ExtractChannel sizes the destination and copies alpha. MapRows then runs a per-pixel
 * byte function (a lambda for the cheap channels, ChannelByte for the rest) and writes that byte
 * to all three channels.
 */
#include "core/processing/Channels.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/base/Bitmap.h"
#include "core/base/ParallelFor.h"

namespace tavelo {

namespace {

// n * 255 / d rounded, halves up (d > 0).
inline uint8_t Ratio255(int n, int d) { return uint8_t((n * 510 + d) / (2 * d)); }

// Each pixel is read before the same position is written, so dst may be src; rows are independent,
// so ParallelFor can split them freely.
template <class F>
void MapRows(const TIEBitmap& src, TIEBitmap& dst, F byteOf) {
    ParallelFor(0, src.Height(), [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const TRGB* s = src.Row(int32_t(y));
            TRGB* d = dst.Row(int32_t(y));
            for (int32_t x = 0; x < src.Width(); ++x) {
                const uint8_t v = byteOf(s[x].r, s[x].g, s[x].b);
                d[x] = TRGB{v, v, v};
            }
        }
    }, 32);
}

}  // namespace

uint8_t ChannelByte(uint8_t r, uint8_t g, uint8_t b, TImageChannel channel) {
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    switch (channel) {
    case TImageChannel::Red: return r;
    case TImageChannel::Green: return g;
    case TImageChannel::Blue: return b;
    // A black pixel has no ink ratio and shows 255. Example: r 0, g 128, b 255 gives max 255 and
    // 255 - Ratio255(255, 255) = 0, the darkest plate value.
    case TImageChannel::Cyan: return mx == 0 ? 255 : uint8_t(255 - Ratio255(mx - r, mx));
    case TImageChannel::Magenta: return mx == 0 ? 255 : uint8_t(255 - Ratio255(mx - g, mx));
    case TImageChannel::Yellow: return mx == 0 ? 255 : uint8_t(255 - Ratio255(mx - b, mx));
    case TImageChannel::Black: return uint8_t(mx);
    case TImageChannel::Hue: return HueByte(r, g, b);
    case TImageChannel::Saturation: return mx == 0 ? 0 : Ratio255(mx - mn, mx);
    case TImageChannel::Value: return uint8_t(mx);
    }
    // Reached only for a value outside the enumeration.
    return 0;
}

void ExtractChannel(const TIEBitmap& src, TImageChannel channel, TIEBitmap& dst) {
    // When dst is src, sizing and the alpha copy are skipped so the pixels still to be read stay
    // in place.
    if (&dst != &src) {
        dst.Allocate(src.Width(), src.Height());
        if (src.HasAlpha()) {
            dst.EnsureAlpha();
            for (int32_t y = 0; y < src.Height(); ++y)
                std::memcpy(dst.AlphaRow(y), src.AlphaRow(y), size_t(src.Width()));
        } else {
            dst.RemoveAlpha();
        }
    }
    // Placed after the sizing so an empty src still leaves dst resized to match.
    if (src.IsEmpty()) return;
    switch (channel) {
    case TImageChannel::Red: MapRows(src, dst, [](uint8_t r, uint8_t, uint8_t) { return r; }); break;
    case TImageChannel::Green: MapRows(src, dst, [](uint8_t, uint8_t g, uint8_t) { return g; }); break;
    case TImageChannel::Blue: MapRows(src, dst, [](uint8_t, uint8_t, uint8_t b) { return b; }); break;
    case TImageChannel::Black:
    case TImageChannel::Value:
        MapRows(src, dst, [](uint8_t r, uint8_t g, uint8_t b) { return std::max({r, g, b}); });
        break;
    // Cyan, Magenta, Yellow, Hue and Saturation go through ChannelByte's switch for every pixel.
    default: {
        // The rest divide by the maximum: a table of n * 255 / d per divisor
        // would be 64k entries; the division is cheap enough next to the memory.
        MapRows(src, dst, [channel](uint8_t r, uint8_t g, uint8_t b) { return ChannelByte(r, g, b, channel); });
    }
    }
}

void RemoveChannels(TIEBitmap& bmp, bool red, bool green, bool blue) {
    if (!(red || green || blue) || bmp.IsEmpty()) return;
    ParallelFor(0, bmp.Height(), [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            TRGB* p = bmp.Row(int32_t(y));
            for (int32_t x = 0; x < bmp.Width(); ++x) {
                if (red) p[x].r = 0;
                if (green) p[x].g = 0;
                if (blue) p[x].b = 0;
            }
        }
    }, 32);
}

}  // namespace tavelo
