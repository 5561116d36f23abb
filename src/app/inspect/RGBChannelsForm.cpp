/*
 * Builds the channels dialog: a preview viewer on the left and a panel on the right choosing RGB,
 * CMYK or HSV display. Every change starts again from a fresh copy of the source viewer's image,
 * shows it, then replaces it with the chosen channel or channels, keeping the previous display in
 * fUndo for one step of Ctrl+Z. ShowImage keeps the user's zoom when the image size stays the same
 * and the view isn't auto-fitted. Execute sets the source, runs the window modally, then drops the
 * undo copy and clears the preview.
 */
#include "app/inspect/RGBChannelsForm.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/i18n/Translate.h"
#include "app/widgets/ImageView.h"
#include "core/processing/Channels.h"

namespace tavelo {

namespace {

// kCMYKItems and kCMYKChannels pair by position, and the position is the radio button's id in its
// group; the same holds for the HSV pair.
const char* const kCMYKItems[] = {"Cyan", "Magenta", "Yellow", "Black"};
const TImageChannel kCMYKChannels[] = {TImageChannel::Cyan, TImageChannel::Magenta, TImageChannel::Yellow,
                                       TImageChannel::Black};
const char* const kHSVItems[] = {"Hue", "Saturation", "Value"};
const TImageChannel kHSVChannels[] = {TImageChannel::Hue, TImageChannel::Saturation, TImageChannel::Value};

// A radio group: a box of exclusive radio buttons, item 0 chosen.
QGroupBox* NewRadioGroup(const char* name, const char* const* items, int count, QButtonGroup*& group,
                         QWidget* parent) {
    auto* box = new QGroupBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(8, 4, 8, 4);
    group = new QButtonGroup(box);
    for (int i = 0; i < count; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(items[i]), box);
        b->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
        // The button's id is its index, so checkedId maps straight into the channel tables.
        group->addButton(b, i);
        l->addWidget(b);
    }
    // Checking item 0 at the start means the exclusive group always has a checked button and
    // checkedId a valid id.
    group->button(0)->setChecked(true);
    return box;
}

}  // namespace

