/*
 * Builds the adjustment-column panels whose controls go beyond the shared rows: level rulers with
 * a histogram, a color-balance range, a hue-range ruler, a curve editor, a sepia switch and a crop
 * selection button. Each constructor adds its own widgets to the base's Grid(), calls FinishPanel
 * once everything is placed, and connects its signals only after that. Every handler returns at
 * once unless the column's Handling() is true. Handlers that record a step do so under a
 * TSkipGuard on the host's SkipChanges(), then call UpdateEffectSlots, write their Effect() field
 * and schedule a preview update, in that order.
 */
#include "app/edit/Panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <cmath>

#include "app/edit/AdjustmentColumn.h"
#include "app/edit/SkipGuard.h"
#include "app/i18n/Translate.h"
#include "app/widgets/CategoryPanel.h"
#include "app/widgets/ColorCurveEditor.h"
#include "app/widgets/HistogramBox.h"
#include "app/widgets/Ruler.h"
#include "core/base/EIEException.h"
#include "core/effects/EffectsList.h"
#include "core/i18n/LibraryMessages.h"

namespace tavelo {

namespace {

// Sets the object name for lookup and selects the first item, so a new panel starts on its first
// entry ("Master", or the first channel caption).
QComboBox* NewCombo(QWidget* parent, const char* name, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setCurrentIndex(0);
    return c;
}

// Named like NewCombo's widgets; the label is parented but is not placed in any layout yet.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

}  // namespace

// Only the base rows: BuildRows with no argument, then FinishPanel, with no signal connected here.
TRowsPanel::TRowsPanel(TAdjustmentColumn& column, TCategoryPanel* panel, TEffectSlot slot, const char* captionKey,
                       const char* defaultsButton)
    : TAdjustmentPanel(column, panel, slot, captionKey, defaultsButton) {
    BuildRows();
    FinishPanel();
}

// --- Levels ---

TLevelsPanel::TLevelsPanel(TAdjustmentColumn& column, TCategoryPanel* panel)
    : TAdjustmentPanel(column, panel, slotLevels, "Levels", "Button3") {
    // The row boxes must exist before the grid is filled, because boxLine below looks each one up
    // by name with FindRow.
    QWidget* p = panel->Contents();
    BuildRows();
    hstLevels = new THistogramBox(QStringLiteral("hstLevels"), p);
    hstLevels->SetInset(kRulerInset);  // lined up with the ruler below
    lblInputLevels = NewLabel(p, "lblInputLevels", LibraryCaption(162));
    // Input ruler: range 0 to 255 with three grips colored black, gray and white; the output ruler
    // has two. Grip i of each ruler matches a fixed row in RowOfGrip.
    rulLevelsIn = new TRulerBox(QStringLiteral("rulLevelsIn"), 0, 255, 3, p);
    rulLevelsIn->SetGripColor(0, QColor(0, 0, 0));
    rulLevelsIn->SetGripColor(1, QColor(128, 128, 128));
    rulLevelsIn->SetGripColor(2, QColor(255, 255, 255));
    lblOutputLevels = NewLabel(p, "lblOutputLevels", LibraryCaption(163));
    IEGradientBar1 = new TIEGradientBar(QStringLiteral("IEGradientBar1"), Qt::black, Qt::white, p);
    rulLevelsOut = new TRulerBox(QStringLiteral("rulLevelsOut"), 0, 255, 2, p);
    rulLevelsOut->SetGripColor(0, QColor(0, 0, 0));
    rulLevelsOut->SetGripColor(1, QColor(255, 255, 255));
    // Starting positions span the full range, with the gray input grip at 128.
    rulLevelsIn->SetGripPosition(0, 0);
    rulLevelsIn->SetGripPosition(1, 128);
    rulLevelsIn->SetGripPosition(2, 255);
    rulLevelsOut->SetGripPosition(0, 0);
    rulLevelsOut->SetGripPosition(1, 255);

    // Puts the named row boxes on one line with a stretch between neighbours and none at the ends:
    // three names give box, stretch, box, stretch, box, so the first box sits at the left edge and
    // the last at the right.
    auto boxLine = [&](std::initializer_list<const char*> names) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        int i = 0;
        for (const char* n : names) {
            if (i++ > 0) line->addStretch(1);
            line->addWidget(FindRow(n)->box);
        }
        return line;
    };
    // Every widget spans all three grid columns; grid rows 0 to 7 stack the histogram, input
    // label, input ruler, input boxes, output label, gradient bar, output ruler and output boxes.
    QGridLayout* g = Grid();
    g->addWidget(hstLevels, 0, 0, 1, 3);
    g->addWidget(lblInputLevels, 1, 0, 1, 3);
    g->addWidget(rulLevelsIn, 2, 0, 1, 3);
    g->addLayout(boxLine({"edtInputLow", "edtInputMid", "edtInputHigh"}), 3, 0, 1, 3);
    g->addWidget(lblOutputLevels, 4, 0, 1, 3);
    g->addWidget(IEGradientBar1, 5, 0, 1, 3);
    g->addWidget(rulLevelsOut, 6, 0, 1, 3);
    g->addLayout(boxLine({"edtOutputLow", "edtOutputHigh"}), 7, 0, 1, 3);
    FinishPanel();

