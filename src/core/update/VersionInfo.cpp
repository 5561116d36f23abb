/*
 * Parses "A/B" version lines with a strict integer reader, turns a version in tenths into text,
 * and keeps the non-empty lines of a change list.
 */
#include "core/update/VersionInfo.h"

#include <charconv>

#include "core/i18n/Translation.h"

namespace tavelo {

// std::from_chars accepts no leading '+', so the '+' is dropped after the digit check. "+07" gives
// 7, while "-", "" or "1 " give nothing, and a value beyond int fails as out of range.
static std::optional<int> StrictInt(std::string_view s) {
    // Digits only, optionally signed: a blank or anything else makes the line malformed.
    if (s.empty()) return std::nullopt;
    size_t start = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (start == s.size()) return std::nullopt;
    for (size_t i = start; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
    if (s[0] == '+') s.remove_prefix(1);
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Only the first "/" splits the line, so "26/20/1" fails because "20/1" is not all digits.
std::optional<TVersionLine> ParseVersionLine(std::string_view line) {
    const size_t slash = line.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    auto a = StrictInt(line.substr(0, slash));
    auto b = StrictInt(line.substr(slash + 1));
    if (!a || !b) return std::nullopt;
    return TVersionLine{*a, *b};
}

std::string VersionText(int version) {
    // "25" reads "2.5": a point before the last digit.
    const std::string digits = std::to_string(version);
    return digits.substr(0, digits.size() - 1) + "." + digits.substr(digits.size() - 1);
}

std::vector<std::string> ChangeList(std::string_view text) {
    std::vector<std::string> out;
    for (auto& line : SplitTextLines(text))
        if (!line.empty()) out.push_back(std::move(line));
    return out;
}

}  // namespace tavelo