TFormRGBChannels::TFormRGBChannels(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormRGBChannels"));
    setWindowTitle(QStringLiteral("Channels"));
    resize(1117, 644);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    iev = new TImageEnView(this);
    iev->setObjectName(QStringLiteral("iev"));
    // Dragging scrolls, the wheel zooms at the mouse (turned towards the user:
    // in), large images shrink to fit.
    iev->SetMouseInteract(TImageEnView::miScroll);
    root->addWidget(iev, 1);

    PanelRight = new QFrame(this);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    PanelRight->setFixedWidth(185);
    auto* p = new QVBoxLayout(PanelRight);
    p->setContentsMargins(10, 10, 10, 10);
    // One exclusive group for the three mode buttons, though each sits in a different place in the
    // panel.
    fModes = new QButtonGroup(this);
    rbRGBChannels = new QRadioButton(QStringLiteral("RGB Channels"), PanelRight);
    rbRGBChannels->setObjectName(QStringLiteral("rbRGBChannels"));
    rbRGBChannels->setChecked(true);
    fModes->addButton(rbRGBChannels);
    p->addWidget(rbRGBChannels);
    // Each RGB checkbox starts checked and indented under its mode button, and all three run the
    // same handler, chRedClick.
    auto check = [&](const char* name, const char* caption) {
        auto* c = new QCheckBox(QString::fromLatin1(caption), PanelRight);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(true);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(18, 0, 0, 0);
        row->addWidget(c);
        p->addLayout(row);
        connect(c, &QCheckBox::clicked, this, [this] { chRedClick(); });
        return c;
    };
    chRed = check("chRed", "Red");
    chGreen = check("chGreen", "Green");
    chBlue = check("chBlue", "Blue");
    p->addSpacing(10);
    rbCMYBChannels = new QRadioButton(QStringLiteral("CMYK Channels"), PanelRight);
    rbCMYBChannels->setObjectName(QStringLiteral("rbCMYBChannels"));
    fModes->addButton(rbCMYBChannels);
    p->addWidget(rbCMYBChannels);
    // The CMYK and HSV boxes start disabled; each mode handler enables only the box of its own
    // mode.
    rgCMYK = NewRadioGroup("rgCMYK", kCMYKItems, 4, fCMYK, PanelRight);
    rgCMYK->setEnabled(false);
    p->addWidget(rgCMYK);
    p->addSpacing(10);
    rbHSVChannels = new QRadioButton(QStringLiteral("HSV Channels"), PanelRight);
    rbHSVChannels->setObjectName(QStringLiteral("rbHSVChannels"));
    fModes->addButton(rbHSVChannels);
    p->addWidget(rbHSVChannels);
    rgHSV = NewRadioGroup("rgHSV", kHSVItems, 3, fHSV, PanelRight);
    rgHSV->setEnabled(false);
    p->addWidget(rgHSV);
    p->addStretch(1);
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), PanelRight);
        b->setObjectName(QString::fromLatin1(name));
        // With auto-default off, Enter does not press whichever panel button has the focus.
        b->setAutoDefault(false);
        p->addWidget(b);
        return b;
    };
    Button2 = button("Button2", "Fit to Window");
    Button3 = button("Button3", "Zoom 100%");
    Button1 = button("Button1", "Close");
    root->addWidget(PanelRight);

    connect(rbRGBChannels, &QRadioButton::clicked, this, [this] { rbRGBChannelsClick(); });
    connect(rbCMYBChannels, &QRadioButton::clicked, this, [this] { rbCMYBChannelsClick(); });
    connect(rbHSVChannels, &QRadioButton::clicked, this, [this] { rbHSVChannelsClick(); });
    connect(fCMYK, &QButtonGroup::idClicked, this, [this] { rgCMYKClick(); });
    connect(fHSV, &QButtonGroup::idClicked, this, [this] { rgHSVClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    // Ctrl+Z restores what was shown before the last channel replacement; there is only one level.
    auto* undo = new QAction(this);
    undo->setShortcut(QKeySequence::Undo);
    addAction(undo);
    connect(undo, &QAction::triggered, this, [this] { Undo(); });
}

TFormRGBChannels::~TFormRGBChannels() = default;

// Returns the checked button's id, or -1 with none; the click handlers clamp it before indexing.
int TFormRGBChannels::CMYKIndex() const { return fCMYK->checkedId(); }
// i must be a valid button index; setChecked does not emit idClicked, so the preview is not
// redrawn by this call.
void TFormRGBChannels::SetCMYKIndex(int i) { fCMYK->button(i)->setChecked(true); }
int TFormRGBChannels::HSVIndex() const { return fHSV->checkedId(); }
void TFormRGBChannels::SetHSVIndex(int i) { fHSV->button(i)->setChecked(true); }

void TFormRGBChannels::Execute(TImageEnView* view) {
    fSource = view;
    exec();
    // The copies are not kept while the window is hidden.
    fUndo.reset();
    iev->Clear();
}

void TFormRGBChannels::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void TFormRGBChannels::FormShow() {
    setWindowTitle(TranslateText("Channels"));
    rbHSVChannels->setText(TranslateText("HSV Channels"));
    rbCMYBChannels->setText(TranslateText("CMYK Channels"));
    rbRGBChannels->setText(TranslateText("RGB Channels"));
    chRed->setText(TranslateText("Red"));
    chGreen->setText(TranslateText("Green"));
    chBlue->setText(TranslateText("Blue"));
    for (int i = 0; i < 4; ++i) fCMYK->button(i)->setText(TranslateText(kCMYKItems[i]));
    for (int i = 0; i < 3; ++i) fHSV->button(i)->setText(TranslateText(kHSVItems[i]));
    Button2->setText(TranslateText("Fit to Window"));
    Button3->setText(TranslateText("Zoom 100%"));
    Button1->setText(TranslateText("Close"));
    // The undo step of an earlier showing is dropped, the fresh copy is shown and fitted, and the
    // handler of the mode still checked from before reapplies its choice.
    fUndo.reset();
    TIEBitmap copy;
    CopySource(copy);
    ShowImage(copy);
    iev->Fit();
    if (rbCMYBChannels->isChecked()) rbCMYBChannelsClick();
    else if (rbHSVChannels->isChecked()) rbHSVChannelsClick();
    else rbRGBChannelsClick();
}

// Without a source the bitmap is freed, so the handlers then show an empty image.
void TFormRGBChannels::CopySource(TIEBitmap& into) const {
    if (fSource) into.Assign(fSource->Bitmap());
    else into.FreeImage();
}

void TFormRGBChannels::ShowImage(TIEBitmap& image) {
    // The zoom stays as the user set it unless the image's size changes.
    const bool sameSize = iev->HasImage() && iev->Bitmap().Width() == image.Width() &&
                          iev->Bitmap().Height() == image.Height();
    const double zoom = iev->Zoom();
    const bool fitted = iev->AutoFit();
    iev->ShowPreview(image);
    if (sameSize && !fitted) iev->SetZoom(zoom);
}

void TFormRGBChannels::ReplaceWithChannel(TIEBitmap& image) {
    // Every caller has just shown the fresh source copy, so fUndo holds the unaltered image and
    // Ctrl+Z goes back to it.
    fUndo = std::make_unique<TIEBitmap>();
    fUndo->Assign(iev->Bitmap());
    ShowImage(image);
}

bool TFormRGBChannels::Undo() {
    if (!fUndo) return false;
    // Moved out of fUndo, so a second Ctrl+Z does nothing until the next replacement; the return
    // value tells whether there was a step.
    std::unique_ptr<TIEBitmap> before = std::move(fUndo);
    ShowImage(*before);
    return true;
}

void TFormRGBChannels::rbRGBChannelsClick() {
    for (QCheckBox* c : {chRed, chGreen, chBlue}) c->setEnabled(true);
    rgCMYK->setEnabled(false);
    rgHSV->setEnabled(false);
    chRedClick();
}

void TFormRGBChannels::rbCMYBChannelsClick() {
    for (QCheckBox* c : {chRed, chGreen, chBlue}) c->setEnabled(false);
    rgHSV->setEnabled(false);
    rgCMYK->setEnabled(true);
    rgCMYKClick();
}

void TFormRGBChannels::rbHSVChannelsClick() {
    for (QCheckBox* c : {chRed, chGreen, chBlue}) c->setEnabled(false);
    rgCMYK->setEnabled(false);
    rgHSV->setEnabled(true);
    rgHSVClick();
}

void TFormRGBChannels::chRedClick() {
    TIEBitmap copy;
    CopySource(copy);
    ShowImage(copy);
    // Outside RGB mode only the plain copy is shown; this handler also runs for each checkbox
    // click.
    if (!rbRGBChannels->isChecked()) return;
    const bool r = chRed->isChecked(), g = chGreen->isChecked(), b = chBlue->isChecked();
    const int on = int(r) + int(g) + int(b);
    if (on == 0 || on == 3) return;  // the copy unchanged
    TIEBitmap image;
    image.Assign(iev->Bitmap());
    // With two channels on, the one that is off is removed: red and blue checked pass false, true,
    // false and remove green; with one on, that channel is extracted.
    if (on == 2) RemoveChannels(image, !r, !g, !b);
    else ExtractChannel(image, r ? TImageChannel::Red : g ? TImageChannel::Green : TImageChannel::Blue, image);
    ReplaceWithChannel(image);
}

void TFormRGBChannels::rgCMYKClick() {
    TIEBitmap image;
    CopySource(image);
    ShowImage(image);
    // The clamp turns an id of -1 into 0 before the table is indexed.
    const int i = std::clamp(CMYKIndex(), 0, 3);
    TIEBitmap channel;
    ExtractChannel(iev->Bitmap(), kCMYKChannels[i], channel);
    ReplaceWithChannel(channel);
}

void TFormRGBChannels::rgHSVClick() {
    TIEBitmap image;
    CopySource(image);
    ShowImage(image);
    const int i = std::clamp(HSVIndex(), 0, 2);
    TIEBitmap channel;
    ExtractChannel(iev->Bitmap(), kHSVChannels[i], channel);
    ReplaceWithChannel(channel);
}

void TFormRGBChannels::Button1Click() { accept(); }

// Fit sizes the preview to the window; Zoom 100% sets the scale to 100.
void TFormRGBChannels::Button2Click() { iev->Fit(); }

void TFormRGBChannels::Button3Click() { iev->SetZoom(100.0); }

}  // namespace tavelo
