#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Color.h"
#include "core/base/Text.h"

namespace tavelo {

// The user's decimal separator for numbers shown or typed ("." until the
// program reads it from the system locale at start-up).
char DecimalSeparator();
void SetDecimalSeparator(char separator);
// The user's thousands separator ("," until set at start-up; may be several bytes of UTF-8).
const std::string& ThousandSeparator();
void SetThousandSeparator(const std::string& separator);

// General float form: at most 15 significant digits, no trailing zeros, exponent
// form ("1.5E-10", "1E20") outside 1e-5 <= |v| < 1e15.
std::string FloatToText(double value, char decimalSeparator);
inline std::string FloatToTextDot(double value) { return FloatToText(value, '.'); }
inline std::string FloatToTextLocale(double value) { return FloatToText(value, DecimalSeparator()); }

// Strict parse with the given separator (surrounding blanks allowed).
std::optional<double> ParseFloat(std::string_view text, char decimalSeparator);
// The lenient rule of number boxes and property values: the user's separator
// first, then the first "," swapped for "." (or the first "." for ",").
std::optional<double> ParseFloatLenient(std::string_view text);

// Decimal or "$"-hexadecimal int32 (leading blanks allowed); nullopt when not a number.
std::optional<int32_t> ParseInt32(std::string_view text);

// "1"/"TRUE"/"T" and "0"/"FALSE"/"F" in any letter case.
std::optional<bool> ParseBool(std::string_view text);

// "r, g, b" (red first).
std::string RGBToText(TRGB c);
// Split at ","; each part trimmed and parsed (non-numbers and missing parts give 0), low byte kept.
TRGB TextToRGB(std::string_view text);

// A colour's standard name, else "$" and eight upper-case hexadecimal digits.
std::string ColorToText(TColor c);
// A standard name (any case) or an int32 text; throws EConvertError otherwise.
TColor TextToColor(std::string_view text);

std::string TrimBlanks(std::string_view s);

}  // namespace tavelo