    // Grip moves reach the panel only through GripMoved, which writes the row boxes, never the
    // effect.
    connect(rulLevelsIn, &TRulerBox::rulerPosChange, this, [this](int grip) { GripMoved(rulLevelsIn, grip); });
    connect(rulLevelsOut, &TRulerBox::rulerPosChange, this, [this](int grip) { GripMoved(rulLevelsOut, grip); });
}

// Relies on the row order from BuildRows: rows 0 to 2 belong to the input grips and rows 3 and 4
// to the output grips, so output grip 1 maps to row 4.
const TAdjustmentPanel::TRow& TLevelsPanel::RowOfGrip(TRulerBox* ruler, int grip) const {
    return Rows()[size_t((ruler == rulLevelsIn ? 0 : 3) + grip)];
}

// The index comes from the row's address inside Rows(), so row must be an element of that vector,
// not a copy. Index 0 to 2 moves an input grip; 3 and above move output grip index minus 3, so row
// 4 moves output grip 1.
void TLevelsPanel::RowWritten(const TRow& row, int32_t value) {
    const int index = int(&row - Rows().data());
    if (index < 3) rulLevelsIn->SetGripPosition(index, value);
    else rulLevelsOut->SetGripPosition(index - 3, value);
}

// Example: a position of 127.6 gives 128 on the middle input grip but 127 on any other grip. The
// value goes into the matching row's edit box as text.
void TLevelsPanel::GripMoved(TRulerBox* ruler, int grip) {
    if (!Column().Handling()) return;
    const double pos = ruler->GripPosition(grip);
    // The middle input grip is rounded, the others cut.
    const long v = (ruler == rulLevelsIn && grip == 1) ? std::lround(pos) : long(std::trunc(pos));
    RowOfGrip(ruler, grip).box->setText(QString::number(v));
}

// Only the two level labels are added here, read again from LibraryCaption with the keys the
// constructor used.
void TLevelsPanel::Retranslate() {
    TAdjustmentPanel::Retranslate();
    lblInputLevels->setText(LibraryCaption(162));
    lblOutputLevels->setText(LibraryCaption(163));
}

// --- Color Balance ---

TColorBalancePanel::TColorBalancePanel(TAdjustmentColumn& column, TCategoryPanel* panel)
    : TAdjustmentPanel(column, panel, slotColorBalance, "Color Balance", "Button5") {
    QWidget* p = panel->Contents();
    BuildRows();
    lblRange = NewLabel(p, "lblRange", QStringLiteral("Range:"));
    // The items start untranslated and Retranslate replaces them. The chosen index is what is
    // stored as RGB_Range: 0 Master, 1 Shadows, 2 Midtones, 3 Highlights.
    cmbRGB_Range = NewCombo(p, "cmbRGB_Range", {"Master", "Shadows", "Midtones", "Highlights"});
    Grid()->addWidget(lblRange, 3, 0);
    Grid()->addWidget(cmbRGB_Range, 3, 1, 1, 2);
    FinishPanel();
    connect(cmbRGB_Range, &QComboBox::currentIndexChanged, this, [this](int i) { RangeChanged(i); });
}

