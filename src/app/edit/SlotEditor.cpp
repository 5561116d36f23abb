/*
 * Connects a group of slot controls to its host and its undo history, accepting the two setters in
 * either order so each side still learns the other. Edit steps go to the history when one is set,
 * and errors go to ErrorReporter when set, else to the general report.
 */
#include "app/edit/SlotEditor.h"

#include "app/edit/EditHistory.h"
#include "app/platform/ErrorReport.h"

namespace tavelo {

void TSlotEditor::SetHost(TEditHost* host) {
    fHost = host;
    if (fHost) fHost->RegisterSlotControls(this);
    if (fHistory) fHistory->SetHost(host);
}

void TSlotEditor::SetHistory(TEditHistory* history) {
    fHistory = history;
    if (fHistory) {
        fHistory->AddControls(this);
        // The history was set after the host, so it learns the host here; SetHost ran while there
        // was no history to pass it to.
        if (fHost) fHistory->SetHost(fHost);
    }
}

void TSlotEditor::RecordStep(const void* owner, const char* key, const QString& stepName) {
    if (fHistory) fHistory->Record(owner, key, stepName);
}

void TSlotEditor::ReportError(const QString& text) const {
    if (ErrorReporter) ErrorReporter(text);
    else ShowGeneralError(text);
}

}  // namespace tavelo
