/*
 * Keeps the photo's adjustment history as two stacks of snapshots of the host's twelve-slot chain.
 * Record takes a snapshot before a slot edit and merges further edits of the same control into
 * that step. PushStep and ResetAll add steps of their own and then Seal, and any new step empties
 * the redo stack. Undo and Redo pop the top step: a step with its own functions runs them; any
 * other is replaced by a fresh snapshot of the current chain and then written back into the chain.
 * While Restore writes, Record, ResetAll and Clear do nothing, and every registered control is
 * refilled.
 */
#include "app/edit/EditHistory.h"

#include <QAction>
#include <QApplication>
#include <algorithm>

#include "app/edit/SkipGuard.h"
#include "app/i18n/Translate.h"
#include "core/effects/EffectsList.h"
#include "core/io/ImageIO.h"

namespace tavelo {

// hasSlots is false when the chain had no enabled twelve slots; restoring such a snapshot switches
// every slot off.
struct TEditHistory::TSnapshot {
    QString name;
    bool hasSlots = false;
    std::vector<std::unique_ptr<TIEImageEffect>> effects;
    // A step of its own (PushStep): these run instead of restoring slots.
    std::function<void()> undo, redo;
    bool Own() const { return bool(undo); }
    // A whole-photo step: the RAW settings too, and the store follows.
    bool whole = false;
    bool hasRaw = false;
    bool rawOwn = false;
    TIOParams raw;
};

TEditHistory::TEditHistory(QObject* parent) : QObject(parent) {
    ActionUndo = new QAction(this);
    ActionUndo->setObjectName(QStringLiteral("ActionUndo"));
    ActionUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    ActionRedo = new QAction(this);
    ActionRedo->setObjectName(QStringLiteral("ActionRedo"));
    ActionRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(ActionUndo, &QAction::triggered, this, [this] { Undo(); });
    connect(ActionRedo, &QAction::triggered, this, [this] { Redo(); });
    // Every change updates the captions and the enabled state of both actions.
    connect(this, &TEditHistory::changed, this, [this] { Retranslate(); });
    Retranslate();
}

TEditHistory::~TEditHistory() = default;

QString TEditHistory::UndoName() const { return fUndo.empty() ? QString() : fUndo.back()->name; }
QString TEditHistory::RedoName() const { return fRedo.empty() ? QString() : fRedo.back()->name; }

void TEditHistory::Retranslate() {
    ActionUndo->setText(CanUndo() ? TranslateText("Undo") + " " + UndoName() : TranslateText("Undo"));
    ActionRedo->setText(CanRedo() ? TranslateText("Redo") + " " + RedoName() : TranslateText("Redo"));
    ActionUndo->setEnabled(CanUndo());
    ActionRedo->setEnabled(CanRedo());
}

// RAW settings are taken only for a whole step. Effects are copied only from an enabled chain of
// at least twelve items, and then every item is copied.
std::unique_ptr<TEditHistory::TSnapshot> TEditHistory::Take(const QString& name, bool whole) const {
    auto s = std::make_unique<TSnapshot>();
    s->name = name;
    s->whole = whole;
    if (whole && fHost) s->hasRaw = fHost->TakeRawSettings(s->raw, s->rawOwn);
    TIEImageEffectsList* chain = fHost ? fHost->Chain() : nullptr;
    if (chain && chain->Enabled() && chain->Count() >= kEffectSlotCount) {
        s->hasSlots = true;
        for (int i = 0; i < chain->Count(); ++i) {
            auto e = std::make_unique<TIEImageEffect>();
            e->Assign(chain->Items(i));
            s->effects.push_back(std::move(e));
        }
    }
    return s;
}

void TEditHistory::Record(const void* owner, const char* key, const QString& stepName) {
    if (fRestoring || !fHost) return;
    // owner and key are compared as pointers, so a control must pass the same key literal each
    // time.
    const bool sameControl = owner == fLastOwner && key == fLastKey && !fUndo.empty();
    const bool held = QApplication::mouseButtons() != Qt::NoButton;
    // A merged edit keeps the older snapshot, which is the chain before the run began; restarting
    // the clock extends the run. With 1200 ms, edits at 0, 1000 and 2100 ms make one step, since
    // each gap is under 1200.
    if (sameControl && (held || (fLastTime.isValid() && fLastTime.elapsed() < MergeMilliseconds))) {
        fLastTime.restart();
        return;
    }
    fUndo.push_back(Take(stepName, false));
    fRedo.clear();
    fLastOwner = owner;
    fLastKey = key;
    fLastTime.restart();
    emit changed();
}

void TEditHistory::PushStep(const QString& stepName, std::function<void()> undo, std::function<void()> redo) {
    auto s = std::make_unique<TSnapshot>();
    s->name = stepName;
    s->undo = std::move(undo);
    s->redo = std::move(redo);
    fUndo.push_back(std::move(s));
    fRedo.clear();
    // Sealing makes the next Record start a new step, even for the control edited last.
    Seal();
    emit changed();
}

void TEditHistory::ResetAll(const QString& stepName) {
    if (fRestoring || !fHost || !fHost->Chain()) return;
    // This snapshot of the chain before the reset becomes the undo step. The neutral snapshot has
    // hasSlots false, so Restore turns every slot off.
    std::unique_ptr<TSnapshot> before = Take(stepName, true);
    // Neutral slots, and the defaults for a RAW photo's settings.
    TSnapshot neutral;
    neutral.whole = true;
    neutral.hasRaw = before->hasRaw;
    if (neutral.hasRaw) {
        neutral.raw = before->raw;
        SetRAWDefaults(neutral.raw);
    }
    fUndo.push_back(std::move(before));
    fRedo.clear();
    Restore(neutral);
    Seal();
    emit changed();
}

void TEditHistory::Clear() {
    if (fRestoring) return;
    // Only steps with their own functions stay, such as ratings, since those are not tied to the
    // photo.
    auto keepOwn = [](std::vector<std::unique_ptr<TSnapshot>>& v) {
        v.erase(std::remove_if(v.begin(), v.end(), [](const auto& s) { return !s->Own(); }), v.end());
    };
    keepOwn(fUndo);
    keepOwn(fRedo);
    Seal();
    emit changed();
}

void TEditHistory::Restore(const TSnapshot& s) {
    TIEImageEffectsList* chain = fHost ? fHost->Chain() : nullptr;
    if (!chain) return;
    // fRestoring stops Record from adding steps for the writes below. SkipChanges stops the
    // controls' handlers while they are refilled.
    TSkipGuard restoring(fRestoring);
    {
        TSkipGuard guard(fHost->SkipChanges());
        // A step taken before the slots existed goes back to twelve neutral slots.
        if (!chain->Enabled() || chain->Count() < kEffectSlotCount) fHost->UpdateEffectSlots();
        for (int i = 0; i < kEffectSlotCount; ++i) {
            if (s.hasSlots) {
                chain->Items(i).Assign(*s.effects[size_t(i)]);
            } else {
                TIEImageEffect neutral;
                neutral.Operation = kEffectSlotOperations[size_t(i)];
                neutral.Enabled = false;
                chain->Items(i).Assign(neutral);
            }
        }
        for (TSlotControls* c : fControls) c->LoadPanelsFromChain(*chain);
        fHost->UpdateEffectSlots();
        if (s.hasRaw) fHost->RestoreRawSettings(s.raw, s.rawOwn);
    }
    // The render request comes after both guards are released.
    fHost->SchedulePreviewUpdate(false);
    if (s.whole) fHost->WriteBackAdjustments();
}

void TEditHistory::Move(std::vector<std::unique_ptr<TSnapshot>>& from, std::vector<std::unique_ptr<TSnapshot>>& to) {
    if (!from.empty() && from.back()->Own()) {
        std::unique_ptr<TSnapshot> step = std::move(from.back());
        from.pop_back();
        (&from == &fUndo ? step->undo : step->redo)();
        to.push_back(std::move(step));
        Seal();
        emit changed();
        return;
    }
    if (from.empty() || !fHost || !fHost->Chain()) return;
    std::unique_ptr<TSnapshot> target = std::move(from.back());
    from.pop_back();
    // The chain as it is now goes onto the other stack, under the same name and wholeness, so the
    // move can be reversed.
    to.push_back(Take(target->name, target->whole));
    Restore(*target);
    Seal();
    emit changed();
}

void TEditHistory::Undo() { Move(fUndo, fRedo); }
void TEditHistory::Redo() { Move(fRedo, fUndo); }

}  // namespace tavelo
