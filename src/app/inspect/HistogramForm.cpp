/*
 * Builds the modal histogram dialog over its own image: the constructor assigns the bitmap into
 * fImage, counts its histogram once into the histogram box, and lays out a channel list, a style
 * list and a close button. Both lists map by index onto the tables below, and their change
 * handlers only switch what the box draws; nothing is recounted. FormCreate sets the starting
 * choices with signals blocked, and each showing re-captions all text through TranslateText while
 * ReplaceItems keeps the selections. Execute makes a fresh window per call and destroys it when
 * exec returns.
 */
#include "app/inspect/HistogramForm.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>
#include <memory>

#include "app/i18n/Translate.h"
#include "app/widgets/HistogramBox.h"
#include "app/widgets/ImageView.h"
#include "core/processing/Histogram.h"

namespace tavelo {

namespace {

// The channel list's items and what each draws.
struct TChannelItem {
    // An untranslated caption; it is also the key FormShow passes to TranslateText, so it must
    // stay a key present in the translation file.
    const char* caption;
    // The hd flags handed to the histogram box's SetChannels when this item is chosen.
    unsigned channels;
};
// The order here is the channel list's item order: ComboBox1Change indexes this table with the
// list's current index.
const TChannelItem kChannelItems[] = {
    {"RGB (Gray)", hdGray}, {"RGB (All)", hdRGB}, {"Red", hdRed},
    {"Green", hdGreen},     {"Blue", hdBlue},     {"Hue", hdHue},
};
// kStyleItems and kStyles pair by position and must keep the same length and order; "Combined" is
// drawn as FilledLines.
const char* const kStyleItems[] = {"Bars", "Lines", "Combined"};
const THistogramStyle kStyles[] = {THistogramStyle::Bars, THistogramStyle::Lines, THistogramStyle::FilledLines};

}  // namespace

TfrmHistogram::TfrmHistogram(const TIEBitmap& image, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmHistogram"));
    // A dialog border with only the system menu.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Histogram"));
    // The histogram below is counted from fImage, here and only here.
    fImage.Assign(image);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 0, 16, 10);
    root->setSpacing(8);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* pl = new QVBoxLayout(Panel1);
    pl->setContentsMargins(0, 5, 0, 0);
    HistogramBox1 = new THistogramBox(QStringLiteral("HistogramBox1"), Panel1);
    HistogramBox1->setFixedSize(287, 119);
    HistogramBox1->SetBackground(palette().color(QPalette::Button));
    // Counted once; later changes in the lists only pick channels and style on this one result.
    HistogramBox1->SetHistogram(ComputeImageHistogram(fImage, true));
    pl->addWidget(HistogramBox1);
    root->addWidget(Panel1, 0, Qt::AlignHCenter);

    auto* g = new QGridLayout;
    Label1 = new QLabel(QStringLiteral("Channel:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    Label2 = new QLabel(QStringLiteral("Style:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // Items start with the untranslated captions; FormShow swaps in the translations at each
    // showing without changing the order.
    for (const auto& item : kChannelItems) ComboBox1->addItem(QString::fromLatin1(item.caption));
    for (const char* item : kStyleItems) ComboBox2->addItem(QString::fromLatin1(item));
    g->addWidget(Label1, 0, 0);
    g->addWidget(ComboBox1, 0, 1);
    g->addWidget(Label2, 1, 0);
    g->addWidget(ComboBox2, 1, 1);
    g->setColumnStretch(1, 1);
    root->addLayout(g);
    Button1 = new QPushButton(QStringLiteral("Close"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    root->addWidget(Button1, 0, Qt::AlignRight);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    // These are connected before FormCreate runs, which is why FormCreate blocks both lists'
    // signals while it sets their indexes.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
    FormCreate();
    resize(320, 219);
    // A dialog border: the window keeps the size its controls need.
    root->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmHistogram::Execute(QWidget* parent, const TImageEnView& view) {
    // The window counts its own copy of what the viewer shows now.
    auto window = std::make_unique<TfrmHistogram>(view.Bitmap(), parent);
    window->exec();
}

void TfrmHistogram::FormCreate() {
    // With signals blocked, setCurrentIndex does not reach the handlers, so the channel is set on
    // the box directly and the style is applied by the explicit ComboBox2Change call.
    const QSignalBlocker b1(ComboBox1), b2(ComboBox2);
    ComboBox1->setCurrentIndex(0);
    // Index 2 is "Combined", so the box starts in the FilledLines style.
    ComboBox2->setCurrentIndex(2);
    HistogramBox1->SetChannels(hdGray);
    ComboBox2Change();
}

void TfrmHistogram::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TfrmHistogram::FormShow() {
    setWindowTitle(TranslateText("Histogram"));
    Label1->setText(TranslateText("Channel:"));
    QStringList channels;
    // Translated in table order so ReplaceItems re-captions item i with the translation of item i
    // and the selected index keeps its meaning.
    for (const auto& item : kChannelItems) channels << TranslateText(item.caption);
    ReplaceItems(ComboBox1, channels);
    Label2->setText(TranslateText("Style:"));
    QStringList styles;
    for (const char* item : kStyleItems) styles << TranslateText(item);
    ReplaceItems(ComboBox2, styles);
    Button1->setText(TranslateText("Close"));
}

void TfrmHistogram::ComboBox1Change() {
    const int i = ComboBox1->currentIndex();
    // The bound check drops index -1 (a list with no current item) and any index past the table,
    // leaving the box as it was.
    if (i >= 0 && i < int(std::size(kChannelItems))) HistogramBox1->SetChannels(kChannelItems[i].channels);
}

void TfrmHistogram::ComboBox2Change() {
    const int i = ComboBox2->currentIndex();
    // Same guard as the channel list, against kStyles.
    if (i >= 0 && i < int(std::size(kStyles))) HistogramBox1->SetStyle(kStyles[i]);
}

}  // namespace tavelo
