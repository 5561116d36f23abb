#pragma once
// WebP, AVIF and JPEG XL: the output formats that came after the sixteen.
// Their options have no place in the output parameter set (whose stream is
// fixed), so they travel beside it and are kept by the window as settings.
#include <cstdint>
#include <string>

namespace tavelo {

struct TModernFormatOptions {
    // 1 (smallest file) .. 100 (best picture); ignored when lossless.
    int32_t quality = 85;
    bool lossless = false;
    // How hard the encoder works for a smaller file: 0 (fastest) .. 9
    // (slowest, smallest), mapped onto each encoder's own scale.
    int32_t effort = 4;
    bool operator==(const TModernFormatOptions&) const = default;
};

inline constexpr int32_t kModernQualityMin = 1, kModernQualityMax = 100;
inline constexpr int32_t kModernEffortMin = 0, kModernEffortMax = 9;

// Whether a lower-case extension (".webp") is one of these formats.
bool IsModernFormatExtension(const std::string& extension);

// The encoders' own effort for an effort of 0..9 (clamped): WebP 0..6,
// the AV1 encoder 0..9, JPEG XL 3..9 (its fastest modes give poor pictures).
int32_t WebpEffort(int32_t effort);
int32_t AvifEffort(int32_t effort);
int32_t JxlEffort(int32_t effort);

}  // namespace tavelo
