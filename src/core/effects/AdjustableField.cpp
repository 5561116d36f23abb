/*
 * Builds at compile time one TAdjustableField per row of TAVELO_ADJUSTABLE_FIELDS. Each row's
 * member pointer picks, through Entry, a pair of captureless lambdas that read and write that
 * member, either as a double or widened to int32. The table follows the order of the enum
 * generated from the same rows, so AdjustableField indexes it directly by the enum value.
 */
#include "core/effects/AdjustableField.h"

#include <type_traits>
#include <utility>

#include "core/effects/ImageEffect.h"
#include "core/effects/ValueText.h"

namespace tavelo {

namespace {

// The entry of field M, its accessors chosen by the field's type.
template <auto M>
constexpr TAdjustableField Entry(TAdjustable id, const char* name, double min, double max, double fallback,
                                 const char* neutral) {
    using T = std::remove_cvref_t<decltype(std::declval<TIEImageEffect&>().*M)>;
    // The real flag is derived from the member's type, so it matches which accessor pair Entry
    // fills in.
    TAdjustableField f{id, name, std::is_floating_point_v<T>, min, max, fallback, neutral,
                       nullptr, nullptr, nullptr, nullptr};
    if constexpr (std::is_floating_point_v<T>) {
        f.getReal = [](const TIEImageEffect& e) { return double(e.*M); };
        f.setReal = [](TIEImageEffect& e, double v) { e.*M = v; };
    } else {
        // Integer members wider than 32 bits are rejected at compile time, since get only widens
        // to int32.
        static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(int32_t));
        f.get = [](const TIEImageEffect& e) { return int32_t(e.*M); };
        f.set = [](TIEImageEffect& e, int32_t v) { e.*M = T(v); };
    }
    return f;
}

#define TAVELO_ADJUSTABLE_ENTRY(Field, Min, Max, Fallback, Neutral) \
    Entry<&TIEImageEffect::Field>(TAdjustable::Field, #Field, Min, Max, Fallback, Neutral),
constexpr TAdjustableField kFields[] = {TAVELO_ADJUSTABLE_FIELDS(TAVELO_ADJUSTABLE_ENTRY)};
#undef TAVELO_ADJUSTABLE_ENTRY

}  // namespace

double TAdjustableField::NeutralValue() const {
    if (real) return ParseFloat(neutral, '.').value_or(fallback);
    // For integer fields too, a neutral text that does not parse stands for the fallback.
    const auto v = ParseInt32(neutral);
    return v ? double(*v) : fallback;
}

std::span<const TAdjustableField> AdjustableFields() { return kFields; }

// The enum is generated from the same rows in the same order, so its value is the entry's index.
const TAdjustableField& AdjustableField(TAdjustable field) { return kFields[size_t(field)]; }

}  // namespace tavelo
