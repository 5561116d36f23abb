#pragma once
#include <cstdint>
#include <string>

namespace tavelo {

enum TExportSizeUnit : uint8_t { esuNoChange, esuPixels, esuPercent, esuFit };

// The size asked for in the export: the photo's own size, fixed pixel numbers
// for every photo, percentages of each photo's adjusted size, or a box of
// width x height pixels that each photo is fitted into.
struct TExportSizeRule {
    TExportSizeUnit unit = esuNoChange;
    double width = 0;
    double height = 0;
};

struct TExportSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const TExportSize&) const = default;
};

// The output size of a photo of the given (adjusted) size. Pixel fields and
// percentages are taken to the nearest integer with halves to even; a side
// that comes to less than one pixel becomes one.
// Fit: the box's sides are taken to integers first; a photo that fits the
// box already keeps its size (never enlarged); otherwise the side that meets
// the box first becomes the box's side exactly and the other keeps the
// photo's proportion, rounded half to even (at least one pixel), so the
// result never exceeds the box. Throws std::invalid_argument
// for a rule with a non-positive or non-finite number and std::runtime_error
// for a size beyond what a bitmap may hold.
TExportSize ExportTargetSize(const TExportSizeRule& rule, int32_t width, int32_t height);

// Parses "px:W:H", "pct:W:H" (also "%:W:H") or "fit:W:H"; throws std::invalid_argument.
TExportSizeRule ParseExportSizeRule(const std::string& text);

}  // namespace tavelo
