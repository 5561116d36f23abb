#pragma once

// Byte-string helpers shared by the core: ASCII case folding and UTF-8 decoding.
// Case folding is ASCII only on purpose: std::tolower follows the process locale
// (the window sets one), which would make names and extensions compare differently
// from the command line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavelo {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool EndsWithNoCase(std::string_view s, std::string_view tail);

// Every occurrence of `from` replaced by `to`, left to right; text that `to`
// brings in is not searched again. An empty `from` changes nothing.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to);

// Decodes the code point at p[i] (i < n) and advances i. Only well-formed UTF-8 is
// decoded: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off
// sequence. Any other byte stands for itself (as an 8-bit character) and advances i by one.
char32_t NextCodePoint(const unsigned char* p, size_t n, size_t& i);

std::u32string DecodeUtf8(std::string_view s);

}  // namespace tavelo
