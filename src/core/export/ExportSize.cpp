#include "core/export/ExportSize.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace tavelo {

namespace {

// Larger outputs would need more than 1 GB for one 24-bit bitmap.
constexpr double kMaxPixels = double(1u << 30) / 3.0;
constexpr double kMaxSide = 1 << 20;

double ParseNumber(const std::string& s) {
    if (s.empty()) throw std::invalid_argument("missing number");
    std::string t = s;
    for (char& c : t)
        if (c == ',') c = '.';
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || errno == ERANGE) throw std::invalid_argument("not a number: " + s);
    return v;
}

int32_t Side(double v) {
    v = std::nearbyint(v);
    if (v < 1) return 1;
    if (v > kMaxSide) throw std::runtime_error("Output size is too large");
    return int32_t(v);
}

}  // namespace

TExportSize ExportTargetSize(const TExportSizeRule& rule, int32_t width, int32_t height) {
    if (rule.unit == esuNoChange) return {width, height};
    if (!(std::isfinite(rule.width) && std::isfinite(rule.height) && rule.width > 0 && rule.height > 0))
        throw std::invalid_argument("The output size must be positive");
    TExportSize s;
    if (rule.unit == esuPixels) {
        s.width = Side(rule.width);
        s.height = Side(rule.height);
    } else {
        s.width = Side(double(width) * (rule.width / 100.0));
        s.height = Side(double(height) * (rule.height / 100.0));
    }
    if (double(s.width) * double(s.height) > kMaxPixels)
        throw std::runtime_error("Output size " + std::to_string(s.width) + " x " + std::to_string(s.height) +
                                 " is too large");
    return s;
}

TExportSizeRule ParseExportSizeRule(const std::string& text) {
    const size_t a = text.find(':');
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos) throw std::invalid_argument("size must be px:W:H or pct:W:H");
    const std::string unit = text.substr(0, a);
    TExportSizeRule r;
    if (unit == "px") r.unit = esuPixels;
    else if (unit == "pct" || unit == "%") r.unit = esuPercent;
    else throw std::invalid_argument("size unit must be px or pct");
    r.width = ParseNumber(text.substr(a + 1, b - a - 1));
    r.height = ParseNumber(text.substr(b + 1));
    if (!(std::isfinite(r.width) && std::isfinite(r.height) && r.width > 0 && r.height > 0))
        throw std::invalid_argument("size numbers must be positive");
    return r;
}

}  // namespace tavelo
