#pragma once
// One colour channel of an image as an 8-bit grayscale image, and removing
// red, green or blue. Every kernel works on rows in parallel; the alpha plane
// is carried over unchanged.
#include <cstdint>

namespace tavelo {

class TIEBitmap;

enum class TImageChannel : uint8_t { Red, Green, Blue, Cyan, Magenta, Yellow, Black, Hue, Saturation, Value };

// HSV hue of a colour in 256 steps over the circle (red 0, yellow 42, green 85,
// cyan 128, blue 170, magenta 213); 0 for a grey.
inline uint8_t HueByte(uint8_t r, uint8_t g, uint8_t b) {
    const int mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    const int d = mx - mn;
    if (d == 0) return 0;
    // Sixths of the circle in 256 steps each (truncated toward zero), 0..1535.
    int h;
    if (mx == r) {
        h = (int(g) - int(b)) * 256 / d;
        if (h < 0) h += 1536;
    } else if (mx == g) {
        h = 512 + (int(b) - int(r)) * 256 / d;
    } else {
        h = 1024 + (int(r) - int(g)) * 256 / d;
    }
    return uint8_t(h / 6);
}

// The byte a channel view shows for one colour:
// - Red, Green, Blue: the channel's value;
// - Cyan, Magenta, Yellow, Black: 255 minus the ink of the usual conversion
//   (K = 255 - max, C = (max - R) / max, ...), so the view looks like the
//   printing plate: dark where the ink lies;
// - Hue: HueByte; Saturation: (max - min) / max in 0..255; Value: max.
// Fractions are rounded to the nearest byte, halves up.
uint8_t ChannelByte(uint8_t r, uint8_t g, uint8_t b, TImageChannel channel);

// dst := the channel of src as gray (the same byte in blue, green and red).
// dst may be src.
void ExtractChannel(const TIEBitmap& src, TImageChannel channel, TIEBitmap& dst);

// Sets red, green or blue (those asked for) of every pixel to 0.
void RemoveChannels(TIEBitmap& bmp, bool red, bool green, bool blue);

}  // namespace tavelo
