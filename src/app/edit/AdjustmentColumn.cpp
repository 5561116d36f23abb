/*
 * Builds and runs the right-hand adjustment column. It is a scroll area whose scrolling contents
 * hold the RAW frame and ten category panels, with the live histogram pinned in the area's top
 * margin. Each panel object edits one slot of the current chain, and fPanels keeps them in column
 * order so that loading, enabling and retranslating all walk the same sequence. Folding a panel
 * posts RelayoutMessage, and the event handler then shows only the unfolded contents and activates
 * the layouts again. One histogram count is handed to the live box, the levels panel and the curve
 * editor.
 */
#include "app/edit/AdjustmentColumn.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <algorithm>
#include <QVBoxLayout>

#include "app/edit/EditHistory.h"
#include "app/edit/Panels.h"
#include "app/i18n/Translate.h"
#include "app/platform/SettingsStore.h"
#include "app/widgets/CategoryPanel.h"
#include "app/widgets/ColorCurveEditor.h"
#include "app/widgets/HistogramBox.h"
#include "core/effects/EffectsList.h"
#include "core/processing/Histogram.h"

namespace tavelo {

namespace {

// The column's scroll area with a strip that stays above the scrolling
// panels (the live histogram), in the area's top margin.
class TColumnScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Stores the strip and whether it is shown, then lays out at once; with a null top, Relayout
    // does nothing.
    void SetTop(QWidget* top, bool shown) {
        fTop = top;
        fShown = shown;
        Relayout();
    }

protected:
    // The strip's width follows the area, so every resize places it again once the base class has
    // resized the viewport.
    void resizeEvent(QResizeEvent* e) override {
        QScrollArea::resizeEvent(e);
        Relayout();
    }

private:
    void Relayout() {
        if (!fTop) return;
        // The viewport is pushed down by the strip's height plus 2 pixels, so a 96-pixel histogram
        // gives a 98-pixel top margin; when hidden, the margin is 0 and the panels use the whole
        // height.
        const int h = fShown ? fTop->height() + 2 : 0;
        setViewportMargins(0, h, 0, 0);
        fTop->setVisible(fShown);
        const int f = frameWidth();
        // Placed inside the frame at (f, f), as wide as the area between its two frame edges, and
        // clamped to 0 when the area is narrower than its frames.
        fTop->setGeometry(f, f, std::max(0, width() - 2 * f), fTop->height());
    }
    QWidget* fTop = nullptr;
    bool fShown = true;
};

}  // namespace

TAdjustmentColumn::TAdjustmentColumn(QWidget* window) : TSlotEditor(window) {
    setObjectName(QStringLiteral("AdjustmentColumn"));
    // panelRight is created as this subclass, and SetLiveHistogramVisible casts back to it.
    auto* area = new TColumnScrollArea(window);
    panelRight = area;
    panelRight->setObjectName(QStringLiteral("panelRight"));
    panelRight->setWidgetResizable(true);
    panelRight->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelRight->setMinimumWidth(200);
    panelRightContents = new QWidget;
    panelRightContents->setObjectName(QStringLiteral("panelRightContents"));
    auto* column = new QVBoxLayout(panelRightContents);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    QWidget* contents = panelRightContents;
    // Each category panel is added to the column in call order, so the calls below fix the
    // top-to-bottom order; folding or unfolding any of them requests a relayout.
    auto panel = [&](const char* name, const char* caption) {
        auto* p = new TCategoryPanel(QString::fromLatin1(name), QString::fromUtf8(caption), contents);
        column->addWidget(p);
        connect(p, &TCategoryPanel::collapsedChanged, this, &TAdjustmentColumn::RequestRelayout);
        return p;
    };
    catpanRAW = panel("catpanRAW", "RAW");
    catpanRAW->setVisible(false);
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

    // The panel objects fill the frames made above, each tied to one slot of the chain.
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
    // This order is the order of every pass over the panels, and it decides which panel
    // PanelOfSlot finds first.
    fPanels = {Light, Levels, Tint, ColorBalance, ReplaceColor, Curve, Sepia, Lens, Rotate, Crop};
    connect(Crop->btSelect, &QPushButton::clicked, this, &TAdjustmentColumn::cropRequested);
    // The stretch after the last panel keeps the panels packed at the top when they are shorter
    // than the viewport.
    column->addStretch(1);
    panelRight->setWidget(panelRightContents);
    // Parented to the scroll area rather than its contents, so it does not scroll with the panels.
    hstLive = new THistogramBox(QStringLiteral("hstLive"), panelRight);
    hstLive->setFixedHeight(96);
    hstLive->SetShowClipping(true);
    area->SetTop(hstLive, fLiveVisible);
}