// A range other than Master counts as a change even when every row is neutral.
bool TColorBalancePanel::NonNeutral() const {
    return TAdjustmentPanel::NonNeutral() || cmbRGB_Range->currentIndex() != 0;
}

// std::max turns the -1 that a QComboBox reports while it has no items into 0, so RGB_Range is
// never negative.
void TColorBalancePanel::RangeChanged(int index) {
    if (!Column().Handling()) return;
    TEditHost& host = *Column().Host();
    TSkipGuard guard(host.SkipChanges());
    Column().RecordStep(this, "cmbRGB_Range", Caption());
    host.UpdateEffectSlots();
    Effect().RGB_Range = std::max(index, 0);
    host.SchedulePreviewUpdate(false);
}

// A null effect, or a stored range outside the items, selects Master: with four items a stored 4
// or -1 becomes 0.
void TColorBalancePanel::Load(const TIEImageEffect* e) {
    TAdjustmentPanel::Load(e);
    const int range = e ? e->RGB_Range : 0;
    cmbRGB_Range->setCurrentIndex(range >= 0 && range < cmbRGB_Range->count() ? range : 0);
}

void TColorBalancePanel::Retranslate() {
    TAdjustmentPanel::Retranslate();
    lblRange->setText(TranslateText("Range:"));
    // The item order must stay as in the constructor, because the index is what is stored.
    ReplaceItems(cmbRGB_Range, {TranslateText("Master"), TranslateText("Shadows"), TranslateText("Midtones"),
                                TranslateText("Highlights")});
}

// QComboBox emits currentIndexChanged only when the index changes. When the index is already 0,
// RangeChanged is called directly, so the effect's range is reset to 0 through the same recorded
// path either way.
void TColorBalancePanel::SetDefaults() {
    TAdjustmentPanel::SetDefaults();
    if (cmbRGB_Range->currentIndex() != 0) cmbRGB_Range->setCurrentIndex(0);
    else RangeChanged(0);
}

// --- Replace Color ---

namespace {
// A hue span in degrees on the 0 to 359 ruler. from may exceed to when the span wraps past 0, as
// Red's 335 to 25 does.
struct THueRange {
    int from, to;
};
// "Master", "Red", "Yellow", "Green", "Cyan", "Blue", "Magenta"; "Custom" keeps the grips.
constexpr THueRange kHueRanges[] = {{0, 0}, {335, 25}, {45, 75}, {85, 155}, {165, 195}, {215, 265}, {285, 315}};
// Index of "Custom" in cmbHSL_Range, one past the last entry of kHueRanges: indices 0 to 6 can
// index the table and 7 cannot.
constexpr int kCustomHueRange = 7;
}  // namespace

TReplaceColorPanel::TReplaceColorPanel(TAdjustmentColumn& column, TCategoryPanel* panel)
    : TAdjustmentPanel(column, panel, slotReplaceColor, "Replace Color", "Button6") {
    QWidget* p = panel->Contents();
    BuildRows();
    Label16 = NewLabel(p, "Label16", QStringLiteral("Range:"));
    // The item order matches kHueRanges, with "Custom" last at kCustomHueRange.
    cmbHSL_Range =
        NewCombo(p, "cmbHSL_Range", {"Master", "Red", "Yellow", "Green", "Cyan", "Blue", "Magenta", "Custom"});
    Image1 = new THueSpectrum(QStringLiteral("Image1"), p);
    // Two grips on 0 to 359, drawn without a scale under the spectrum: grip 0 is the low hue and
    // grip 1 the high hue.
    RulerHueRange = new TRulerBox(QStringLiteral("RulerHueRange"), 0, 359, 2, p);
    RulerHueRange->SetDrawScale(false);
    Grid()->addWidget(Label16, 3, 0);
    Grid()->addWidget(cmbHSL_Range, 3, 1, 1, 2);
    Grid()->addWidget(Image1, 4, 0, 1, 3);
    Grid()->addWidget(RulerHueRange, 5, 0, 1, 3);
    // Starts hidden, matching the Master entry that NewCombo selects.
    ShowRuler(false);
    FinishPanel();
    connect(cmbHSL_Range, &QComboBox::currentIndexChanged, this, [this](int i) { RangeChanged(i); });
    connect(RulerHueRange, &TRulerBox::rulerPosChange, this, [this](int grip) { GripMoved(grip); });
}

