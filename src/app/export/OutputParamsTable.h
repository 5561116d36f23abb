#pragma once
// The output-parameter pages, declared once: for each format the fields of the
// parameter set its page edits, the control that edits each, its range or
// items and its caption. One page class walks these declarations; the tests
// walk them too.
#include <cstdint>
#include <span>
#include <string>

#include "core/io/IOParams.h"

namespace tavelo {

enum class TOutputControlKind : uint8_t {
    Check,   // check box: 0 or 1
    Slider,  // slider and number box side by side
    List,    // drop-down list of items, each standing for one value
    Number,  // number box
};

// One value a field can take, as a list shows it.
struct TOutputItem {
    const char* caption;  // translation key
    int value;
};

// A field of the parameter set seen as the integer its control shows. Most
// are one member; a few are derived from several (paper size, orientation,
// the JPEG 2000 mode) and have a name of their own.
struct TOutputField {
    const char* name;  // the member's name; also the control's object name
    int (*get)(const TIOParams&);
    void (*set)(TIOParams&, int);
};

struct TOutputControl {
    TOutputField field;
    TOutputControlKind kind;
    const char* caption;                  // translation key of the label or check box
    int min = 0, max = 0;                 // Slider and Number
    std::span<const TOutputItem> items;   // List
    const char* suffix = nullptr;         // unit after the number (translation key), none when null
    // The control is enabled only while this holds for the edited set (always when null).
    bool (*enabled)(const TIOParams&) = nullptr;
};

struct TOutputPage {
    const char* extension;  // ".jpg", ".tif", ...
    const char* title;      // translation key of the window caption
    std::span<const TOutputControl> controls;
};

// Every page, in the order of the export dialog's format list.
std::span<const TOutputPage> OutputPages();
// The page of a lower-case extension with its dot; null when the format has none.
const TOutputPage* OutputPageFor(const std::string& extension);

// Paper sizes the PDF page offers, in points, upright.
struct TPaperSize {
    const char* caption;  // translation key
    int32_t width, height;
};
std::span<const TPaperSize> PaperSizes();

// How the JPEG 2000 encoder limits the file: a fraction of the uncompressed
// size, a target quality, or not at all.
enum TJ2000Mode : int { j2kRate = 0, j2kQuality = 1, j2kLossless = 2 };
TJ2000Mode J2000Mode(const TIOParams& p);

}  // namespace tavelo
