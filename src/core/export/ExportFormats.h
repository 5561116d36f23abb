#pragma once
// The export's format list: the sixteen formats of the output parameter set,
// then WebP, AVIF and JPEG XL, whose options travel beside the set.
#include <string>
#include <vector>

#include "core/io/ModernFormats.h"

namespace tavelo {

struct TExportFormat {
    std::string itemText;   // as the list shows it, untranslated
    std::string extension;  // lower case with the dot: ".jpg"
    // The output parameter pages edit this format's options ("Parameters..." enabled).
    bool parameterPage = false;
    // Its options are a TModernFormatOptions, not fields of the parameter set.
    bool modernOptions = false;
};

// In list order; item 0 is the one selected at first.
const std::vector<TExportFormat>& ExportFormats();

// The extension of a list item: the text between the first "*" and the first
// ")" after it, lower case; empty when the item lacks either mark.
std::string ExportItemExtension(const std::string& itemText);

// The format of an extension (lower case with the dot), or null.
const TExportFormat* FindExportFormat(const std::string& extension);

}  // namespace tavelo