void TAdjustmentColumn::SetLiveHistogramVisible(bool on) {
    fLiveVisible = on;
    static_cast<TColumnScrollArea*>(panelRight)->SetTop(hstLive, on);
}

void TAdjustmentColumn::LoadSettings(const TSettingsKey& key) {
    // Only a stored 0 or 1 is taken; otherwise the current visibility stays.
    if (auto v = ReadIntegerIn(key, QStringLiteral("LiveHistogram"), 0, 1)) SetLiveHistogramVisible(*v == 1);
}

void TAdjustmentColumn::SaveSettings(TSettingsKey& key) const {
    key.WriteInteger(QStringLiteral("LiveHistogram"), fLiveVisible ? 1 : 0);
}

std::vector<TCategoryPanel*> TAdjustmentColumn::CategoryPanels() const {
    // The RAW frame comes first, then one frame per panel in fPanels order.
    std::vector<TCategoryPanel*> all{catpanRAW};
    for (TAdjustmentPanel* p : fPanels) all.push_back(p->Panel());
    return all;
}

void TAdjustmentColumn::RelayoutRightPanel() {
    // Updates stay off while each panel's contents is shown or hidden, so the column repaints
    // once, after the inner layouts and then the outer one have been activated.
    panelRightContents->setUpdatesEnabled(false);
    for (TCategoryPanel* p : CategoryPanels()) {
        p->Contents()->setVisible(!p->Collapsed());
        if (p->Contents()->layout()) p->Contents()->layout()->activate();
    }
    panelRightContents->layout()->activate();
    panelRightContents->setUpdatesEnabled(true);
    panelRight->updateGeometry();
    panelRight->viewport()->update();
}

void TAdjustmentColumn::RequestRelayout() {
    // Posting rather than calling lets the change that asked for it finish first; each request
    // posts its own event and so runs its own relayout.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(RelayoutMessage)));
}

bool TAdjustmentColumn::event(QEvent* e) {
    if (e->type() == QEvent::Type(RelayoutMessage)) {
        RelayoutRightPanel();
        return true;
    }
    return TSlotEditor::event(e);
}

TAdjustmentPanel* TAdjustmentColumn::PanelOfSlot(TEffectSlot slot) const {
    for (TAdjustmentPanel* p : fPanels)
        if (p->Slot() == slot) return p;
    // nullptr when no panel edits that slot.
    return nullptr;
}

void TAdjustmentColumn::UpdateSlotFlags(TIEImageEffectsList& chain) {
    // A slot takes part in the chain only while its panel's controls hold a non-neutral value;
    // slots without a panel are left as they are.
    for (TAdjustmentPanel* p : fPanels) chain.Items(p->Slot()).Enabled = p->NonNeutral();
}

void TAdjustmentColumn::LoadPanelsFromChain(const TIEImageEffectsList& constChain) {
    // Items() marks the current item, so reading goes through the list itself.
    auto& chain = const_cast<TIEImageEffectsList&>(constChain);
    // When the chain's slots are off, every panel gets null and shows its neutral values.
    const bool haveSlots = chain.Enabled();
    for (TAdjustmentPanel* p : fPanels) p->Load(haveSlots ? &chain.Items(p->Slot()) : nullptr);
    // Runs after the loop so the sepia controls see the values just loaded.
    Sepia->UpdateSepiaControls();
    for (TAdjustmentPanel* p : fPanels) p->Panel()->update();
    // A new photo starts a new history; an undo refills the panels without ending it.
    if (History()) History()->Clear();
}

void TAdjustmentColumn::Retranslate() {
    catpanRAW->SetCaption(TranslateText("RAW"));
    for (TAdjustmentPanel* p : fPanels) p->Retranslate();
}

void TAdjustmentColumn::SetDisplayedImage(const TIEBitmap& image) {
    // The histogram options are chosen from the image's width and height.
    SetHistogram(ComputeImageHistogram(image, LiveHistogramOptions(image.Width(), image.Height())));
}

void TAdjustmentColumn::SetHistogram(const TImageHistogram& histogram) {
    // One count serves all three.
    hstLive->SetHistogram(histogram);
    Levels->hstLevels->SetHistogram(histogram);
    Curve->IEColorCurve1->SetHistogram(histogram);
}

}  // namespace tavelo
