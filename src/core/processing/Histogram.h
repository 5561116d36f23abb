#pragma once
// Channel counts of an image for histogram displays and clipping shares.
#include <array>
#include <cstdint>

namespace tavelo {

class TIEBitmap;

// The counted channels; gray is the luminance (0.299 R + 0.587 G + 0.114 B,
// rounded), hue the HSV hue byte of ChannelByte.
enum THistogramChannel : uint8_t { hcRed, hcGreen, hcBlue, hcGray, hcHue, hcCount };

struct TImageHistogram {
    std::array<std::array<uint32_t, 256>, hcCount> counts{};
    uint64_t pixels = 0;            // pixels counted
    uint64_t hueCounted = 0;        // of them with a hue (not grey), when hue was counted
    uint64_t shadowClipped = 0;     // pixels with any of red, green, blue at 0
    uint64_t highlightClipped = 0;  // pixels with any of red, green, blue at 255

    // Share of the counted pixels, 0..1 (0 for an empty image).
    double ShadowShare() const { return pixels ? double(shadowClipped) / double(pixels) : 0.0; }
    double HighlightShare() const { return pixels ? double(highlightClipped) / double(pixels) : 0.0; }
    uint32_t Peak(THistogramChannel c) const;
    bool Empty() const { return pixels == 0; }
    bool operator==(const TImageHistogram&) const = default;
};

struct THistogramOptions {
    bool gray = true;   // count the gray channel
    bool hue = false;   // count the hue channel (an HSV conversion per pixel)
    int step = 1;       // count every step-th pixel of every step-th row
};

// Counts the pixels of bmp, in parallel over rows. Colours are the bitmap's
// own straight (not premultiplied) values; fully transparent pixels show
// nothing and are not counted. Grey pixels have no hue and are left out of
// the hue channel.
TImageHistogram ComputeImageHistogram(const TIEBitmap& bmp, const THistogramOptions& options);
// Every pixel: red, green, blue, gray, and hue when asked for.
inline TImageHistogram ComputeImageHistogram(const TIEBitmap& bmp, bool withHue = false) {
    return ComputeImageHistogram(bmp, THistogramOptions{true, withHue, 1});
}
// What the live displays count for a width x height frame: red, green and
// blue of at most about half a million pixels (a 2 MP frame every second
// pixel of every second row); the shape and the clipping shares come out
// the same within a tenth of a percent, at a quarter of the time.
THistogramOptions LiveHistogramOptions(int32_t width, int32_t height);

}  // namespace tavelo
