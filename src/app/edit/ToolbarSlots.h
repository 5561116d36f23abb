#pragma once
#include <functional>

#include "app/edit/SlotEditor.h"

class QAbstractButton;
class QAction;

namespace tavelo {

// The tool bar's slot controls: the auto-enhance buttons (slot 0) and the
// quarter-turn buttons with their three menu commands (slot 1). In each group
// at most one button is down and all may be up.
class TToolbarSlots : public TSlotEditor {
    Q_OBJECT
public:
    struct TControls {
        QAbstractButton* btTurnLeft;
        QAbstractButton* btTurnRight;
        QAbstractButton* btAutoEnhance1;
        QAbstractButton* btAutoEnhance2;
        QAbstractButton* btAutoEnhance3;
        QAction* ActionTurnNone;
        QAction* ActionTurnLeft;
        QAction* ActionTurnRight;
    };
    TToolbarSlots(const TControls& controls, QObject* parent);

    void UpdateSlotFlags(TIEImageEffectsList& chain) override;
    void LoadPanelsFromChain(const TIEImageEffectsList& chain) override;

    void btTurnRightClick();
    void ActionTurnNoneExecute();
    void ActionTurnLeftExecute();
    void ActionTurnRightExecute();
    void btAutoEnhanceClick();
    // The crop slot's margins were moved by a turn: its controls show them
    // again (called with SkipChanges set).
    std::function<void()> CropMoved;

private:
    void CheckTurnCommand();
    TControls c;
};

}  // namespace tavelo