void TReplaceColorPanel::ShowRuler(bool visible) {
    // Hidden widgets keep their place in the grid only while shown.
    Image1->setVisible(visible);
    RulerHueRange->setVisible(visible);
}

// Shows the ruler for every range but Master and moves both grips to the named span; Custom leaves
// the grips where they are. Example: Cyan, index 4, puts the grips at 165 and 195. No effect field
// is written here: HSL_MinHue and HSL_MaxHue are set only in GripMoved.
void TReplaceColorPanel::RangeChanged(int index) {
    if (!Column().Handling()) return;
    ShowRuler(index > 0);
    if (index >= 0 && index < kCustomHueRange) {
        RulerHueRange->SetGripPosition(0, kHueRanges[index].from);
        RulerHueRange->SetGripPosition(1, kHueRanges[index].to);
    }
}

// Grip 0 writes HSL_MinHue and any other grip writes HSL_MaxHue, rounding the position to the
// nearest whole degree, so 24.5 becomes 25.
void TReplaceColorPanel::GripMoved(int grip) {
    if (!Column().Handling()) return;
    TEditHost& host = *Column().Host();
    TSkipGuard guard(host.SkipChanges());
    Column().RecordStep(this, "RulerHueRange", Caption());
    host.UpdateEffectSlots();
    const int32_t v = int32_t(std::lround(RulerHueRange->GripPosition(grip)));
    if (grip == 0) Effect().HSL_MinHue = v;
    else Effect().HSL_MaxHue = v;
    host.SchedulePreviewUpdate(false);
}

// A null effect loads as 0 and 0, which selects Master and hides the ruler. Example: a stored 335
// to 25 sets the grips to those values and selects Custom, not Red.
void TReplaceColorPanel::Load(const TIEImageEffect* e) {
    TAdjustmentPanel::Load(e);
    const int from = e ? e->HSL_MinHue : 0, to = e ? e->HSL_MaxHue : 0;
    RulerHueRange->SetGripPosition(0, from);
    RulerHueRange->SetGripPosition(1, to);
    // Named ranges are not remembered: any range comes back as "Custom".
    const int index = (from != 0 || to != 0) ? kCustomHueRange : 0;
    cmbHSL_Range->setCurrentIndex(index);
    ShowRuler(index > 0);
}

void TReplaceColorPanel::Retranslate() {
    TAdjustmentPanel::Retranslate();
    Label16->setText(TranslateText("Range:"));
    ReplaceItems(cmbHSL_Range, {TranslateText("Master"), TranslateText("Red"), TranslateText("Yellow"),
                                TranslateText("Green"), TranslateText("Cyan"), TranslateText("Blue"),
                                TranslateText("Magenta"), TranslateText("Custom")});
}

// Puts the panel in the state Load shows for a null effect: Master, both grips at 0, ruler hidden.
void TReplaceColorPanel::SetDefaults() {
    TAdjustmentPanel::SetDefaults();
    cmbHSL_Range->setCurrentIndex(0);
    RulerHueRange->SetGripPosition(0, 0);
    RulerHueRange->SetGripPosition(1, 0);
    ShowRuler(false);
}

// --- Color Curve ---

