/*
 * Recognises the WebP, AVIF and JPEG XL extensions and maps the shared effort of 0..9 onto each
 * encoder's own scale by linear rounding.
 */
#include "core/io/ModernFormats.h"

#include <algorithm>
#include <cmath>

namespace tavelo {

namespace {
// 0..9 onto lo..hi, to the nearest step (halves to even).
int32_t Scale(int32_t effort, int32_t lo, int32_t hi) {
    const int32_t e = std::clamp(effort, kModernEffortMin, kModernEffortMax);
    // For effort 4: WebP gets round(4 * 6 / 9 = 2.67) = 3, and JPEG XL gets 3 + round(4 * 6 / 9) =
    // 6.
    return lo + int32_t(std::nearbyint(double(e) * (hi - lo) / kModernEffortMax));
}
}  // namespace

bool IsModernFormatExtension(const std::string& e) { return e == ".webp" || e == ".avif" || e == ".jxl"; }

int32_t WebpEffort(int32_t effort) { return Scale(effort, 0, 6); }
int32_t AvifEffort(int32_t effort) { return Scale(effort, 0, 9); }
int32_t JxlEffort(int32_t effort) { return Scale(effort, 3, 9); }

}  // namespace tavelo
