/*
 * Shows the output parameters of a format as controls built from a per-extension table, with a
 * live preview of the encoded result. EditOutputParams finds the table page for the lower-cased
 * extension, runs TOutputParamsPage on a copy of the parameters and writes them back only on OK.
 * Each control writes into fEdited through Changed, which reloads every control, for derived
 * fields and enabled states, and asks TOutputPreview for new pictures. Answers carry a request
 * serial, and size and failure answers from older requests are dropped. fLoading keeps the reload
 * from feeding back into Changed.
 */
#include "app/export/OutputParamsPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/export/OutputParamsTable.h"
#include "app/export/OutputPicture.h"
#include "app/export/OutputPreview.h"
#include "app/i18n/Translate.h"
#include "core/base/Bitmap.h"
#include "core/effects/ValueText.h"

namespace tavelo {

// Steps up by 1024 while the figure reaches 1000, which avoids four-digit figures: 2,500,000 bytes
// is 2441.4 KB, then 2.38 MB, shown as "2.4 MB". Past TB the figure just grows.
QString FormatFileSize(int64_t bytes) {
    if (bytes < 1024) return TranslateText("%1 bytes").arg(bytes);
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double v = double(bytes) / 1024;
    int unit = 0;
    while (v >= 1000 && unit < 3) {
        v /= 1024;
        ++unit;
    }
    // One decimal below 100 ("2.4 MB", "84.3 KB"), none above ("146 MB").
    QString number = QString::number(v, 'f', v < 99.95 ? 1 : 0);
    // QString::number always writes a '.', so it is swapped for the program's decimal separator.
    number.replace(QLatin1Char('.'), QLatin1Char(DecimalSeparator()));
    return number + QLatin1Char(' ') + TranslateText(units[unit]);
}

bool HasOutputParamsPage(const QString& extension) {
    // Lower-cased so ".JPG" and ".jpg" find the same page.
    return OutputPageFor(extension.toLower().toStdString()) != nullptr;
}

bool EditOutputParams(QWidget* parent, const QString& extension, TIOParams& params, const TIEBitmap* photo) {
    const TOutputPage* page = OutputPageFor(extension.toLower().toStdString());
    if (!page) return false;
    // The dialog edits its own copy in fEdited, so params changes only through the assignment
    // after an accepted exec.
    TOutputParamsPage dialog(*page, params, photo, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    params = dialog.Edited();
    return true;
}

TOutputParamsPage::TOutputParamsPage(const TOutputPage& page, const TIOParams& params, const TIEBitmap* photo,
                                     QWidget* parent)
    : QDialog(parent), fPage(page), fEdited(params) {
    setObjectName("OutputParamsPage");
    setWindowTitle(TranslateText(page.title));
    // The program's style sheet gives every widget one text colour; here
    // disabled controls must look it.
    setStyleSheet(QString("QWidget:disabled { color: %1; }")
                      .arg(palette().color(QPalette::Disabled, QPalette::WindowText).name()));

    auto* root = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    root->addLayout(body, 1);

    // Controls on the left with the whole photo and the file size under them;
    // the detail at 100% takes the rest.
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(8);
    BuildControls(grid);
    auto* left = new QVBoxLayout;
    left->addLayout(grid);
    auto* right = new QVBoxLayout;
    body->addLayout(left, 2);
    body->addLayout(right, 3);
    // Created before BuildPreview, which asks it whether there is a photo and connects to its
    // signals.
    fPreview = new TOutputPreview(page.extension, photo, this);
    BuildPreview(left, right);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(TranslateText("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(TranslateText("Cancel"), QDialogButtonBox::RejectRole);
    ok->setObjectName("btnOK");
    cancel->setObjectName("btnCancel");
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);

    // Fills the controls from fEdited under fLoading, so no Changed or preview request runs yet;
    // the first request comes from showEvent.
    LoadControls();

    // Room for the preview, within the screen it opens on.
    QSize want(800, 480);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QSize avail = screen->availableGeometry().size();
        // The margin leaves room for the window frame and title. On 1280x720 of free screen the
        // bound is 1256x672, so 800x480 stays; on 768x600 the result is 744x480.
        want = want.boundedTo(avail - QSize(24, 48));
    }
    // The minimum size hint wins over the screen bound, so the controls are never cut off.
    resize(want.expandedTo(minimumSizeHint()));
}

TOutputParamsPage::~TOutputParamsPage() = default;

void TOutputParamsPage::BuildControls(QGridLayout* grid) {
    int line = 0;
    for (const TOutputControl& c : fPage.controls) {
        // The row and the lambdas below keep the address of the table entry, so that entry must
        // stay in place while the dialog exists.
        TRow row{&c, nullptr, nullptr, nullptr};
        const QString name = QString::fromLatin1(c.field.name);
        if (c.kind == TOutputControlKind::Check) {
            auto* box = new QCheckBox(TranslateText(c.caption), this);
            connect(box, &QCheckBox::toggled, this, [this, &c](bool on) { Changed(c, on ? 1 : 0); });
            grid->addWidget(box, line++, 0, 1, 2);
            row.editor = box;
        } else {
            row.label = new QLabel(TranslateText(c.caption) + ":", this);
            row.label->setObjectName("lbl" + name);
            grid->addWidget(row.label, line, 0);
            if (c.kind == TOutputControlKind::List) {
                auto* list = new QComboBox(this);
                for (const TOutputItem& item : c.items) list->addItem(TranslateText(item.caption), item.value);
                // Index -1 arrives when LoadControls finds no item for a value; it is ignored
                // rather than written as data.
                connect(list, &QComboBox::currentIndexChanged, this,
                        [this, &c, list](int index) {
                            if (index >= 0) Changed(c, list->itemData(index).toInt());
                        });
                grid->addWidget(list, line++, 1);
                row.editor = list;
            } else {
                auto* number = new QSpinBox(this);
                // Values the table allows outside min..max are clamped by the box when
                // LoadControls sets them.
                number->setRange(c.min, c.max);
                if (c.suffix) number->setSuffix(" " + TranslateText(c.suffix));
                // Slider and number box each call Changed on their own; Changed's reload then sets
                // the other under fLoading, which keeps the pair in step.
                connect(number, &QSpinBox::valueChanged, this, [this, &c](int v) { Changed(c, v); });
                row.editor = number;
                if (c.kind == TOutputControlKind::Slider) {
                    auto* slider = new QSlider(Qt::Horizontal, this);
                    slider->setObjectName(name + "Slider");
                    slider->setRange(c.min, c.max);
                    // A tenth of the range per page step, at least 1: 0..100 gives 10, while 1..5
                    // gives 0 and so 1.
                    slider->setPageStep(std::max(1, (c.max - c.min) / 10));
                    slider->setMinimumWidth(120);
                    connect(slider, &QSlider::valueChanged, this, [this, &c](int v) { Changed(c, v); });
                    auto* pair = new QHBoxLayout;
                    pair->addWidget(slider, 1);
                    pair->addWidget(number);
                    grid->addLayout(pair, line++, 1);
                    row.slider = slider;
                } else {
                    auto* pair = new QHBoxLayout;
                    pair->addWidget(number);
                    pair->addStretch(1);
                    grid->addLayout(pair, line++, 1);
                }
            }
            // Only non-check rows have a label, so only they get a buddy for the caption's
            // keyboard shortcut.
            row.label->setBuddy(row.editor);
        }
        // The field name doubles as the object name, matching how Control looks editors up.
        row.editor->setObjectName(name);
        fRows.push_back(row);
    }
}

void TOutputParamsPage::BuildPreview(QVBoxLayout* left, QVBoxLayout* right) {
    auto* cropCaption = new QLabel(TranslateText("Detail (100%)"), this);
    cropCaption->setObjectName("lblCropPreview");
    fCrop = new TOutputPicture(this);
    fCrop->setObjectName("CropPreview");
    auto* wholeCaption = new QLabel(TranslateText("Whole photo"), this);
    wholeCaption->setObjectName("lblWholePreview");
    fWhole = new TOutputPicture(this);
    fWhole->setObjectName("WholePreview");
    fSize = new QLabel(this);
    fSize->setObjectName("lblFileSize");
    fSize->setWordWrap(true);
    left->addSpacing(12);
    left->addWidget(wholeCaption);
    left->addWidget(fWhole, 1);
    left->addWidget(fSize);
    right->addWidget(cropCaption);
    right->addWidget(fCrop, 1);

    // Without a photo no preview signals are connected, and RequestPreview returns early, so only
    // the message shows.
    if (!fPreview->HasPhoto()) {
        fCrop->SetText(TranslateText("No photo to preview"));
        wholeCaption->hide();
        fWhole->hide();
        fSize->hide();
        left->addStretch(1);
        return;
    }
    fCrop->SetText(TranslateText("Encoding..."));
    fWhole->SetText(TranslateText("Encoding..."));
    fSize->setText(TranslateText("File size:") + " " + TranslateText("Encoding..."));

    // Pictures are shown whatever their serial and counted in fPicturesShown; only size and
    // failure answers are matched to the latest request.
    connect(fPreview, &TOutputPreview::cropReady, this, [this](quint64, const QImage& image) {
        fCrop->SetImage(image);
        ++fPicturesShown;
    });
    connect(fPreview, &TOutputPreview::wholeReady, this, [this](quint64, const QImage& image) {
        fWhole->SetImage(image);
        ++fPicturesShown;
    });
    connect(fPreview, &TOutputPreview::sizeReady, this,
            [this](quint64 serial, qint64 bytes, bool exact, double percent) {
                // A slow answer for earlier settings must not replace the figure of the current
                // ones.
                if (serial == fLastRequest) ShowSize(bytes, exact, percent);
            });
    connect(fPreview, &TOutputPreview::failed, this, [this](quint64 serial, const QString& message) {
        if (serial != fLastRequest) return;
        const QString text = TranslateText("The preview could not be made:") + "\n" + message;
        fCrop->SetImage(QImage());
        fCrop->SetText(text);
        fWhole->SetImage(QImage());
        fWhole->SetText(QString());
        fSize->setText(QString());
    });

    // Boxes that change size get pictures of their new size once the resizing settles.
    fResized = new QTimer(this);
    fResized->setSingleShot(true);
    fResized->setInterval(120);
    connect(fResized, &QTimer::timeout, this, &TOutputParamsPage::RequestPreview);
    for (TOutputPicture* picture : {fCrop, fWhole})
        connect(picture, &TOutputPicture::resized, this, [this] {
            if (isVisible()) fResized->start();
        });
}

void TOutputParamsPage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Requested only once shown, so DeviceSize reflects the boxes as laid out.
    RequestPreview();
}

void TOutputParamsPage::LoadControls() {
    fLoading = true;
    for (const TRow& row : fRows) {
        const TOutputControl& c = *row.control;
        const int value = c.field.get(fEdited);
        switch (c.kind) {
            case TOutputControlKind::Check: static_cast<QCheckBox*>(row.editor)->setChecked(value != 0); break;
            case TOutputControlKind::List: {
                auto* list = static_cast<QComboBox*>(row.editor);
                // findData gives -1 for a value with no item, leaving the list with no selection.
                list->setCurrentIndex(list->findData(value));
                break;
            }
            // Sets the slider, then falls through so the number box gets the same value.
            case TOutputControlKind::Slider: static_cast<QSlider*>(row.slider)->setValue(value); [[fallthrough]];
            case TOutputControlKind::Number: static_cast<QSpinBox*>(row.editor)->setValue(value); break;
        }
        // A control without an enabled rule is always enabled; the rule is checked again on every
        // reload, so a control can turn on or off as other fields change.
        const bool enabled = !c.enabled || c.enabled(fEdited);
        for (QWidget* w : {static_cast<QWidget*>(row.label), row.editor, row.slider})
            if (w) w->setEnabled(enabled);
    }
    fLoading = false;
}

void TOutputParamsPage::Changed(const TOutputControl& control, int value) {
    if (fLoading) return;
    // The field is written first, so the reload and the preview both see the new value.
    control.field.set(fEdited, value);
    // Fields derived from others (paper and orientation, the JPEG 2000 mode)
    // and what is enabled may follow from this one.
    LoadControls();
    RequestPreview();
}

void TOutputParamsPage::RequestPreview() {
    if (!fPreview->HasPhoto()) return;
    // For PDF the whole picture is drawn on the chosen paper with its margin around the photo.
    if (QString(fPage.extension) == ".pdf")
        fWhole->SetPaper(fEdited.PDF_PaperWidth, fEdited.PDF_PaperHeight, fEdited.PDF_PageMargin,
                         fPreview->PhotoSize());
    // The size line stays until the figure of the new settings replaces it, greyed meanwhile.
    fSize->setEnabled(false);
    // The serial is stored so the handlers above can tell the current answer from stale ones.
    fLastRequest = fPreview->Request(fEdited, fCrop->DeviceSize(), fWhole->DeviceSize());
}

void TOutputParamsPage::ShowSize(qint64 bytes, bool exact, double samplePercent) {
    fSize->setEnabled(true);
    QString text = TranslateText("File size:") + " ";
    if (exact) {
        text += FormatFileSize(bytes);
    } else {
        // A sample below 1% keeps one decimal (0.37 shows "0.4"); larger ones are rounded (12.6
        // shows "13").
        const QString percent = samplePercent < 1 ? QString::number(samplePercent, 'f', 1).replace(
                                                        QLatin1Char('.'), QLatin1Char(DecimalSeparator()))
                                                  : QString::number(std::lround(samplePercent));
        text += TranslateText("about %1 (estimated from %2% of the photo)").arg(FormatFileSize(bytes), percent);
    }
    fSize->setText(text);
}

QWidget* TOutputParamsPage::Control(const char* fieldName) const {
    for (const TRow& row : fRows)
        if (qstrcmp(row.control->field.name, fieldName) == 0) return row.editor;
    return nullptr;
}

QImage TOutputParamsPage::CropPicture() const { return fCrop->Image(); }
QImage TOutputParamsPage::WholePicture() const { return fWhole->Image(); }
QString TOutputParamsPage::SizeText() const { return fSize->text(); }

}  // namespace tavelo
