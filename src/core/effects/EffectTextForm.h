#pragma once
// Pieces of the text form shared with the descriptions.
#include <string>

#include "core/effects/ImageEffect.h"

namespace tavelo {

// Appends the parts that the text form writes for the group of operation op, in
// order, each after a separator (none for peAll and values above the last operation).
void AppendTextFormValues(const TIEImageEffect& e, TPreviewEffect op, char separator, std::string& out);

// The kernel's text: each of the nine values, row by row, with "/" and the divisor.
std::string UserFilterText(const TGraphFilter& f);

}  // namespace tavelo
