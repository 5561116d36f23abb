#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelo {

// This program's version in tenths (25 is shown as 2.5).
constexpr int kProgramVersion = 25;

struct TVersionLine {
    int Newest = 0;   // A: newest version available
    int Lowest = 0;   // B: lowest version that may still run
};

// "A/B": two decimal integers around the first "/", nothing else on the line.
std::optional<TVersionLine> ParseVersionLine(std::string_view line);

// 26 -> "2.6", 103 -> "10.3", 5 -> ".5" (a "." before the last digit).
std::string VersionText(int version);

// Lines of a UTF-8 change list without the empty ones.
std::vector<std::string> ChangeList(std::string_view text);

}  // namespace tavelo
