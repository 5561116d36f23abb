/*
 * Keeps one tone curve per channel as control points, fits a natural cubic spline through them and
 * samples it into a 256-entry byte table. Points arrive through SetCurvePoints or
 * ReadCurveFromStr; both run ComputeSpline, then BuildTable. ApplyTables composes each colour
 * table with the ieccRGB table, and ApplyCurve maps every pixel through the result.
 * WriteCurveToStr writes the text form that ReadCurveFromStr parses.
 */
#include "core/processing/ColorCurve.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/EIEException.h"
#include "core/base/ParallelFor.h"
#include "core/base/Rounding.h"
#include "core/processing/ColorHSL.h"

namespace tavelo {

namespace {

// Drops spaces and control bytes at both ends.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return s.substr(a, b - a);
}

// A decimal int32 with optional sign; anything else reads as 0.
int32_t ToIntOrZero(const std::string& item) {
    const std::string s = Trim(item);
    if (s.empty()) return 0;
    size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    if (i == s.size()) return 0;
    for (size_t j = i; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9') return 0;
    // More than ten digits cannot fit int32, and the cap keeps strtoll in range. For example,
    // 2147483648 passes here and then fails the range test, giving 0.
    if (s.size() - i > 10) return 0;
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (v < INT32_MIN || v > INT32_MAX) return 0;
    return int32_t(v);
}

// Every separator ends an item, so adjacent separators give empty items and an empty string gives
// one empty item.
std::vector<std::string> Split(const std::string& s, const char* separators) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (std::strchr(separators, c)) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

[[noreturn]] void Unsupported() { throw EIEException("Unsupported curve format"); }

}  // namespace

TIEColorCurve::TIEColorCurve() { ResetAllCurves(); }

void TIEColorCurve::ResetAllCurves() {
    for (int c = 0; c < kChannels; ++c) ResetChannelCurve(TIECurveChannel(c));
}

void TIEColorCurve::ResetChannelCurve(TIECurveChannel channel) {
    // An out-of-range channel is ignored here, whereas SetCurvePoints throws.
    if (channel >= kChannels) return;
    Channel& c = fChannels[channel];
    // Clears the spline data, then sets the identity curve (0,0)-(255,255) and its identity table.
    c = Channel{};
    c.count = 2;
    c.points[0] = {0, 0};
    c.points[1] = {255, 255};
    for (int i = 0; i < 256; ++i) c.table[size_t(i)] = uint8_t(i);
}

TIEColorCurve::TPoint TIEColorCurve::GetCurvePoint(TIECurveChannel channel, int32_t index) const {
    if (channel >= kChannels || index < 0 || index >= fChannels[channel].count) throw EListIndexError(index, channel < kChannels ? fChannels[channel].count : 0);
    return fChannels[channel].points[size_t(index)];
}

int32_t TIEColorCurve::GetCurvePointCount(TIECurveChannel channel) const {
    return channel < kChannels ? fChannels[channel].count : 0;
}

const uint8_t* TIEColorCurve::Table(TIECurveChannel channel) const {
    // Clamps the channel to the last one instead of throwing.
    return fChannels[std::min<size_t>(channel, kChannels - 1)].table.data();
}

void TIEColorCurve::SetCurvePoints(TIECurveChannel channel, const TPoint* points, int32_t count) {
    // Validation happens before any change, so a rejected call leaves the channel as it was.
    if (channel >= kChannels || !points || count < 2 || count > kMaxPoints) Unsupported();
    Channel& c = fChannels[channel];
    c.count = count;
    std::copy(points, points + count, c.points.begin());
    ComputeSpline(c);
    // 255 fills the table above the last point only if no segment wrote a value.
    uint8_t last = 255;
    BuildTable(c, last);
}

// Only y values are compared: one or two points with first y 0 and second y 255 count as default,
// whatever their x.
bool TIEColorCurve::CurveSpecified() const {
    for (const Channel& c : fChannels)
        if (!(c.count <= 2 && c.count >= 1 && c.points[0].y == 0 && (c.count < 2 || c.points[1].y == 255)))
            return true;
    return false;
}

// Channels are separated by '|', each written as flattened x,y pairs; the default channel gives
// 0,0,255,255.
std::string TIEColorCurve::WriteCurveToStr() const {
    std::string out;
    for (int ch = 0; ch < kChannels; ++ch) {
        if (ch) out += '|';
        const Channel& c = fChannels[size_t(ch)];
        for (int32_t i = 0; i < c.count; ++i) {
            if (i) out += ',';
            out += std::to_string(c.points[size_t(i)].x) + ',' + std::to_string(c.points[size_t(i)].y);
        }
    }
    return out;
}

// Solves the tridiagonal system for the second derivatives, which are zero at both ends. diag is 2
// (h[k-1] + h[k]) and rhs is six times the slope change at each inner point. With two points no
// loop runs and the curve is a straight line.
void TIEColorCurve::ComputeSpline(Channel& c) {
    const int32_t n = c.count;
    auto& P = c.secondDerivative;
    auto& h = c.segmentWidth;
    P.fill(0);
    h.fill(0);
    if (n < 2) return;
    const auto& pt = c.points;
    std::array<float, kMaxPoints> diag{}, rhs{};
    for (int32_t i = 0; i <= n - 2; ++i) h[size_t(i)] = float(double(pt[size_t(i) + 1].x) - double(pt[size_t(i)].x));
    for (int32_t i = 1; i <= n - 2; ++i) {
        const size_t k = size_t(i);
        diag[k] = float(2.0 * (double(pt[k + 1].x) - double(pt[k - 1].x)));
        rhs[k] = float(6.0 * ((double(pt[k + 1].y) - double(pt[k].y)) / double(h[k]) -
                              (double(pt[k].y) - double(pt[k - 1].y)) / double(h[k - 1])));
    }
    // Forward elimination: each step is computed in double and stored as float, and the table
    // bytes depend on that rounding.
    for (int32_t i = 2; i <= n - 2; ++i) {
        const size_t k = size_t(i);
        rhs[k] = float(double(rhs[k]) - double(rhs[k - 1]) * double(h[k - 1]) / double(diag[k - 1]));
        diag[k] = float(double(diag[k]) - double(h[k - 1]) * double(h[k - 1]) / double(diag[k - 1]));
    }
    P[0] = 0;
    P[size_t(n) - 1] = 0;
    // Back substitution from the last inner point.
    for (int32_t i = n - 2; i >= 1; --i) {
        const size_t k = size_t(i);
        P[k] = float((double(rhs[k]) - double(h[k]) * double(P[k + 1])) / double(diag[k]));
    }
}

// t runs 0..1 across the segment and s = 1 - t; the second derivatives bend the linear blend of
// the end y values. Example: zero derivatives, points (0,0) and (255,255), x 100 gives 100.
float TIEColorCurve::Evaluate(const Channel& c, int32_t segment, int32_t x) const {
    const size_t a = size_t(segment);
    const double ha = c.segmentWidth[a];
    const float t = float((double(x) - double(c.points[a].x)) / ha);
    const float s = float(1.0 - double(t));
    const double td = t, sd = s;
    const double S = td * c.points[a + 1].y + sd * c.points[a].y +
                     ha * ha * ((td * td * td - td) * double(c.secondDerivative[a + 1]) +
                                (sd * sd * sd - sd) * double(c.secondDerivative[a])) /
                         6;
    return float(S);
}

void TIEColorCurve::BuildTable(Channel& c, uint8_t& lastValue) {
    const int32_t n = c.count;
    if (n < 1) return;
    // A shared knot is written by both neighbouring segments, the later one last.
    for (int32_t i = 1; i <= n - 1; ++i) {
        const int64_t x0 = c.points[size_t(i) - 1].x, x1 = c.points[size_t(i)].x;
        // Only the part of a segment inside 0..255 has table entries.
        for (int64_t x = std::max<int64_t>(x0, 0); x <= std::min<int64_t>(x1, 255); ++x) {
            // Truncated into 0..255, not rounded.
            const uint8_t v = ClampTruncByte(Evaluate(c, i - 1, int32_t(x)));
            c.table[size_t(x)] = v;
            lastValue = v;
        }
    }
    // Left of the first point the table holds that point's clamped y, and right of the last it
    // repeats lastValue. Example: points (10,20) and (200,240) give 20 for 0..9 and table[200] for
    // 201..255.
    const int64_t first = c.points[0].x, last = c.points[size_t(n) - 1].x;
    const uint8_t y0 = ClampByte(int64_t(c.points[0].y));
    for (int64_t x = 0; x < std::min<int64_t>(first, 256); ++x) c.table[size_t(x)] = y0;
    for (int64_t x = std::max<int64_t>(last + 1, 0); x <= 255; ++x) c.table[size_t(x)] = lastValue;
}

void TIEColorCurve::ReadCurveFromStr(const std::string& text) {
    // Only spline data is cleared, so channels with no group in the text keep their points and
    // tables.
    for (Channel& c : fChannels) {
        c.secondDerivative.fill(0);
        c.segmentWidth.fill(0);
    }
    std::string body = Trim(text);
    // A CR LF pair is one line break.
    std::string norm;
    norm.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') continue;
        norm += body[i];
    }
    // '|', CR and LF all separate channels; the Trim above stops a trailing line break from making
    // an empty group.
    const std::vector<std::string> groups = Split(norm, "|\r\n");
    // Carried across channels: a channel whose segments write nothing fills its tail with the
    // previous channel's last value.
    uint8_t lastValue = 255;
    for (size_t k = 0; k < groups.size(); ++k) {
        // A throw leaves the groups before it already stored.
        if (k >= size_t(kChannels)) Unsupported();
        const std::string g = Trim(groups[k]);
        if (g.empty()) Unsupported();
        // Enough to know the group is too long without splitting all of it.
        if (size_t(std::count(g.begin(), g.end(), ',')) > size_t(2 * kMaxPoints)) Unsupported();
        const std::vector<std::string> items = Split(g, ",");
        // An odd trailing item is ignored and unreadable numbers read as 0. Example:
        // 0,0,128,160,255,255 gives three points.
        const size_t count = items.size() / 2;
        if (count < 2 || count > size_t(kMaxPoints)) Unsupported();
        Channel& c = fChannels[k];
        c.count = int32_t(count);
        for (size_t j = 0; j < count; ++j) c.points[j] = {ToIntOrZero(items[2 * j]), ToIntOrZero(items[2 * j + 1])};
        ComputeSpline(c);
        BuildTable(c, lastValue);
    }
}

void TIEColorCurve::ApplyTables(uint8_t red[256], uint8_t green[256], uint8_t blue[256]) const {
    // Each value goes through its own channel table, then the ieccRGB table. Example: red 100 ->
    // 120 and master 120 -> 130 give red[100] = 130.
    const auto& m = fChannels[ieccRGB].table;
    for (int v = 0; v < 256; ++v) {
        red[v] = m[fChannels[ieccRed].table[size_t(v)]];
        green[v] = m[fChannels[ieccGreen].table[size_t(v)]];
        blue[v] = m[fChannels[ieccBlue].table[size_t(v)]];
    }
}

void TIEColorCurve::ApplyCurve(TIEBitmap& bmp) const {
    if (bmp.IsEmpty()) return;
    uint8_t r[256], g[256], b[256];
    ApplyTables(r, g, b);
    const int32_t w = bmp.Width();
    ParallelFor(0, bmp.Height(), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* p = bmp.Scanline(int32_t(y));
            // Pixels are three bytes in blue, green, red order.
            for (int32_t x = 0; x < w; ++x, p += 3) {
                p[0] = b[p[0]];
                p[1] = g[p[1]];
                p[2] = r[p[2]];
            }
        }
    }, 8);
}

}  // namespace tavelo
