// Handlers that the browsing and editing code own. Until that code exists they
// do only what the empty window needs; whoever implements one removes it here.
#include "app/shell/MainForm.h"

namespace tavelo {

// No photo is ever open yet: nothing to save.
void TMainForm::SaveCurrentAdjustments() {}

}  // namespace tavelo
