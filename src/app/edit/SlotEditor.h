#pragma once
#include <QObject>
#include <QString>
#include <functional>

#include "app/edit/EditHost.h"

namespace tavelo {

class TEditHistory;

// What every group of slot controls shares: the host it edits, the undo
// history its edits are recorded in, and the general error report.
class TSlotEditor : public QObject, public TSlotControls {
    Q_OBJECT
public:
    using QObject::QObject;

    // Registers with the host; null detaches (no photo: handlers do nothing).
    void SetHost(TEditHost* host);
    TEditHost* Host() const { return fHost; }
    void SetHistory(TEditHistory* history);
    TEditHistory* History() const { return fHistory; }

    // A handler may act: a photo is open and the program is not writing controls itself.
    bool Handling() const { return fHost && !fHost->SkipChanges() && fHost->Chain(); }
    void RecordStep(const void* owner, const char* key, const QString& stepName);
    void ReportError(const QString& text) const;
    // The general error report; tests replace it.
    std::function<void(const QString&)> ErrorReporter;

private:
    TEditHost* fHost = nullptr;
    TEditHistory* fHistory = nullptr;
};

}  // namespace tavelo
