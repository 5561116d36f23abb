/*
 * Implements ASCII-only case helpers and a strict UTF-8 decoder. The comparisons fold each byte
 * through the character form of LowerAscii, so bytes outside A to Z, including UTF-8 lead and
 * continuation bytes, must match exactly. DecodeUtf8 walks the string through NextCodePoint, which
 * never fails: a malformed sequence yields its first byte as a code point, and decoding resumes at
 * the next byte.
 */
#include "core/base/Text.h"

namespace tavelo {

std::string LowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = LowerAscii(c);
    return r;
}

std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = UpperAscii(c);
    return r;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && EqualsNoCase(s.substr(s.size() - tail.size()), tail);
}

char32_t NextCodePoint(const unsigned char* p, size_t n, size_t& i) {
    const uint32_t b = p[i];
    // True when the k-th byte after the lead exists and has the 10xxxxxx continuation form.
    auto cont = [&](size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
    // Starting at 0xC2 rules out overlong two-byte forms such as C0 80, which would otherwise
    // decode to U+0000.
    if (b >= 0xC2 && b <= 0xDF && cont(1)) {
        const uint32_t c = ((b & 0x1F) << 6) | (p[i + 1] & 0x3F);
        i += 2;
        return c;
    }
    if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
        const uint32_t c = ((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
        // Three-byte values below U+0800 are overlong, and D800 to DFFF are surrogates; both fall
        // through to the single-byte case.
        if (c >= 0x800 && !(c >= 0xD800 && c <= 0xDFFF)) {
            i += 3;
            return c;
        }
    } else if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        const uint32_t c =
            ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
        // The range check rejects overlong F0 forms, and F4 followed by 90 or higher, which would
        // exceed U+10FFFF.
        if (c >= 0x10000 && c <= 0x10FFFF) {
            i += 4;
            return c;
        }
    }
    // For an invalid or cut-off sequence, the byte itself is the code point: a lone 0xE9 gives
    // U+00E9.
    ++i;
    return b;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
    if (from.empty()) return s;
    // The search resumes after the inserted text, so replacing "a" by "aa" in "aa" gives "aaaa"
    // instead of looping.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    // Each code point takes at least one byte, so the byte count bounds the output length.
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size();) out += NextCodePoint(p, s.size(), i);
    return out;
}

}  // namespace tavelo
