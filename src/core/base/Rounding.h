#pragma once
#include <cmath>
#include <cstdint>

namespace tavelo {

// Round: to nearest, halves to the even neighbour (the default FP rounding mode).
inline int64_t Round(double v) { return static_cast<int64_t>(std::nearbyint(v)); }
inline int32_t Round32(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
// Trunc: toward zero.
inline int64_t Trunc(double v) { return static_cast<int64_t>(v); }
inline int32_t Trunc32(double v) { return static_cast<int32_t>(v); }

inline uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }
inline uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace tavelo
