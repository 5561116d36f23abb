#pragma once
#include <QObject>
#include <QString>
#include <vector>

#include "app/edit/ControlTable.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tavelo {

class TAdjustmentColumn;
class TCategoryPanel;

// One panel of the adjustment column: the rows of its slot from the control
// table, the "Set Defaults" button, and the hooks its own special controls
// add. Handlers follow one pattern: nothing while SkipChanges is set; set it;
// change the slot; schedule a render; clear it.
class TAdjustmentPanel : public QObject {
    Q_OBJECT
public:
    struct TRow {
        const TControlRow* def = nullptr;
        QLabel* label = nullptr;
        QSlider* slider = nullptr;
        QLineEdit* box = nullptr;
    };

    TAdjustmentPanel(TAdjustmentColumn& column, TCategoryPanel* panel, TEffectSlot slot, const char* captionKey,
                     const char* defaultsButton);

    TCategoryPanel* Panel() const { return fPanel; }
    TEffectSlot Slot() const { return fSlot; }
    const std::vector<TRow>& Rows() const { return fRows; }
    QPushButton* DefaultsButton() const { return fDefaults; }
    // The caption of the panel in the current language (also the name of its undo steps).
    QString Caption() const;

    // Whether the controls hold a value that makes the slot take part (exact text comparisons).
    virtual bool NonNeutral() const;
    // Writes the slot's fields into the controls; null puts them to their neutral state.
    virtual void Load(const TIEImageEffect* effect);
    virtual void Retranslate();
    // "Set Defaults": neutral texts into the controls, whose handlers do the rest.
    virtual void SetDefaults();

protected:
    // Adds the table's rows for this slot to the grid, from row `firstGridRow`.
    void BuildRows(int firstGridRow = 0);
    // Adds the "Set Defaults" button below everything else.
    void FinishPanel();
    QGridLayout* Grid() const { return fGrid; }
    TAdjustmentColumn& Column() const { return fColumn; }
    // The slot in the current photo's chain (after UpdateEffectSlots).
    TIEImageEffect& Effect() const;
    const TRow* FindRow(const char* boxName) const;

    // Called inside a row's box handler after its field was written.
    virtual void RowWritten(const TRow&, int32_t) {}

    void SliderMoved(const TRow& row, int position);
    void BoxChanged(const TRow& row);

private:
    TAdjustmentColumn& fColumn;
    TCategoryPanel* fPanel;
    TEffectSlot fSlot;
    const char* fCaptionKey;
    QGridLayout* fGrid = nullptr;
    QPushButton* fDefaults = nullptr;
    std::vector<TRow> fRows;
};

}  // namespace tavelo
