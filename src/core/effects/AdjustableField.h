#pragma once
// What the core knows of each field the adjustment column edits: its range,
// the value of a text that is no number, its neutral text and its accessors.
// The window binds its controls to these entries by field.
#include <cstdint>
#include <span>

#include "core/effects/ImageEffectFields.h"

namespace tavelo {

class TIEImageEffect;

// One value per row of TAVELO_ADJUSTABLE_FIELDS, named after its field.
enum class TAdjustable : uint8_t {
#define TAVELO_ADJUSTABLE_ID(Field, ...) Field,
    TAVELO_ADJUSTABLE_FIELDS(TAVELO_ADJUSTABLE_ID)
#undef TAVELO_ADJUSTABLE_ID
};

struct TAdjustableField {
    TAdjustable id;
    const char* name;     // the field's name
    bool real;            // a double field (getReal / setReal); otherwise an integer one (get / set)
    double min, max;      // the range a slider offers, in the field's units; 0, 0: none
    double fallback;      // the value a typed text that is no number stands for
    const char* neutral;  // the text that leaves the operation out of the chain
    // Integer fields: read widened to int32; written as the field's type takes
    // the value (a byte field keeps the low byte). Null for a double field.
    int32_t (*get)(const TIEImageEffect&);
    void (*set)(TIEImageEffect&, int32_t);
    // Double fields; null for an integer field.
    double (*getReal)(const TIEImageEffect&);
    void (*setReal)(TIEImageEffect&, double);

    bool HasRange() const { return min < max; }
    // The value the neutral text stands for.
    double NeutralValue() const;
};

// Every entry, in the order of TAVELO_ADJUSTABLE_FIELDS.
std::span<const TAdjustableField> AdjustableFields();
const TAdjustableField& AdjustableField(TAdjustable field);

}  // namespace tavelo