TCurvePanel::TCurvePanel(TAdjustmentColumn& column, TCategoryPanel* panel)
    : TAdjustmentPanel(column, panel, slotCurve, "Color Curve", "Button7") {
    QWidget* p = panel->Contents();
    Label10 = NewLabel(p, "Label10", QStringLiteral("Channel:"));
    // The combo index and TIECurveChannel are cast into each other below, so item i must stand for
    // channel i.
    cmbChannel = NewCombo(p, "cmbChannel", {LibraryCaption(226), LibraryCaption(15), LibraryCaption(16), LibraryCaption(17)});
    IEColorCurve1 = new TIEColorCurveEditor(QStringLiteral("IEColorCurve1"), p);
    Grid()->addWidget(Label10, 0, 0);
    Grid()->addWidget(cmbChannel, 0, 1, 1, 2);
    Grid()->addWidget(IEColorCurve1, 1, 0, 1, 3);
    FinishPanel();
    connect(cmbChannel, &QComboBox::currentIndexChanged, this, [this](int i) { ChannelChanged(i); });
    connect(IEColorCurve1, &TIEColorCurveEditor::curveChanged, this, [this] { CurveChanged(); });
}

// Only whether a curve is set counts; no base rows are consulted, because this panel builds none.
bool TCurvePanel::NonNeutral() const { return IEColorCurve1->CurveSpecified(); }

// Shows the chosen channel's curve. When the chain is enabled and holds at least eight slots, it
// also writes the channel straight into the slotCurve item and schedules a preview. No step is
// recorded and no guard is taken.
void TCurvePanel::ChannelChanged(int index) {
    if (!Column().Handling()) return;
    IEColorCurve1->SetChannel(TIECurveChannel(std::max(index, 0)));
    TIEImageEffectsList* chain = Column().Host()->Chain();
    if (chain && chain->Enabled() && chain->Count() >= 8) {
        chain->Items(slotCurve).ColorCurve_Channel = TIECurveChannel(std::max(index, 0));
        Column().Host()->SchedulePreviewUpdate(false);
    }
}

// An unset curve is stored as an empty string, which Load treats as having no curve text to read.
void TCurvePanel::CurveChanged() {
    if (!Column().Handling()) return;
    TEditHost& host = *Column().Host();
    TSkipGuard guard(host.SkipChanges());
    Column().RecordStep(this, "IEColorCurve1", Caption());
    // Creates the slots of a chain that has none yet.
    host.UpdateEffectSlots();
    TIEImageEffect& e = Effect();
    e.ColorCurve_CurvePoints = IEColorCurve1->CurveSpecified() ? IEColorCurve1->WriteCurveToStr() : std::string();
    e.ColorCurve_Channel = IEColorCurve1->Channel();
    host.UpdateEffectSlots();
    host.SchedulePreviewUpdate(false);
}

// All curves are cleared first so a photo without curve text never keeps the previous photo's
// curve. A stored channel of 4 or more falls back to RGB. The base Load is not called.
void TCurvePanel::Load(const TIEImageEffect* e) {
    IEColorCurve1->ResetAllCurves();
    TIECurveChannel channel = ieccRGB;
    if (e) {
        if (!e->ColorCurve_CurvePoints.empty()) {
            // A damaged curve text keeps the groups read before the damage; the other
            // panels must still be filled from this photo's chain.
            try {
                IEColorCurve1->ReadCurveFromStr(e->ColorCurve_CurvePoints);
            } catch (const EIEException&) {
            }
        }
        channel = e->ColorCurve_Channel < 4 ? e->ColorCurve_Channel : TIECurveChannel(ieccRGB);
    }
    IEColorCurve1->SetChannel(channel);
    // The channel value doubles as the combo index; when the index changes and the column is
    // handling changes, ChannelChanged runs.
    cmbChannel->setCurrentIndex(channel);
}

void TCurvePanel::Retranslate() {
    TAdjustmentPanel::Retranslate();
    Label10->setText(TranslateText("Channel:"));
    ReplaceItems(cmbChannel, {LibraryCaption(226), LibraryCaption(15), LibraryCaption(16), LibraryCaption(17)});
}

