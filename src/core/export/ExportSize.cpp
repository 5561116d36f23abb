/*
 * Turns an export size rule into the pixel size of one photo, and parses that rule from its text
 * form. ParseExportSizeRule splits "unit:W:H" and reads each number through ParseNumber.
 * ExportTargetSize then applies the unit to the photo's adjusted size. Every computed side goes
 * through Side for rounding and the upper bound, and the area is checked last against kMaxPixels.
 */
#include "core/export/ExportSize.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace tavelo {

namespace {

// Larger outputs would need more than 1 GB for one 24-bit bitmap.
constexpr double kMaxPixels = double(1u << 30) / 3.0;
// 2^20 = 1048576 pixels is the longest side any rule may produce; Side throws above it.
constexpr double kMaxSide = 1 << 20;

double ParseNumber(const std::string& s) {
    if (s.empty()) throw std::invalid_argument("missing number");
    std::string t = s;
    // A comma is read as the decimal point, so "12,5" gives 12.5.
    for (char& c : t)
        if (c == ',') c = '.';
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    // The whole text must be consumed, so "12px" or "1 2" fail; forms strtod still accepts, such
    // as "inf" or "nan", are refused later by the finiteness checks.
    if (end != t.c_str() + t.size() || errno == ERANGE) throw std::invalid_argument("not a number: " + s);
    return v;
}

int32_t Side(double v) {
    // nearbyint uses the current rounding mode, half to even by default: 2.5 gives 2, 3.5 gives 4,
    // and 0.4 gives 0, which is then raised to 1.
    v = std::nearbyint(v);
    if (v < 1) return 1;
    // Checked after rounding, so 1048576.4 passes and 1048576.6 throws.
    if (v > kMaxSide) throw std::runtime_error("Output size is too large");
    return int32_t(v);
}

}  // namespace

TExportSize ExportTargetSize(const TExportSizeRule& rule, int32_t width, int32_t height) {
    if (rule.unit == esuNoChange) return {width, height};
    if (!(std::isfinite(rule.width) && std::isfinite(rule.height) && rule.width > 0 && rule.height > 0))
        throw std::invalid_argument("The output size must be positive");
    TExportSize s;
    if (rule.unit == esuFit) {
        // A box beyond any bitmap holds every photo as it is.
        const int64_t bw = Side(std::min(rule.width, kMaxSide)), bh = Side(std::min(rule.height, kMaxSide));
        const int64_t w = width, h = height;
        if (w <= bw && h <= bh) return {width, height};
        // Exact integer comparison of the two scale factors bw / w and bh / h.
        if (bw * h <= bh * w) {
            // Photo 4000 x 3000 in a 1000 x 1000 box: 1000*3000 = 3000000 is at most 1000*4000 =
            // 4000000, so the width meets the box and the height is 3000*1000/4000 = 750.
            s.width = int32_t(bw);
            s.height = Side(double(h * bw) / double(w));
        } else {
            s.width = Side(double(w * bh) / double(h));
            s.height = int32_t(bh);
        }
    } else if (rule.unit == esuPixels) {
        s.width = Side(rule.width);
        s.height = Side(rule.height);
    } else {
        // Each side scales on its own: 50 x 25 on a 4000 x 3000 photo gives 2000 x 750.
        s.width = Side(double(width) * (rule.width / 100.0));
        s.height = Side(double(height) * (rule.height / 100.0));
    }
    // esuNoChange and a photo that already fits its box return earlier, so only sizes computed
    // here are held to this area limit.
    if (double(s.width) * double(s.height) > kMaxPixels)
        throw std::runtime_error("Output size " + std::to_string(s.width) + " x " + std::to_string(s.height) +
                                 " is too large");
    return s;
}

TExportSizeRule ParseExportSizeRule(const std::string& text) {
    const size_t a = text.find(':');
    // With no first colon, b stays npos. Everything after the second colon is taken as the height,
    // so a third colon makes ParseNumber fail.
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos) throw std::invalid_argument("size must be px:W:H, pct:W:H or fit:W:H");
    const std::string unit = text.substr(0, a);
    TExportSizeRule r;
    if (unit == "px") r.unit = esuPixels;
    else if (unit == "pct" || unit == "%") r.unit = esuPercent;
    else if (unit == "fit") r.unit = esuFit;
    else throw std::invalid_argument("size unit must be px, pct or fit");
    r.width = ParseNumber(text.substr(a + 1, b - a - 1));
    r.height = ParseNumber(text.substr(b + 1));
    if (!(std::isfinite(r.width) && std::isfinite(r.height) && r.width > 0 && r.height > 0))
        throw std::invalid_argument("size numbers must be positive");
    return r;
}

}  // namespace tavelo
