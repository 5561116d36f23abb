// Handlers that the browsing and editing code own. Until that code exists they
// do only what the empty window needs; whoever implements one removes it here.
#include "app/shell/MainForm.h"

namespace tavelo {

// Nothing is loaded yet, so no command depends on a photo.
void TMainForm::UpdateCommandState() {}

// No thumbnails yet.
void TMainForm::FitThumbnailSize() {}

// No thumbnails to sort yet.
void TMainForm::cmbSortChange() {}

}  // namespace tavelo