// The editor is reset before CurveChanged writes the effect, so an empty curve and the RGB channel
// are stored; the combo is moved last.
void TCurvePanel::SetDefaults() {
    IEColorCurve1->SetChannel(ieccRGB);
    IEColorCurve1->ResetAllCurves();
    CurveChanged();
    cmbChannel->setCurrentIndex(0);
}

// --- Sepia ---

TSepiaPanel::TSepiaPanel(TAdjustmentColumn& column, TCategoryPanel* panel)
    : TAdjustmentPanel(column, panel, slotSepia, "Sepia", "Button8") {
    // The check box sits alone in grid row 0 across all three columns, ahead of the rows built
    // below it.
    chEnableSepia = new QCheckBox(QStringLiteral("Sepia"), panel->Contents());
    chEnableSepia->setObjectName(QStringLiteral("chEnableSepia"));
    Grid()->addWidget(chEnableSepia, 0, 0, 1, 3);
    BuildRows(1);
    FinishPanel();
    // A new panel is unchecked, so this disables every row's slider, box and label until sepia is
    // switched on.
    UpdateSepiaControls();
    connect(chEnableSepia, &QCheckBox::toggled, this, [this] { SepiaClicked(); });
}

// Only the check box counts; row values under a cleared box do not make the panel non-neutral.
bool TSepiaPanel::NonNeutral() const { return chEnableSepia->isChecked(); }

void TSepiaPanel::UpdateSepiaControls() {
    const bool on = chEnableSepia->isChecked();
    for (const TRow& r : Rows()) {
        r.slider->setEnabled(on);
        r.box->setEnabled(on);
        r.label->setEnabled(on);
    }
}

// Runs on every toggle, including when Load or SetDefaults change the box's state, but returns
// early unless the column is handling changes.
void TSepiaPanel::SepiaClicked() {
    if (!Column().Handling()) return;
    TEditHost& host = *Column().Host();
    TSkipGuard guard(host.SkipChanges());
    Column().RecordStep(this, "chEnableSepia", Caption());
    UpdateSepiaControls();
    host.UpdateEffectSlots();
    Effect().HSL_Col_Enabled = chEnableSepia->isChecked();
    host.SchedulePreviewUpdate(false);
}

// A null effect leaves sepia off.
void TSepiaPanel::Load(const TIEImageEffect* e) {
    TAdjustmentPanel::Load(e);
    chEnableSepia->setChecked(e && e->HSL_Col_Enabled);
}

void TSepiaPanel::Retranslate() {
    TAdjustmentPanel::Retranslate();
    chEnableSepia->setText(TranslateText("Sepia"));
}

void TSepiaPanel::SetDefaults() {
    TAdjustmentPanel::SetDefaults();
    chEnableSepia->setChecked(false);
}

// --- Crop ---

TCropPanel::TCropPanel(TAdjustmentColumn& column, TCategoryPanel* panel)
    : TAdjustmentPanel(column, panel, slotCrop, "Crop", "Button11") {
    // The Select button goes in grid row 4 across all three columns; nothing is connected to it
    // here.
    BuildRows();
    btSelect = new QPushButton(QStringLiteral("Select..."), panel->Contents());
    btSelect->setObjectName(QStringLiteral("btSelect"));
    Grid()->addWidget(btSelect, 4, 0, 1, 3);
    FinishPanel();
}

// Writes box text only, into the first four rows in order, so Rows() must hold at least four rows.
void TCropPanel::SetMargins(int left, int top, int right, int bottom) {
    const int v[4] = {left, top, right, bottom};
    for (size_t i = 0; i < 4; ++i) Rows()[i].box->setText(QString::number(v[i]));
}

// The ellipsis is appended after translation, so only "Select" is looked up.
void TCropPanel::Retranslate() {
    TAdjustmentPanel::Retranslate();
    btSelect->setText(TranslateText("Select") + "...");
}

}  // namespace tavelo
