#pragma once
// The filter list of the file-open dialog: every readable type together first, then
// one entry per format.
#include <QString>
#include <vector>

namespace tavelo {

struct TFileFilter {
    QString caption;  // what the box shows, with its patterns
    QString mask;     // "*.jpg;*.jpeg;..."
};

const std::vector<TFileFilter>& OpenDialogFilters();

}  // namespace tavelo
