/*
 * Drives the tool bar's quarter-turn and auto-enhance buttons and keeps them in step with the
 * three turn menu commands and the chain's turn and auto-enhance slots. Clicks and menu commands
 * lead to one handler per group. That handler records an undo step, has the host refresh the slot
 * flags, writes its slot and schedules a preview. LoadPanelsFromChain works the other way and sets
 * the buttons from a chain. A turn also rotates the crop margins and calls CropMoved so the crop
 * controls show them again.
 */
#include "app/edit/ToolbarSlots.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>

#include "app/edit/SkipGuard.h"
#include "app/i18n/Translate.h"
#include "core/effects/EditRules.h"
#include "core/effects/EffectsList.h"
#include "core/i18n/LibraryMessages.h"

namespace tavelo {

TToolbarSlots::TToolbarSlots(const TControls& controls, QObject* parent) : TSlotEditor(parent), c(controls) {
    // The actions form an exclusive group, so checking one in CheckTurnCommand unchecks the other
    // two. ActionTurnNone starts checked to match both turn buttons being up.
    auto* turnCommands = new QActionGroup(this);
    turnCommands->setExclusive(true);
    for (QAction* a : {c.ActionTurnNone, c.ActionTurnLeft, c.ActionTurnRight}) {
        a->setCheckable(true);
        turnCommands->addAction(a);
    }
    c.ActionTurnNone->setChecked(true);
    // Clicking a button lifts the other buttons of its group; clicking a button
    // that is down lifts it.
    auto group = [this](std::initializer_list<QAbstractButton*> buttons, void (TToolbarSlots::*handler)()) {
        for (QAbstractButton* b : buttons) {
            b->setCheckable(true);
            // The initializer list is copied into a vector because the list's backing storage ends
            // with the call to group, while the lambda lives on.
            connect(b, &QAbstractButton::clicked, this, [this, b, buttons = std::vector(buttons), handler] {
                // clicked arrives after the button has toggled, so isChecked is the new state.
                // Pressing a button down lifts the others, and pressing a down button up leaves
                // the whole group up.
                if (b->isChecked())
                    for (QAbstractButton* other : buttons)
                        if (other != b) other->setChecked(false);
                (this->*handler)();
            });
        }
    };
    // Both turn buttons share btTurnRightClick, which reads the state of both buttons rather than
    // which one was clicked.
    group({c.btTurnLeft, c.btTurnRight}, &TToolbarSlots::btTurnRightClick);
    group({c.btAutoEnhance1, c.btAutoEnhance2, c.btAutoEnhance3}, &TToolbarSlots::btAutoEnhanceClick);
    connect(c.ActionTurnNone, &QAction::triggered, this, [this] { ActionTurnNoneExecute(); });
    connect(c.ActionTurnLeft, &QAction::triggered, this, [this] { ActionTurnLeftExecute(); });
    connect(c.ActionTurnRight, &QAction::triggered, this, [this] { ActionTurnRightExecute(); });
}

// A slot is on while any button of its group is down.
void TToolbarSlots::UpdateSlotFlags(TIEImageEffectsList& chain) {
    chain.Items(slotAutoEnhance).Enabled =
        c.btAutoEnhance1->isChecked() || c.btAutoEnhance2->isChecked() || c.btAutoEnhance3->isChecked();
    chain.Items(slotTurn).Enabled = c.btTurnLeft->isChecked() || c.btTurnRight->isChecked();
}

void TToolbarSlots::CheckTurnCommand() {
    if (c.btTurnLeft->isChecked()) c.ActionTurnLeft->setChecked(true);
    else if (c.btTurnRight->isChecked()) c.ActionTurnRight->setChecked(true);
    else c.ActionTurnNone->setChecked(true);
}

void TToolbarSlots::btTurnRightClick() {
    if (!Handling()) return;
    TEditHost& host = *Host();
    // SkipChanges stays set until return, so controls written below, such as the crop panel
    // through CropMoved, run no handlers of their own.
    TSkipGuard guard(host.SkipChanges());
    RecordStep(this, "btTurn", TranslateText("Rotate"));
    // The turn the crop was drawn under, before the flags follow the buttons.
    TIEImageEffectsList* chain = host.Chain();
    TQuarterTurn before = TQuarterTurn::None;
    // A chain that is off, is short of the full slot count, or has its turn slot off counts as
    // unturned. The crop margins are then taken as drawn with no turn.
    if (chain->Enabled() && chain->Count() == kEffectSlotCount && chain->Items(slotTurn).Enabled)
        before = QuarterTurnOf(chain->Items(slotTurn));
    host.UpdateEffectSlots();
    TIEImageEffect& turnSlot = host.Chain()->Items(slotTurn);
    const TQuarterTurn after = c.btTurnLeft->isChecked()    ? TQuarterTurn::Left
                               : c.btTurnRight->isChecked() ? TQuarterTurn::Right
                                                            : TQuarterTurn::None;
    SetQuarterTurn(turnSlot, after);
    if (before != after) {
        // The crop margins turn with the photo, so it stays framed as it was.
        TurnCropMargins(host.Chain()->Items(slotCrop), before, after);
        if (CropMoved) CropMoved();
    }
    CheckTurnCommand();
    host.SchedulePreviewUpdate(false);
}

void TToolbarSlots::ActionTurnNoneExecute() {
    // Each menu command sets the buttons as a click would, then runs the shared turn handler.
    c.btTurnLeft->setChecked(false);
    c.btTurnRight->setChecked(false);
    btTurnRightClick();
}

void TToolbarSlots::ActionTurnLeftExecute() {
    c.btTurnLeft->setChecked(true);
    c.btTurnRight->setChecked(false);
    btTurnRightClick();
}

void TToolbarSlots::ActionTurnRightExecute() {
    c.btTurnRight->setChecked(true);
    c.btTurnLeft->setChecked(false);
    btTurnRightClick();
}

void TToolbarSlots::btAutoEnhanceClick() {
    if (!Handling()) return;
    TEditHost& host = *Host();
    TSkipGuard guard(host.SkipChanges());
    RecordStep(this, "btAutoEnhance", LibraryCaption(241));
    host.UpdateEffectSlots();
    SetAutoEnhance(host.Chain()->Items(slotAutoEnhance), c.btAutoEnhance1->isChecked()   ? TAutoEnhance::Equalize
                                                         : c.btAutoEnhance2->isChecked() ? TAutoEnhance::ToneMapping
                                                         : c.btAutoEnhance3->isChecked() ? TAutoEnhance::WhiteBalance
                                                                                         : TAutoEnhance::None);
    host.SchedulePreviewUpdate(true);
}

void TToolbarSlots::LoadPanelsFromChain(const TIEImageEffectsList& constChain) {
    // The chain is only read below.
    auto& chain = const_cast<TIEImageEffectsList&>(constChain);
    TQuarterTurn turn = TQuarterTurn::None;
    TAutoEnhance enhance = TAutoEnhance::None;
    // A disabled chain leaves every button up, whatever its slots hold.
    if (chain.Enabled()) {
        const TIEImageEffect& turnSlot = chain.Items(slotTurn);
        if (turnSlot.Enabled) turn = QuarterTurnOf(turnSlot);
        const TIEImageEffect& auto_ = chain.Items(slotAutoEnhance);
        if (auto_.Enabled) enhance = AutoEnhanceOfMethod(auto_.AutoEnhance_Method);
    }
    c.btTurnLeft->setChecked(turn == TQuarterTurn::Left);
    c.btTurnRight->setChecked(turn == TQuarterTurn::Right);
    // Setting buttons here does not go through the click handlers, so the menu commands are set to
    // match explicitly.
    CheckTurnCommand();
    c.btAutoEnhance1->setChecked(enhance == TAutoEnhance::Equalize);
    c.btAutoEnhance2->setChecked(enhance == TAutoEnhance::ToneMapping);
    c.btAutoEnhance3->setChecked(enhance == TAutoEnhance::WhiteBalance);
}

}  // namespace tavelo
