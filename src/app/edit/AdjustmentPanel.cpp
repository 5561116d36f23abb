/*
 * Builds a panel's rows from the control table and carries edits between its widgets and its slot.
 * A slider move only rewrites its box text. The box's textChanged then runs BoxChanged, which
 * records an undo step, moves the slider to match, enables the chain's slots, writes the field and
 * schedules a preview, all under the host's skip guard. Load goes the other way, from a slot (or
 * from nothing, giving neutral values) into the boxes and sliders. Subclasses add their own
 * controls between BuildRows and FinishPanel and react to written rows through RowWritten.
 */
#include "app/edit/AdjustmentPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "app/edit/AdjustmentColumn.h"
#include "app/edit/SkipGuard.h"
#include "app/i18n/Translate.h"
#include "app/widgets/CategoryPanel.h"
#include "core/base/EIEException.h"
#include "core/effects/EditRules.h"
#include "core/effects/EffectsList.h"
#include "core/effects/ValueText.h"

namespace tavelo {

TAdjustmentPanel::TAdjustmentPanel(TAdjustmentColumn& column, TCategoryPanel* panel, TEffectSlot slot,
                                   const char* captionKey, const char* defaultsButton)
    : QObject(panel), fColumn(column), fPanel(panel), fSlot(slot), fCaptionKey(captionKey) {
    fGrid = new QGridLayout;
    fGrid->setContentsMargins(8, 6, 8, 6);
    fGrid->setHorizontalSpacing(6);
    fGrid->setVerticalSpacing(4);
    fGrid->setColumnStretch(1, 1);
    panel->ContentsLayout()->addLayout(fGrid);
    // Created here but placed only by FinishPanel, below everything else.
    fDefaults = new QPushButton(QStringLiteral("Set Defaults"), panel->Contents());
    fDefaults->setObjectName(QString::fromLatin1(defaultsButton));
    connect(fDefaults, &QPushButton::clicked, this, [this] { SetDefaults(); });
}

QString TAdjustmentPanel::Caption() const { return TranslateText(fCaptionKey); }

TIEImageEffect& TAdjustmentPanel::Effect() const { return fColumn.Host()->Chain()->Items(fSlot); }

const TAdjustmentPanel::TRow* TAdjustmentPanel::FindRow(const char* boxName) const {
    for (const TRow& r : fRows)
        if (qstrcmp(r.def->box, boxName) == 0) return &r;
    return nullptr;
}

void TAdjustmentPanel::BuildRows(int firstGridRow) {
    QWidget* parent = fPanel->Contents();
    int gridRow = firstGridRow;
    for (const TControlRow& def : RowsOfSlot(fSlot)) {
        TRow row;
        row.def = &def;
        if (def.label) {
            // The label starts as the untranslated caption plus a colon when the row asks for one;
            // Retranslate replaces it.
            row.label = new QLabel(QString::fromUtf8(def.caption) + (def.colon ? ":" : ""), parent);
            row.label->setObjectName(QString::fromLatin1(def.label));
        }
        if (def.slider) {
            row.slider = new QSlider(Qt::Horizontal, parent);
            row.slider->setObjectName(QString::fromLatin1(def.slider));
            row.slider->setRange(def.SliderMin(), def.SliderMax());
            row.slider->setPageStep(def.page);
            row.slider->setTickPosition(QSlider::NoTicks);
            row.slider->setFocusPolicy(Qt::NoFocus);
        }
        // Every box starts with the field's neutral text.
        row.box = new QLineEdit(QString::fromLatin1(def.Field().neutral), parent);
        row.box->setObjectName(QString::fromLatin1(def.box));
        // Wide enough for the text "-0000" plus 14 pixels of room.
        row.box->setFixedWidth(row.box->fontMetrics().horizontalAdvance(QStringLiteral("-0000")) + 14);
        row.box->setAlignment(Qt::AlignRight);
        fRows.push_back(row);
    }
    for (const TRow& row : fRows) {
        // Slider positions are set before any handler is connected below, so building the rows
        // fires no edit.
        if (row.slider) row.slider->setValue(row.def->SliderPosition(row.def->Field().NeutralValue()));
        if (row.def->kind == TRowKind::Levels) continue;  // the levels panel places its boxes itself
        if (row.label) fGrid->addWidget(row.label, gridRow, 0);
        if (row.slider) fGrid->addWidget(row.slider, gridRow, 1);
        // A box goes into the third grid column beside a slider, or into the second when the row
        // has none.
        fGrid->addWidget(row.box, gridRow, row.slider ? 2 : 1, Qt::AlignRight);
        ++gridRow;
    }
    // Connected once every row exists: the handlers look rows up by index.
    for (size_t i = 0; i < fRows.size(); ++i) {
        const TRow& row = fRows[i];
        if (row.slider)
            connect(row.slider, &QSlider::valueChanged, this, [this, i](int v) { SliderMoved(fRows[i], v); });
        connect(row.box, &QLineEdit::textChanged, this, [this, i] { BoxChanged(fRows[i]); });
    }
}

void TAdjustmentPanel::FinishPanel() {
    auto* line = new QHBoxLayout;
    line->setContentsMargins(8, 0, 8, 6);
    line->addStretch(1);
    line->addWidget(fDefaults);
    fPanel->ContentsLayout()->addLayout(line);
}

void TAdjustmentPanel::SliderMoved(const TRow& row, int position) {
    if (!fColumn.Handling()) return;
    // Only the box text: its own handler does the rest.
    switch (row.def->kind) {
    // Gamma and angle sliders count tenths: position 25 gives gamma box "2.5", and position -15
    // gives angle box "-1.5".
    case TRowKind::Gamma: row.box->setText(ShortestDecimal(position / 10.0)); break;
    case TRowKind::Angle: row.box->setText(FormatAngle(position / 10.0)); break;
    default: row.box->setText(QString::number(position)); break;
    }
}

void TAdjustmentPanel::BoxChanged(const TRow& row) {
    if (!fColumn.Handling()) return;
    const TControlRow& s = *row.def;
    const QString text = row.box->text();
    TEditHost& host = *fColumn.Host();
    switch (s.kind) {
    case TRowKind::Gamma: {
        // The one box whose unreadable text is an error, reported before anything changes.
        const auto v = ParseFloat(text.toStdString(), DecimalSeparator());
        // Nothing is recorded or written for unreadable gamma text, so the slot keeps its last
        // value.
        if (!v) {
            fColumn.ReportError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
            return;
        }
        // The slider is moved while the guard is held, so its SliderMoved does not write the box
        // back.
        TSkipGuard guard(host.SkipChanges());
        fColumn.RecordStep(this, s.box, row.label ? TranslateText(s.caption) : Caption());
        row.slider->setValue(s.SliderPosition(*v));
        // Slots are enabled before Effect() is taken, because Effect() reads the slot in the
        // current chain.
        host.UpdateEffectSlots();
        s.Field().setReal(Effect(), *v);
        host.SchedulePreviewUpdate(false);
        return;
    }
    case TRowKind::Angle: {
        TSkipGuard guard(host.SkipChanges());
        fColumn.RecordStep(this, s.box, TranslateText(s.caption));
        // Unreadable angle text falls back to the field's fallback value instead of raising an
        // error.
        const double v = ReadAngle(text, s.Field().fallback);
        row.slider->setValue(s.SliderPosition(v));
        host.UpdateEffectSlots();
        SetStraighten(Effect(), v);
        host.SchedulePreviewUpdate(false);
        return;
    }
    default: break;
    }
    TSkipGuard guard(host.SkipChanges());
    // The step is named by the row's translated caption, or by the panel's caption when the row
    // has no label.
    fColumn.RecordStep(this, s.box, row.label ? TranslateText(s.caption) : Caption());
    const auto parsed = ParseInt32(text.toStdString());
    // Text that is not a 32-bit integer, such as "abc" or an empty box, uses the field's fallback
    // value.
    const int32_t v = parsed ? *parsed : int32_t(s.Field().fallback);
    // QSlider clamps a value outside its range, so the slider may stop short of what the field
    // receives.
    if (row.slider) row.slider->setValue(v);
    host.UpdateEffectSlots();
    TIEImageEffect& e = Effect();
    // Lens rows go through SetLensCorrection with the row's field; every other kind sets the field
    // directly.
    if (s.kind == TRowKind::Lens) SetLensCorrection(e, s.field, v);
    else s.Field().set(e, v);
    RowWritten(row, v);
    host.SchedulePreviewUpdate(false);
}

bool TAdjustmentPanel::NonNeutral() const {
    for (const TRow& r : fRows) {
        const QString neutral = QLatin1String(r.def->Field().neutral);
        if (r.def->kind == TRowKind::Angle) {
            // A zero decimal in either separator is neutral too.
            const QString t = r.box->text();
            // Comparisons are exact: with neutral "0", an angle box holding "0,0" is neutral, but
            // an integer box holding "00" is not.
            if (t != neutral && t != neutral + ".0" && t != neutral + ",0") return true;
        } else if (r.box->text() != neutral) {
            return true;
        }
    }
    return false;
}

void TAdjustmentPanel::Load(const TIEImageEffect* e) {
    for (const TRow& r : fRows) {
        const TControlRow& s = *r.def;
        switch (s.kind) {
        case TRowKind::Gamma: {
            // A null effect puts each row at its field's neutral value.
            const double v = e ? s.Field().getReal(*e) : s.Field().NeutralValue();
            r.box->setText(ShortestDecimal(v));
            r.slider->setValue(s.SliderPosition(v));
            break;
        }
        case TRowKind::Angle: {
            const double v = e ? s.Field().getReal(*e) : s.Field().NeutralValue();
            r.box->setText(FormatAngle(v));
            r.slider->setValue(s.SliderPosition(v));
            break;
        }
        default: {
            const int32_t v = e ? s.Field().get(*e) : int32_t(s.Field().NeutralValue());
            // Without an effect, the box gets the neutral text itself, so NonNeutral's exact
            // comparison finds it neutral.
            r.box->setText(e ? QString::number(v) : QString::fromLatin1(s.Field().neutral));
            if (r.slider) r.slider->setValue(v);
            // The hook runs for the default, integer-style rows only, as it does in BoxChanged.
            RowWritten(r, v);
            break;
        }
        }
    }
}

void TAdjustmentPanel::Retranslate() {
    fPanel->SetCaption(Caption());
    for (const TRow& r : fRows)
        if (r.label) r.label->setText(TranslateText(r.def->caption) + (r.def->colon ? ":" : ""));
    fDefaults->setText(TranslateText("Set Defaults"));
}

void TAdjustmentPanel::SetDefaults() {
    // Rows are set in table order, and each text change runs BoxChanged for its own row.
    for (const TRow& r : fRows) r.box->setText(QString::fromLatin1(r.def->Field().neutral));
}

}  // namespace tavelo
