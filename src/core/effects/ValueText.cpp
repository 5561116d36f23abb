/*
 * Converts floats, int32 values, booleans, RGB triples and colours to and from text. FloatToText
 * and ParseFloat take the decimal separator as an argument, while ParseFloatLenient and
 * FloatToTextLocale read the process-wide separator. ParseInt32 is the integer rule under
 * TextToRGB and TextToColor. The decimal separator is atomic, and the thousands separator is a
 * plain string meant to be set once.
 */
#include "core/effects/ValueText.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/EIEException.h"

namespace tavelo {

namespace {
std::atomic<char> gDecimalSeparator{'.'};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

char DecimalSeparator() { return gDecimalSeparator.load(); }
// A zero character falls back to '.', so DecimalSeparator never returns zero.
void SetDecimalSeparator(char separator) { gDecimalSeparator = separator ? separator : '.'; }

namespace {
// Set once at start-up on the window thread, read afterwards.
std::string& ThousandSeparatorStore() {
    static std::string s = ",";
    return s;
}
}  // namespace

const std::string& ThousandSeparator() { return ThousandSeparatorStore(); }
void SetThousandSeparator(const std::string& separator) { ThousandSeparatorStore() = separator; }

std::string TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::string FloatToText(double value, char sep) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0) return "0";
    // 15 significant digits, then decide fixed or exponent form on the rounded value.
    char buf[64];
    // "%.14e" gives one digit before the point and fourteen after, which is 15 significant digits
    // rounded. The exponent is then read from this rounded text, so 999999999999999.9 becomes
    // "1.00000000000000e+15" and is printed in exponent form.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    // buf: [-]d.dddddddddddddde[+-]xx
    std::string s(buf);
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    size_t ePos = s.find('e');
    int exponent = std::atoi(s.c_str() + ePos + 1);
    // Drops the point and keeps only the mantissa digits. For example, "1.50000000000000e-10"
    // gives "150000000000000", which the trimming below turns into "15".
    std::string digits = s.substr(0, 1) + s.substr(2, ePos - 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out;
    if (negative) out += '-';
    const double magnitude = std::fabs(value);
    // The exponent test uses the rounded exponent, but the lower bound checks the unrounded
    // magnitude.
    if (exponent < 15 && magnitude >= 0.00001) {
        if (exponent >= 0) {
            // For 1200, the digits are "12" and the exponent is 3, so "12" is padded with two
            // zeros to give "1200".
            if (int(digits.size()) <= exponent + 1) {
                out += digits;
                out.append(size_t(exponent + 1 - int(digits.size())), '0');
            } else {
                // For 3.25, the digits are "325" and the exponent is 0, which gives "3", the
                // separator, then "25".
                out += digits.substr(0, size_t(exponent + 1));
                out += sep;
                out += digits.substr(size_t(exponent + 1));
            }
        } else {
            // For 0.0012, the exponent is -3, which gives "0", the separator, two zeros and "12".
            out += '0';
            out += sep;
            out.append(size_t(-exponent - 1), '0');
            out += digits;
        }
    } else {
        // std::to_string puts no plus sign on the exponent, so 1e20 prints as "1E20" and 1.5e-10
        // as "1.5E-10".
        out += digits[0];
        if (digits.size() > 1) {
            out += sep;
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return out;
}

// Copies the number into a '.'-separated form so that from_chars is independent of locale. A
// leading '+' is dropped. At least one integer or fraction digit is needed, so ".5" and "5." parse
// but "." does not. An exponent must have digits, and any character left over rejects the whole
// text.
std::optional<double> ParseFloat(std::string_view text, char sep) {
    size_t i = 0, n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    while (n > i && IsBlank(text[n - 1])) --n;
    std::string c;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') c += '-';
        ++i;
    }
    size_t intDigits = 0, fracDigits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') { c += text[i++]; ++intDigits; }
    if (i < n && text[i] == sep) {
        c += '.';
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') { c += text[i++]; ++fracDigits; }
    }
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        c += 'e';
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) c += text[i++];
        size_t expDigits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') { c += text[i++]; ++expDigits; }
        if (expDigits == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    double v = 0;
    auto res = std::from_chars(c.data(), c.data() + c.size(), v);
    // from_chars reports out_of_range for both overflow and underflow and leaves v unchanged, so
    // strtod is used to tell the two apart.
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow is not a number here; underflow rounds to zero.
        double probe = std::strtod(c.c_str(), nullptr);
        if (std::isinf(probe)) return std::nullopt;
        return probe;
    }
    if (res.ec != std::errc() || res.ptr != c.data() + c.size()) return std::nullopt;
    return v;
}

// With ',' as the separator, "1.5" first fails and then parses as "1,5". With '.', "1,5" becomes
// "1.5". Only the first occurrence is swapped.
std::optional<double> ParseFloatLenient(std::string_view text) {
    const char sep = DecimalSeparator();
    if (auto v = ParseFloat(text, sep)) return v;
    std::string swapped(text);
    size_t comma = swapped.find(',');
    if (comma != std::string::npos) {
        swapped[comma] = '.';
    } else {
        size_t dot = swapped.find('.');
        if (dot == std::string::npos) return std::nullopt;
        swapped[dot] = ',';
    }
    return ParseFloat(swapped, sep);
}

// Only leading spaces are skipped, and a trailing blank rejects the text. A sign alone, or "$"
// alone, gives nullopt.
std::optional<int32_t> ParseInt32(std::string_view text) {
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= n) return std::nullopt;
    if (text[i] == '$') {
        ++i;
        if (i >= n) return std::nullopt;
        uint64_t v = 0;
        for (; i < n; ++i) {
            char ch = text[i];
            int d;
            if (ch >= '0' && ch <= '9') d = ch - '0';
            else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
            else return std::nullopt;
            v = v * 16 + uint64_t(d);
            // Hexadecimal accepts up to 0xFFFFFFFF and wraps to int32, so "$FFFFFFFF" and "-$1"
            // both give -1.
            if (v > 0xFFFFFFFFull) return std::nullopt;
        }
        uint32_t u = uint32_t(v);
        if (negative) u = uint32_t(0) - u;
        return int32_t(u);
    }
    int64_t v = 0;
    for (; i < n; ++i) {
        char ch = text[i];
        if (ch < '0' || ch > '9') return std::nullopt;
        v = v * 10 + (ch - '0');
        // 2147483648 is allowed here so that "-2147483648" fits. The positive form of that value
        // is rejected by the range check below.
        if (v > int64_t(2147483648LL)) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
    return int32_t(v);
}

// No trimming is done, so " T" is not a boolean.
std::optional<bool> ParseBool(std::string_view text) {
    const std::string u = UpperAscii(text);
    if (u == "1" || u == "TRUE" || u == "T") return true;
    if (u == "0" || u == "FALSE" || u == "F") return false;
    return std::nullopt;
}

std::string RGBToText(TRGB c) {
    return std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b);
}

