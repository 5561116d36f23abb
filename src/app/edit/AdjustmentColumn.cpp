#include "app/edit/AdjustmentColumn.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/edit/EditHistory.h"
#include "app/edit/Panels.h"
#include "app/widgets/CategoryPanel.h"
#include "app/widgets/ColorCurveEditor.h"
#include "app/widgets/HistogramBox.h"
#include "core/effects/EffectsList.h"

namespace tavelo {

TAdjustmentColumn::TAdjustmentColumn(QWidget* contents, QVBoxLayout* column) : TSlotEditor(contents) {
    auto panel = [&](const char* name, const char* caption) {
        auto* p = new TCategoryPanel(QString::fromLatin1(name), QString::fromUtf8(caption), contents);
        column->addWidget(p);
        connect(p, &TCategoryPanel::CollapsedChanged, this, &TAdjustmentColumn::PanelFolded);
        return p;
    };
    catpanBrightnessContrastExposure = panel("catpanBrightnessContrastExposure", "Light");
    catpanLevels = panel("catpanLevels", "Levels");
    catpanTempTintSat = panel("catpanTempTintSat", "Tint");
    catpanColorBalance = panel("catpanColorBalance", "Color Balance");
    catpanReplaceColor = panel("catpanReplaceColor", "Replace Color");
    catpanCurve = panel("catpanCurve", "Color Curve");
    catpanSepia = panel("catpanSepia", "Sepia");
    catpanLensCorrectionsDistortion = panel("catpanLensCorrectionsDistortion", "Lens Corrections");
    catpanRotate = panel("catpanRotate", "Rotate");
    catPanCrop = panel("catPanCrop", "Crop");

    Light = new TRowsPanel(*this, catpanBrightnessContrastExposure, slotLight, "Light", "Button2");
    Levels = new TLevelsPanel(*this, catpanLevels);
    Tint = new TRowsPanel(*this, catpanTempTintSat, slotTint, "Tint", "Button4");
    ColorBalance = new TColorBalancePanel(*this, catpanColorBalance);
    ReplaceColor = new TReplaceColorPanel(*this, catpanReplaceColor);
    Curve = new TCurvePanel(*this, catpanCurve);
    Sepia = new TSepiaPanel(*this, catpanSepia);
    Lens = new TRowsPanel(*this, catpanLensCorrectionsDistortion, slotLens, "Lens Corrections", "Button9");
    Rotate = new TRowsPanel(*this, catpanRotate, slotStraighten, "Rotate", "Button10");
    Crop = new TCropPanel(*this, catPanCrop);
    fPanels = {Light, Levels, Tint, ColorBalance, ReplaceColor, Curve, Sepia, Lens, Rotate, Crop};
    connect(Crop->btSelect, &QPushButton::clicked, this, &TAdjustmentColumn::CropRequested);
}

TAdjustmentPanel* TAdjustmentColumn::PanelOfSlot(TEffectSlot slot) const {
    for (TAdjustmentPanel* p : fPanels)
        if (p->Slot() == slot) return p;
    return nullptr;
}

void TAdjustmentColumn::UpdateSlotFlags(TIEImageEffectsList& chain) {
    for (TAdjustmentPanel* p : fPanels) chain.Items(p->Slot()).Enabled = p->NonNeutral();
}

void TAdjustmentColumn::LoadPanelsFromChain(const TIEImageEffectsList& constChain) {
    // Items() marks the current item, so reading goes through the list itself.
    auto& chain = const_cast<TIEImageEffectsList&>(constChain);
    const bool haveSlots = chain.Enabled();
    for (TAdjustmentPanel* p : fPanels) p->Load(haveSlots ? &chain.Items(p->Slot()) : nullptr);
    Sepia->UpdateSepiaControls();
    for (TAdjustmentPanel* p : fPanels) p->Panel()->update();
    // A new photo starts a new history; an undo refills the panels without ending it.
    if (History()) History()->Clear();
}

void TAdjustmentColumn::TranslatePanels() {
    for (TAdjustmentPanel* p : fPanels) p->Retranslate();
}

void TAdjustmentColumn::SetDisplayedImage(const TIEBitmap& image) {
    // One count serves both: the levels histogram and the curve's backdrop.
    const TRGBHistogram histogram = ComputeHistogram(image);
    Levels->hstLevels->SetHistogram(histogram);
    Curve->IEColorCurve1->SetHistogram(histogram);
}

}  // namespace tavelo
