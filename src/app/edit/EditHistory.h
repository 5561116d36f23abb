#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/edit/EditHost.h"

class QAction;

namespace tavelo {

class TIEImageEffect;

// Undo and redo of the current photo's adjustments. Every slot edit records the
// chain as it was before the edit; edits of one control that follow each other
// closely (a slider drag, typing a number) make one step. The history lives
// while the photo is open: loading panels from a new chain clears it.
class TEditHistory : public QObject {
    Q_OBJECT
public:
    explicit TEditHistory(QObject* parent = nullptr);
    ~TEditHistory() override;

    void SetHost(TEditHost* host) { fHost = host; }
    // The controls that are refilled after an undo or redo.
    void AddControls(TSlotControls* controls) { fControls.push_back(controls); }

    // Called by a handler before it changes its slot.
    void Record(const void* owner, const char* key, const QString& stepName);
    // A step that is not an adjustment of the photo on screen (ratings of photos in the
    // strip): it is undone and redone by its own functions, and stays when another
    // photo is opened, as it does not belong to one.
    void PushStep(const QString& stepName, std::function<void()> undo, std::function<void()> redo);
    // Forgets the adjustment steps (another photo is open); other steps stay.
    // Puts every slot back to neutral and a RAW photo to the default RAW
    // settings as one step that also holds the RAW settings; the store
    // follows (see TEditHost::WriteBackAdjustments).
    void ResetAll(const QString& stepName);
    void Clear();

    bool CanUndo() const { return !fUndo.empty(); }
    bool CanRedo() const { return !fRedo.empty(); }
    QString UndoName() const;
    QString RedoName() const;
    void Undo();
    void Redo();
    // Ends the current step, so that the next edit starts a new one.
    void Seal() { fLastOwner = nullptr; fLastKey = nullptr; }

    // Edit-menu commands (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y), captioned with the step's name.
    QAction* ActionUndo = nullptr;
    QAction* ActionRedo = nullptr;
    void Retranslate();

    // Edits closer together than this belong to one step (while no mouse button is held).
    int MergeMilliseconds = 1200;

signals:
    void changed();

private:
    struct TSnapshot;
    std::unique_ptr<TSnapshot> Take(const QString& name, bool whole) const;
    void Restore(const TSnapshot& s);
    void Move(std::vector<std::unique_ptr<TSnapshot>>& from, std::vector<std::unique_ptr<TSnapshot>>& to);

    TEditHost* fHost = nullptr;
    std::vector<TSlotControls*> fControls;
    std::vector<std::unique_ptr<TSnapshot>> fUndo, fRedo;
    const void* fLastOwner = nullptr;
    const char* fLastKey = nullptr;
    QElapsedTimer fLastTime;
    bool fRestoring = false;
};

}  // namespace tavelo
