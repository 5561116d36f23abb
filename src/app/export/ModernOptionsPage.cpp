/*
 * Builds the modal quality, lossless and effort page and the helper that runs it. The constructor
 * clamps the incoming options into the allowed ranges, ties each slider to its number box, and
 * greys the quality row while Lossless is checked. Edited reads the values back from the number
 * boxes and the check box, and EditModernOptions copies them into the caller's options only when
 * the page is accepted.
 */
#include "app/export/ModernOptionsPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "app/i18n/Translate.h"

namespace tavelo {

namespace {

// A slider and a number box that move together.
void Pair(QSlider* slider, QSpinBox* box, int min, int max, int value) {
    // Ranges go in before values, so a value outside a control's default range is not clipped
    // before the real range exists.
    slider->setRange(min, max);
    box->setRange(min, max);
    slider->setValue(value);
    box->setValue(value);
    // The two connections echo each other, but Qt's setValue emits nothing when the value is
    // unchanged, so one move settles after a single round trip.
    QObject::connect(slider, &QSlider::valueChanged, box, &QSpinBox::setValue);
    QObject::connect(box, &QSpinBox::valueChanged, slider, &QSlider::setValue);
}

}  // namespace

TModernOptionsPage::TModernOptionsPage(const TModernFormatOptions& options, const QString& title, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ModernOptionsPage"));
    setModal(true);
    setWindowTitle(TranslateText("Parameters") + QStringLiteral(" - ") + title);

    lblQuality = new QLabel(TranslateText("Quality") + QLatin1Char(':'), this);
    sldQuality = new QSlider(Qt::Horizontal, this);
    sldQuality->setObjectName(QStringLiteral("sldQuality"));
    edQuality = new QSpinBox(this);
    edQuality->setObjectName(QStringLiteral("edQuality"));
    // A stored value beyond the range shows as the nearest bound, and Edited then returns that
    // bound, not the stored value.
    Pair(sldQuality, edQuality, kModernQualityMin, kModernQualityMax,
         std::clamp(options.quality, kModernQualityMin, kModernQualityMax));
    chLossless = new QCheckBox(TranslateText("Lossless"), this);
    chLossless->setObjectName(QStringLiteral("chLossless"));
    chLossless->setChecked(options.lossless);
    lblEffort = new QLabel(TranslateText("Effort") + QLatin1Char(':'), this);
    sldEffort = new QSlider(Qt::Horizontal, this);
    sldEffort->setObjectName(QStringLiteral("sldEffort"));
    edEffort = new QSpinBox(this);
    edEffort->setObjectName(QStringLiteral("edEffort"));
    Pair(sldEffort, edEffort, kModernEffortMin, kModernEffortMax,
         std::clamp(options.effort, kModernEffortMin, kModernEffortMax));
    btOK = new QPushButton(TranslateText("OK"), this);
    btCancel = new QPushButton(TranslateText("Cancel"), this);
    // Makes Enter accept the page from any of its controls.
    btOK->setDefault(true);

    // A lossless file has no quality to choose.
    auto lossless = [this](bool on) {
        for (QWidget* w : std::initializer_list<QWidget*>{lblQuality, sldQuality, edQuality}) w->setEnabled(!on);
    };
    // Run once by hand because toggled fires only on a change, and the initial check state is set
    // before this connection exists.
    lossless(options.lossless);
    connect(chLossless, &QCheckBox::toggled, this, lossless);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->addWidget(lblQuality, 0, 0);
    grid->addWidget(sldQuality, 0, 1);
    grid->addWidget(edQuality, 0, 2);
    grid->addWidget(chLossless, 1, 1, 1, 2);
    grid->addWidget(lblEffort, 2, 0);
    grid->addWidget(sldEffort, 2, 1);
    grid->addWidget(edEffort, 2, 2);
    grid->setColumnMinimumWidth(1, 200);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(btOK);
    bar->addWidget(btCancel);
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(bar);
}

TModernFormatOptions TModernOptionsPage::Edited() const {
    TModernFormatOptions o;
    // Read from the number boxes, which the sliders mirror; the quality is returned even while
    // Lossless has it greyed out.
    o.quality = edQuality->value();
    o.lossless = chLossless->isChecked();
    o.effort = edEffort->value();
    return o;
}

bool EditModernOptions(QWidget* parent, const QString& title, TModernFormatOptions& options) {
    // The page lives on the stack for the one exec; Cancel or closing the window returns false
    // before options is touched.
    TModernOptionsPage page(options, title, parent);
    if (page.exec() != QDialog::Accepted) return false;
    options = page.Edited();
    return true;
}

}  // namespace tavelo
