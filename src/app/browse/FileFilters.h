#pragma once
// The filter list of the file-open dialog: every readable type together first, then
// one entry per format.
#include <QString>
#include <vector>

namespace tavelo {

struct TFileFilter {
    QString caption;  // what the box shows, with its patterns, in English
    QString mask;     // "*.jpg;*.jpeg;..."
    // The entries that are not the name of a format ("Common graphics", "All
    // files", "Camera RAW") are shown in the interface language.
    enum TKind { fkFormat, fkCommon, fkAll, fkRaw } kind = fkFormat;
};

const std::vector<TFileFilter>& OpenDialogFilters();
// What the filter box shows for an entry, in the interface language.
QString FilterCaption(const TFileFilter& filter);

}  // namespace tavelo