// Reads at most three parts, and text after a third comma is ignored. A missing or non-numeric
// part gives 0, and a value is cut to its low byte, so 300 becomes 44.
TRGB TextToRGB(std::string_view text) {
    int32_t parts[3] = {0, 0, 0};
    size_t start = 0;
    for (int k = 0; k < 3 && start <= text.size(); ++k) {
        size_t comma = text.find(',', start);
        std::string_view part = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        parts[k] = ParseInt32(TrimBlanks(part)).value_or(0);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return CreateRGB(uint8_t(parts[0]), uint8_t(parts[1]), uint8_t(parts[2]));
}

namespace {
struct NamedColor {
    const char* name;
    TColor value;
};
// Values are in TColor's byte order, with red in the low byte (clRed is 0x0000FF).
constexpr NamedColor kColorNames[] = {
    {"clBlack", 0x000000},   {"clMaroon", 0x000080},    {"clGreen", 0x008000},  {"clOlive", 0x008080},
    {"clNavy", 0x800000},    {"clPurple", 0x800080},    {"clTeal", 0x808000},   {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},  {"clRed", 0x0000FF},       {"clLime", 0x00FF00},   {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},    {"clFuchsia", 0xFF00FF},   {"clAqua", 0xFFFF00},   {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},  {"clDefault", 0x20000000},
};
}  // namespace

std::string ColorToText(TColor c) {
    for (const auto& nc : kColorNames)
        if (nc.value == c) return nc.name;
    char buf[16];
    // A value with no standard name, such as 0x123456, gives "$00123456".
    std::snprintf(buf, sizeof buf, "$%08X", uint32_t(c));
    return buf;
}

TColor TextToColor(std::string_view text) {
    const std::string u = UpperAscii(text);
    for (const auto& nc : kColorNames)
        if (UpperAscii(nc.name) == u) return nc.value;
    // Names are compared with both sides upper-cased. Otherwise the original text goes to
    // ParseInt32, so ColorToText's "$" form reads back as the same value.
    if (auto v = ParseInt32(text)) return *v;
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace tavelo
