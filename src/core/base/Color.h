#pragma once
#include <cstdint>

namespace tavelo {

// Three bytes in memory order blue, green, red.
struct TRGB {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    friend bool operator==(const TRGB&, const TRGB&) = default;
};
static_assert(sizeof(TRGB) == 3);

// 0x00BBGGRR, red in the low byte. -1 means "the processing object's background colour".
using TColor = int32_t;

inline TRGB CreateRGB(uint8_t r, uint8_t g, uint8_t b) { return TRGB{b, g, r}; }
inline TColor RGBToColor(TRGB c) { return int32_t(c.r) | (int32_t(c.g) << 8) | (int32_t(c.b) << 16); }
inline TRGB ColorToRGB(TColor c) {
    return TRGB{uint8_t((c >> 16) & 0xFF), uint8_t((c >> 8) & 0xFF), uint8_t(c & 0xFF)};
}

}  // namespace tavelo
