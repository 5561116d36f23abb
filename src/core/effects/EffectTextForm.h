#pragma once
// Pieces of the text form shared with the descriptions.
#include <string>
#include <vector>

#include "core/effects/ImageEffect.h"

namespace tavelo {

// The parts that the text form writes for the group of operation op, in order
// (none for peAll and for values above the last operation).
std::vector<std::string> TextFormValues(const TIEImageEffect& e, TPreviewEffect op);

// The kernel's text: each of the nine values, row by row, with "/" and the divisor.
std::string UserFilterText(const TGraphFilter& f);

}  // namespace tavelo
