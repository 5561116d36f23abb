#pragma once
// The slider-and-box rows of the adjustment column, declared once. Every panel
// builds its rows, their handlers, the neutral test, loading and re-captioning
// from this table; the tests walk the same table. What a row edits (range,
// fall-back, neutral text, accessors) is the core's entry of its field.
#include <cstdint>
#include <span>

#include <QString>

#include "app/edit/EditHost.h"
#include "core/effects/AdjustableField.h"
#include "core/effects/ImageEffect.h"

namespace tavelo {

enum class TRowKind : uint8_t {
    Integer,  // slider and box, integer field
    Lens,     // as Integer, and the lens method is written first
    Gamma,    // slider in tenths, decimal box with the user's separator
    Angle,    // slider in tenths, box read with either separator
    Levels,   // box only, tied to a ruler grip; the field keeps the low byte
    Crop,     // box only
};

struct TControlRow {
    TEffectSlot slot;
    TRowKind kind;
    TAdjustable field;
    const char* box;
    const char* slider;   // null for box-only rows
    const char* label;    // null when the row has no label of its own
    const char* caption;  // translation key of the label
    bool colon;           // ":" appended after the lookup
    int page;             // slider page size

    const TAdjustableField& Field() const { return AdjustableField(field); }
    // The slider's range: the field's, in tenths for Gamma and Angle.
    int SliderMin() const;
    int SliderMax() const;
    // The slider position of a field value: tenths for Gamma (cut) and Angle (rounded).
    int SliderPosition(double value) const;
};

// Every row of every panel, in panel order (slot) and row order within a panel.
std::span<const TControlRow> AdjustmentRows();
// The rows of one slot.
std::span<const TControlRow> RowsOfSlot(TEffectSlot slot);

// The shortest decimal form with the user's separator ("1", "1.5", "10").
QString ShortestDecimal(double v);
// "0.#": at most one decimal, the user's separator.
QString FormatAngle(double v);
// The angle box's reading: the user's separator, else "," and "." swapped once; `fallback` otherwise.
double ReadAngle(const QString& text, double fallback);

}  // namespace tavelo
