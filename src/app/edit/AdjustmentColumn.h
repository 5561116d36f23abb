#pragma once
#include <vector>

#include "app/edit/SlotEditor.h"

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tavelo {

class TIEBitmap;
class THistogramBox;
class TSettingsKey;
struct TImageHistogram;
class TAdjustmentPanel;
class TCategoryPanel;
class TRowsPanel;
class TLevelsPanel;
class TColorBalancePanel;
class TReplaceColorPanel;
class TCurvePanel;
class TSepiaPanel;
class TCropPanel;

// Posted to the column (or to the main window) by anyone who changed its panels;
// runs RelayoutRightPanel.
inline constexpr int RelayoutMessage = 1044;

// The adjustment column at the right of the window: the RAW panel's frame and,
// below it, ten collapsible panels, each editing one slot of the current photo's
// chain (slots 2 to 11).
class TAdjustmentColumn : public TSlotEditor {
    Q_OBJECT
public:
    // Makes the scrolling column (panelRight) as a child of window.
    explicit TAdjustmentColumn(QWidget* window);

    void UpdateSlotFlags(TIEImageEffectsList& chain) override;
    void LoadPanelsFromChain(const TIEImageEffectsList& chain) override;
    // Re-captions every panel in the current language.
    void Retranslate();
    // Shows the contents of the unfolded panels only, and lays the column out again.
    void RelayoutRightPanel();
    // Posts RelayoutMessage: the column is laid out once the events now waiting have run.
    void RequestRelayout();
    // Every panel, the RAW panel's first.
    std::vector<TCategoryPanel*> CategoryPanels() const;
    // What the viewer shows: the live histogram, the levels histogram and the
    // curve editor draw it. SetHistogram takes counts made elsewhere (the
    // preview's worker counts each frame).
    void SetDisplayedImage(const TIEBitmap& image);
    void SetHistogram(const TImageHistogram& histogram);
    // The live histogram above the panels (shown unless the user hid it).
    void SetLiveHistogramVisible(bool on);
    bool LiveHistogramVisible() const { return fLiveVisible; }
    void LoadSettings(const TSettingsKey& key);
    void SaveSettings(TSettingsKey& key) const;

    const std::vector<TAdjustmentPanel*>& Panels() const { return fPanels; }
    TAdjustmentPanel* PanelOfSlot(TEffectSlot slot) const;

    QScrollArea* panelRight = nullptr;
    QWidget* panelRightContents = nullptr;
    // The live histogram: fixed above the scrolling panels.
    THistogramBox* hstLive = nullptr;
    // The RAW panel's frame: the current photo fills it with the RAW settings.
    TCategoryPanel* catpanRAW = nullptr;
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

protected:
    bool event(QEvent* e) override;

signals:
    // "Select..." in the crop panel: start the interactive crop.
    void cropRequested();

private:
    std::vector<TAdjustmentPanel*> fPanels;
    bool fLiveVisible = true;
};

}  // namespace tavelo
