#pragma once
#include <vector>

#include "app/edit/SlotEditor.h"

class QVBoxLayout;
class QWidget;

namespace tavelo {

class TIEBitmap;
class TAdjustmentPanel;
class TCategoryPanel;
class TRowsPanel;
class TLevelsPanel;
class TColorBalancePanel;
class TReplaceColorPanel;
class TCurvePanel;
class TSepiaPanel;
class TCropPanel;

// The adjustment column below the RAW panel: ten collapsible panels, each
// editing one slot of the current photo's chain (slots 2 to 11).
class TAdjustmentColumn : public TSlotEditor {
    Q_OBJECT
public:
    // Appends the panels to `column` (the contents of panelRight).
    TAdjustmentColumn(QWidget* contents, QVBoxLayout* column);

    void UpdateSlotFlags(TIEImageEffectsList& chain) override;
    void LoadPanelsFromChain(const TIEImageEffectsList& chain) override;
    // Re-captions every panel in the current language.
    void TranslatePanels();
    // What the viewer shows: the levels histogram and the curve editor draw it.
    void SetDisplayedImage(const TIEBitmap& image);

    const std::vector<TAdjustmentPanel*>& Panels() const { return fPanels; }
    TAdjustmentPanel* PanelOfSlot(TEffectSlot slot) const;

    TCategoryPanel* catpanBrightnessContrastExposure = nullptr;
    TCategoryPanel* catpanLevels = nullptr;
    TCategoryPanel* catpanTempTintSat = nullptr;
    TCategoryPanel* catpanColorBalance = nullptr;
    TCategoryPanel* catpanReplaceColor = nullptr;
    TCategoryPanel* catpanCurve = nullptr;
    TCategoryPanel* catpanSepia = nullptr;
    TCategoryPanel* catpanLensCorrectionsDistortion = nullptr;
    TCategoryPanel* catpanRotate = nullptr;
    TCategoryPanel* catPanCrop = nullptr;

    TRowsPanel* Light = nullptr;
    TLevelsPanel* Levels = nullptr;
    TRowsPanel* Tint = nullptr;
    TColorBalancePanel* ColorBalance = nullptr;
    TReplaceColorPanel* ReplaceColor = nullptr;
    TCurvePanel* Curve = nullptr;
    TSepiaPanel* Sepia = nullptr;
    TRowsPanel* Lens = nullptr;
    TRowsPanel* Rotate = nullptr;
    TCropPanel* Crop = nullptr;

signals:
    // A panel was folded in or out by the user.
    void PanelFolded();
    // "Select..." in the crop panel: start the interactive crop.
    void CropRequested();

private:
    std::vector<TAdjustmentPanel*> fPanels;
};

}  // namespace tavelo
