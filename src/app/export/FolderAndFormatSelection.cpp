/*
 * Builds and runs the modal dialog where the export destination, format, output size, metadata
 * handling and name-conflict rule are chosen. A folder tree fills the left side. A fixed-width
 * right column stacks three blocks: destination and format, then parameters, size and metadata,
 * then the "keep both" check box. Edits to the width and height fields pass through SizeLink,
 * which can make the other field follow. ValidateControls re-derives which buttons are enabled
 * after each change. While the dialog is visible, an application-wide event filter sends Return
 * and Enter to the OK handler, which sets Tag to 1; closing it any other way leaves Tag at the 0
 * that FormShow set.
 */
#include "app/export/FolderAndFormatSelection.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/export/ModernOptionsPage.h"
#include "app/i18n/Translate.h"
#include "app/platform/KnownFolders.h"
#include "app/platform/SettingsStore.h"
#include "app/widgets/FolderTree.h"

namespace tavelo {

namespace {

// Minimum width of the right column, and also the width that FitToCaptions wraps the "keep both"
// caption against, less 24 pixels.
constexpr int kRightColumnWidth = 324;
constexpr int kFormatBlockHeight = 80;
constexpr int kKeepBothBlockHeight = 53;

// Two rounded chain links at 45 degrees, drawn at the device's resolution.
QPixmap LinkPixmap(const QColor& color, int side, qreal dpr) {
    // The pixmap is allocated in device pixels and then tagged with the ratio, so at dpr 2 a side
    // of 16 gives a 32x32 buffer that paints as 16x16 logical pixels.
    QPixmap pm(QSize(side, side) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke scales with the icon: side 24 gives a pen about 2.67 wide.
    p.setPen(QPen(color, side / 9.0, Qt::SolidLine, Qt::RoundCap));
    p.translate(side / 2.0, side / 2.0);
    // The origin is moved to the centre before rotating, so both links turn about the icon's
    // middle and lie on the diagonal.
    p.rotate(-45);
    // With r equal to half of h, each rounded rectangle has fully round ends; for side 24, w is
    // 10.08, h is 6.24 and r is 3.12.
    const qreal w = side * 0.42, h = side * 0.26, r = h / 2;
    // The first link ends at +0.6r and the second starts at -0.6r, so the two overlap by 1.2r
    // around the centre and read as interlocked.
    p.drawRoundedRect(QRectF(-w + r * 0.6, -h / 2, w, h), r, r);
    p.drawRoundedRect(QRectF(-r * 0.6, -h / 2, w, h), r, r);
    return pm;
}

// "link_inactive" when disabled, "link" normally, "link_active" when hot or down.
QIcon LinkIcon() {
    // Three sizes are added so the icon engine can pick the nearest one for the 20x20 icon size
    // set on btnLink.
    QIcon icon;
    // Falls back to a ratio of 1.0 when no application object exists.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    for (int side : {16, 24, 32}) {
        const QPixmap inactive = LinkPixmap(QColor(110, 110, 110), side, dpr);
        const QPixmap normal = LinkPixmap(QColor(200, 200, 200), side, dpr);
        const QPixmap active = LinkPixmap(QColor(90, 170, 255), side, dpr);
        icon.addPixmap(inactive, QIcon::Disabled, QIcon::Off);
        icon.addPixmap(inactive, QIcon::Disabled, QIcon::On);
        icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
        icon.addPixmap(active, QIcon::Active, QIcon::Off);
        // The checked state is drawn in the active blue even without hover, so a switched-on link
        // stays visible at rest.
        icon.addPixmap(active, QIcon::Normal, QIcon::On);
        icon.addPixmap(active, QIcon::Active, QIcon::On);
    }
    return icon;
}

// True only for a base-10 integer above zero after trimming: " 12 " passes, while "0", "" and
// "12a" fail. On a failed parse toInt gives 0, and that 0 is still written to value.
bool ParsePositive(const QLineEdit* edit, int* value = nullptr) {
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok, 10);
    if (value) *value = v;
    return ok && v > 0;
}

// An empty path is refused before the file system is consulted.
bool IsFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

}  // namespace

const QStringList& TFormFolderAndFormatSelection::FormatItems() {
    // Built once, on the first call, from ExportFormats() in its own order. Format() relies on
    // this, because it maps the combo index straight back to an index into ExportFormats().
    static const QStringList items = [] {
        QStringList out;
        for (const TExportFormat& f : ExportFormats()) out << QString::fromStdString(f.itemText);
        return out;
    }();
    return items;
}

// The extension is derived from the item's text alone, so each item text must be one that
// ExportItemExtension recognises.
QString TFormFolderAndFormatSelection::ExtensionOfItem(const QString& item) {
    return QString::fromStdString(ExportItemExtension(item.toStdString()));
}

TFormFolderAndFormatSelection::TFormFolderAndFormatSelection(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormFolderAndFormatSelection"));
    setModal(true);
    setSizeGripEnabled(true);

    IEFolderTree1 = new TIEFolderTree(this);
    IEFolderTree1->setObjectName(QStringLiteral("IEFolderTree1"));

    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("RightColumn"));
    right->setMinimumWidth(kRightColumnWidth);
    // A fixed horizontal policy keeps the column at its width while the folder tree, added with
    // stretch 1, takes any extra width.
    right->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(6);

    // The format block: destination and format.
    PanFormat = new QFrame(right);
    PanFormat->setObjectName(QStringLiteral("PanFormat"));
    PanFormat->setMinimumHeight(kFormatBlockHeight);
    Label1 = new QLabel(PanFormat);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(PanFormat);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Label2 = new QLabel(PanFormat);
    Label2->setObjectName(QStringLiteral("Label2"));
    cmbImageFormats = new QComboBox(PanFormat);
    cmbImageFormats->setObjectName(QStringLiteral("cmbImageFormats"));
    cmbImageFormats->setEditable(false);
    // The longest item must not widen the column.
    cmbImageFormats->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbImageFormats->setMinimumContentsLength(16);
    auto* format = new QGridLayout(PanFormat);
    format->setContentsMargins(0, 4, 0, 4);
    format->setHorizontalSpacing(8);
    format->setVerticalSpacing(8);
    format->addWidget(Label1, 0, 0);
    format->addWidget(Edit1, 0, 1);
    format->addWidget(Label2, 1, 0);
    format->addWidget(cmbImageFormats, 1, 1);
    format->setColumnStretch(1, 1);
    rightLayout->addWidget(PanFormat);

    // The size block: parameters, size, metadata.
    PanParameters = new QFrame(right);
    PanParameters->setObjectName(QStringLiteral("PanParameters"));
    btParameters = new QPushButton(PanParameters);
    btParameters->setObjectName(QStringLiteral("btParameters"));
    btParameters->setAutoDefault(false);
    Label3 = new QLabel(PanParameters);
    Label3->setObjectName(QStringLiteral("Label3"));
    chSizeDontChange = new QCheckBox(PanParameters);
    chSizeDontChange->setObjectName(QStringLiteral("chSizeDontChange"));
    Label4 = new QLabel(PanParameters);
    Label4->setObjectName(QStringLiteral("Label4"));
    EdWidth = new QLineEdit(PanParameters);
    EdWidth->setObjectName(QStringLiteral("EdWidth"));
    Label5 = new QLabel(PanParameters);
    Label5->setObjectName(QStringLiteral("Label5"));
    EdHeight = new QLineEdit(PanParameters);
    EdHeight->setObjectName(QStringLiteral("EdHeight"));
    for (QLineEdit* e : {EdWidth, EdHeight}) e->setMaximumWidth(90);
    btnLink = new QToolButton(PanParameters);
    btnLink->setObjectName(QStringLiteral("btnLink"));
    btnLink->setCheckable(true);
    btnLink->setAutoRaise(true);
    btnLink->setIcon(LinkIcon());
    btnLink->setIconSize(QSize(20, 20));
    btnLink->setFocusPolicy(Qt::NoFocus);
    cmbSizeType = new QComboBox(PanParameters);
    cmbSizeType->setObjectName(QStringLiteral("cmbSizeType"));
    // The unit marks stay as they are; "fit within" is named in Retranslate.
    cmbSizeType->addItems({QStringLiteral("px"), QStringLiteral("%"), QString()});
    cmbSizeType->setCurrentIndex(0);
    chKeepMetadata = new QCheckBox(PanParameters);
    chKeepMetadata->setObjectName(QStringLiteral("chKeepMetadata"));
    // The defaults here are to keep metadata and not remove the location; LoadSettings may
    // override both.
    chKeepMetadata->setChecked(true);
    chRemoveLocation = new QCheckBox(PanParameters);
    chRemoveLocation->setObjectName(QStringLiteral("chRemoveLocation"));
    chRemoveLocation->setChecked(false);
    auto* size = new QGridLayout(PanParameters);
    size->setContentsMargins(0, 4, 0, 4);
    size->setHorizontalSpacing(8);
    size->setVerticalSpacing(8);
    size->addWidget(btParameters, 0, 1, 1, 3, Qt::AlignLeft);
    size->addWidget(Label3, 1, 0);
    size->addWidget(chSizeDontChange, 1, 1, 1, 3);
    size->addWidget(Label4, 2, 0);
    size->addWidget(EdWidth, 2, 1);
    // The link button and the unit combo each span rows 2 and 3, so they sit centred between the
    // width and height fields.
    size->addWidget(btnLink, 2, 2, 2, 1, Qt::AlignVCenter);
    size->addWidget(cmbSizeType, 2, 3, 2, 1, Qt::AlignVCenter);
    size->addWidget(Label5, 3, 0);
    size->addWidget(EdHeight, 3, 1);
    size->addWidget(chKeepMetadata, 4, 0, 1, 4);
    size->addWidget(chRemoveLocation, 5, 0, 1, 4);
    size->setColumnStretch(3, 1);
    // An empty stretching row under the last check box keeps the size block's rows packed at the
    // top.
    size->setRowStretch(6, 1);
    // Stretch 1 gives this block any extra height, so the format and "keep both" blocks keep their
    // minimum heights.
    rightLayout->addWidget(PanParameters, 1);

    // The "keep both" block.
    Panel3 = new QFrame(right);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setMinimumHeight(kKeepBothBlockHeight);
    CheckBox1 = new QCheckBox(Panel3);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    auto* keepBoth = new QVBoxLayout(Panel3);
    keepBoth->setContentsMargins(0, 0, 0, 0);
    // The check box sits at the bottom of its block, level with the end of the column.
    keepBoth->addWidget(CheckBox1, 0, Qt::AlignBottom);
    rightLayout->addWidget(Panel3);

    btNewFolder = new QPushButton(this);
    btNewFolder->setObjectName(QStringLiteral("btNewFolder"));
    btRenameFolder = new QPushButton(this);
    btRenameFolder->setObjectName(QStringLiteral("btRenameFolder"));
    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(this);
    Button3->setObjectName(QStringLiteral("Button3"));
    // Enter is handled before the controls see it; no button is a default one.
    for (QPushButton* b : {btNewFolder, btRenameFolder, Button2, Button3}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
    }

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(IEFolderTree1, 1);
    top->addWidget(right);
    root->addLayout(top, 1);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addWidget(btNewFolder);
    bar->addWidget(btRenameFolder);
    bar->addStretch(1);
    bar->addWidget(Button2);
    bar->addWidget(Button3);
    root->addLayout(bar);

    connect(IEFolderTree1, &TIEFolderTree::folderChange, this, &TFormFolderAndFormatSelection::IEFolderTree1FolderChange);
    // FormCreate blocks this signal while it refills the list, so cmbImageFormatsChange runs only
    // for later changes; FormShow also calls it directly.
    connect(cmbImageFormats, &QComboBox::currentIndexChanged, this, [this] { cmbImageFormatsChange(); });
    connect(btParameters, &QPushButton::clicked, this, [this] { btParametersClick(); });
    // clicked fires only for user clicks, not for setChecked, so code that sets the box must call
    // chSizeDontChangeClick itself, as the export controller does.
    connect(chSizeDontChange, &QCheckBox::clicked, this, [this] { chSizeDontChangeClick(); });
    // activated fires on a user choice, even of the same item, but not on setCurrentIndex, so
    // setting the index in code does not reset the size fields.
    connect(cmbSizeType, &QComboBox::activated, this, [this] { cmbSizeTypeCloseUp(); });
    // textChanged also fires for text set in code, which is why SizeLink guards against re-entry
    // with SkipChanges.
    connect(EdWidth, &QLineEdit::textChanged, this, [this] { EdWidthChange(); });
    connect(EdHeight, &QLineEdit::textChanged, this, [this] { EdHeightChange(); });
    connect(btnLink, &QToolButton::clicked, this, [this] { btnLinkClick(); });
    // Remove location can be changed only while Keep metadata is checked; toggled fires on
    // setChecked as well, but only when the state actually changes.
    connect(chKeepMetadata, &QCheckBox::toggled, chRemoveLocation, &QWidget::setEnabled);
    connect(btNewFolder, &QPushButton::clicked, this, [this] { btNewFolderClick(); });
    connect(btRenameFolder, &QPushButton::clicked, this, [this] { btRenameFolderClick(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    // The formats are filled before the captions are set, and the designed size is applied before
    // FitToCaptions may enlarge it for longer captions.
    FormCreate();
    Retranslate();
    resize(kClientWidth, kClientHeight);
    FitToCaptions();
}

void TFormFolderAndFormatSelection::FormCreate() {
    SkipChanges = false;
    // Blocks currentIndexChanged while the list is rebuilt, so cmbImageFormatsChange is not called
    // for every intermediate index.
    const QSignalBlocker block(cmbImageFormats);
    cmbImageFormats->clear();
    cmbImageFormats->addItems(FormatItems());
    cmbImageFormats->setCurrentIndex(0);
}

// Runs on construction and on every show. It sets CheckBox1's caption again from the translation,
// so FitToCaptions always wraps the unwrapped text rather than wrapping an already wrapped one.
void TFormFolderAndFormatSelection::Retranslate() {
    setWindowTitle(TranslateText("Select Output Folder and Format"));
    Label2->setText(TranslateText("Format:"));
    Label1->setText(TranslateText("Destination") + QLatin1Char(':'));
    btParameters->setText(TranslateText("Parameters") + QStringLiteral("..."));
    Button2->setText(TranslateText("OK"));
    Button3->setText(TranslateText("Cancel"));
    Label3->setText(TranslateText("Size:"));
    chSizeDontChange->setText(TranslateText("No Change"));
    Label4->setText(TranslateText("Width:"));
    Label5->setText(TranslateText("Height:"));
    btNewFolder->setText(TranslateText("New Folder"));
    btRenameFolder->setText(TranslateText("Rename"));
    CheckBox1->setText(TranslateText("If a file with the same name exists, keep both files"));
    chKeepMetadata->setText(TranslateText("Keep metadata"));
    chRemoveLocation->setText(TranslateText("Remove location"));
    chKeepMetadata->setToolTip(TranslateText("The files keep the photo's camera data, keywords and colour profile"));
    chRemoveLocation->setToolTip(TranslateText("The files keep no GPS position"));
    btnLink->setToolTip(TranslateText("Keep the proportions"));
    cmbSizeType->setItemText(kUnitFit, TranslateText("fit within"));
    FitToCaptions();
}

// The designed size, or larger where the captions need it (other languages, larger fonts).
void TFormFolderAndFormatSelection::FitToCaptions() {
    // A check box caption longer than the column wraps instead of widening it.
    const int textRoom = kRightColumnWidth - 24;
    const QFontMetrics fm(CheckBox1->font());
    const QString text = CheckBox1->text();
    if (fm.horizontalAdvance(text) > textRoom) {
        // QCheckBox cannot wrap: break the caption by words at the column's width.
        QString wrapped, line;
        // Greedy wrap: words are added to the current line until the next one would pass textRoom.
        // A single word wider than the room still gets a line of its own, because a break happens
        // only after a non-empty line.
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && fm.horizontalAdvance(candidate) > textRoom) {
                wrapped += line + QLatin1Char('\n');
                line = word;
            } else {
                line = candidate;
            }
        }
        // The last line is appended without a trailing line break.
        CheckBox1->setText(wrapped + line);
    }
    if (layout()) {
        // Activating the layout recalculates minimumSizeHint for the new captions; expandedTo lets
        // the dialog grow but never shrink below its current size.
        layout()->activate();
        resize(size().expandedTo(minimumSizeHint()));
    }
}

QString TFormFolderAndFormatSelection::Extension() const {
    const int i = cmbImageFormats->currentIndex();
    // An empty extension means no format is chosen (index -1).
    return i >= 0 ? ExtensionOfItem(cmbImageFormats->itemText(i)) : QString();
}

const TExportFormat* TFormFolderAndFormatSelection::Format() const {
    const int i = cmbImageFormats->currentIndex();
    const auto& formats = ExportFormats();
    // Returns null for -1 or for an index past ExportFormats(), so callers must check the result.
    return i >= 0 && size_t(i) < formats.size() ? &formats[size_t(i)] : nullptr;
}

QString TFormFolderAndFormatSelection::SelectedFolder() const { return IEFolderTree1->Folder(); }

void TFormFolderAndFormatSelection::FormShow() {
    // Resetting Tag here means any close other than OK leaves 0, which the export controller
    // treats as cancel.
    Tag = 0;
    Retranslate();
    // Refreshes the Parameters button for the format that is current on opening.
    cmbImageFormatsChange();
    ValidateControls();
}

void TFormFolderAndFormatSelection::showEvent(QShowEvent* e) {
    // fShowing is set before FormShow so that ValidateControls applies the size check. While the
    // dialog is hidden, SizeLink skips linking, so filling EdWidth and EdHeight before exec does
    // not overwrite one with the other.
    fShowing = true;
    FormShow();
    // Centred on the window it belongs to, every time it opens.
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        // Centres on the owner's whole top-level frame, not on the parent widget's own area.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // Keys reach the dialog before its controls do.
    qApp->installEventFilter(this);
    QDialog::showEvent(e);
}

void TFormFolderAndFormatSelection::hideEvent(QHideEvent* e) {
    fShowing = false;
    qApp->removeEventFilter(this);
    QDialog::hideEvent(e);
}

bool TFormFolderAndFormatSelection::eventFilter(QObject* watched, QEvent* e) {
    // Only widgets whose top-level window is this dialog are handled. The QInputDialog from
    // AskFolderName is a window of its own, so Enter there confirms that box and not this dialog.
    if (e->type() == QEvent::KeyPress && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        if (FormKeyDown(static_cast<QKeyEvent*>(e)->key())) return true;
    }
    return QDialog::eventFilter(watched, e);
}

bool TFormFolderAndFormatSelection::FormKeyDown(int key) {
    // Other keys return false and reach the controls as usual.
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    // Return and Enter are consumed even while OK is disabled, so they never reach the controls.
    if (Button2->isEnabled()) Button2Click();
    return true;
}

void TFormFolderAndFormatSelection::IEFolderTree1FolderChange(const QString& folder) {
    // Native separators are for display; the export controller turns the text back with
    // fromNativeSeparators when the tree's folder is not usable. Moving the cursor to 0 keeps the
    // start of a long path in view.
    Edit1->setText(QDir::toNativeSeparators(folder));
    Edit1->setCursorPosition(0);
    ValidateControls();
}

void TFormFolderAndFormatSelection::cmbImageFormatsChange() {
    const TExportFormat* f = Format();
    if (!f) return;
    // When no format is selected, the button keeps its last enabled state.
    btParameters->setEnabled(f->parameterPage || f->modernOptions);
}

void TFormFolderAndFormatSelection::btParametersClick() {
    const TExportFormat* f = Format();
    if (!f) return;
    // Modern options take precedence over a parameter page when a format has both.
    if (f->modernOptions) {
        // The part of the item before " - " names the format ("WEBP").
        const QString item = QString::fromStdString(f->itemText);
        // When the item has no " - ", indexOf gives -1 and left(-1) returns the whole text.
        EditModernOptions(this, item.left(item.indexOf(QStringLiteral(" - "))), ModernOptions);
        return;
    }
    // EditParameters is supplied by the owner; when it is unset, the button does nothing.
    if (!f->parameterPage || !EditParameters) return;
    EditParameters(this, Extension(), ImageIO1.Params);
}

void TFormFolderAndFormatSelection::chSizeDontChangeClick() {
    const bool change = !chSizeDontChange->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{Label4, Label5, EdHeight, EdWidth, btnLink, cmbSizeType})
        w->setEnabled(change);
    ValidateControls();
}

// Setting the width first lets a checked link derive the height; the second setText then writes
// the photo's own height, and linking back from it gives the photo's width again.
void TFormFolderAndFormatSelection::cmbSizeTypeCloseUp() {
    // A box to fit into starts from the photo's size, as pixels do.
    if (cmbSizeType->currentIndex() == kUnitPixels || cmbSizeType->currentIndex() == kUnitFit) {
        EdWidth->setText(QString::number(ActualBitmapWidth));
        EdHeight->setText(QString::number(ActualBitmapHeight));
    } else if (cmbSizeType->currentIndex() == kUnitPercent) {
        EdWidth->setText(QStringLiteral("100"));
        EdHeight->setText(QStringLiteral("100"));
    }
}

// The two handlers pass the fields and photo dimensions in swapped order, so SizeLink always works
// from the field that was edited.
void TFormFolderAndFormatSelection::EdWidthChange() { SizeLink(EdWidth, EdHeight, ActualBitmapWidth, ActualBitmapHeight); }

void TFormFolderAndFormatSelection::EdHeightChange() {
    SizeLink(EdHeight, EdWidth, ActualBitmapHeight, ActualBitmapWidth);
}

// One field typed, the other follows: the same percentage, or the photo's
// proportions rounded to the nearest pixel (halves to even).
void TFormFolderAndFormatSelection::SizeLink(QLineEdit* from, QLineEdit* to, int32_t fromActual, int32_t toActual) {
    // SkipChanges stops the follower's own textChanged from linking back. fShowing skips linking
    // while the dialog is hidden, and with the link off neither field follows the other.
    if (!SkipChanges && fShowing && btnLink->isChecked()) {
        int v = 0;
        bool ok = false;
        v = from->text().trimmed().toInt(&ok, 10);
        // Text that does not parse, such as an empty field, leaves the other field as it is; the
        // controls are still revalidated below.
        if (ok) {
            SkipChanges = true;
            if (cmbSizeType->currentIndex() == kUnitPercent) {
                // A percentage is copied as typed: "50" becomes "50".
                to->setText(from->text());
            } else if (fromActual != 0) {
                // No photo size to keep the proportions of: the other field stays.
                const double other = double(toActual) * (double(v) / double(fromActual));
                to->setText(QString::number(static_cast<long long>(std::nearbyint(other))));
            }
        }
        SkipChanges = false;
    }
    ValidateControls();
}

void TFormFolderAndFormatSelection::btnLinkClick() {
    // Turning the link on derives the height from the current width; turning it off changes
    // neither field.
    if (btnLink->isChecked()) EdWidthChange();
}

void TFormFolderAndFormatSelection::ValidateControls() {
    // New Folder and Rename need an existing selected folder; so does OK.
    const bool exists = IsFolder(SelectedFolder());
    btNewFolder->setEnabled(exists);
    btRenameFolder->setEnabled(exists);
    bool ok = false;
    if (exists) {
        // The size must be two positive integers unless it is left unchanged, its block is hidden
        // or the dialog is not showing, so "0" or "abc" in either field disables OK.
        ok = chSizeDontChange->isChecked() || PanParameters->isHidden() || !fShowing ||
             (ParsePositive(EdWidth) && ParsePositive(EdHeight));
    }
    Button2->setEnabled(ok);
}

QString TFormFolderAndFormatSelection::AskFolderName(const QString& caption, const QString& value) {
    QInputDialog box(this);
    box.setObjectName(QStringLiteral("FolderNameBox"));
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(caption);
    box.setLabelText(TranslateText("New folder name:"));
    box.setTextValue(value);
    box.setOkButtonText(TranslateText("OK"));
    box.setCancelButtonText(TranslateText("Cancel"));
    // Cancel gives an empty string, so callers treat an empty name as no answer.
    if (box.exec() != QDialog::Accepted) return QString();
    return box.textValue();
}

void TFormFolderAndFormatSelection::SelectCreatedFolder(const QString& path) {
    IEFolderTree1->SetFolder(path);
    ValidateControls();
}

void TFormFolderAndFormatSelection::btNewFolderClick() {
    const QString parent = SelectedFolder();
    // Checked again here because the selected folder may have disappeared since ValidateControls
    // last ran.
    if (!IsFolder(parent)) return;
    const QString name = AskFolderName(TranslateText("New Folder"), QString());
    if (name.isEmpty()) return;
    const QString path = PathCombine(parent, name);
    // QFileInfo::exists is also true for a file of that name, so a clash with a file is refused
    // the same way as a clash with a folder.
    if (QFileInfo::exists(path)) {
        ShowTranslatedMessage(TranslateText("Folder with the same name already exists. Please enter another name."),
                              mtWarning, mbOK, 0, this);
        return;
    }
    // A name the file system refuses ("a/b", too long, no permission) is said,
    // rather than leaving the tree on a folder that is not there.
    if (!QDir(parent).mkdir(name)) {
        ShowTranslatedMessage(TranslateText("Unable to create directory:") + QLatin1Char('\n') +
                                  QDir::toNativeSeparators(path),
                              mtError, mbOK, 0, this);
        return;
    }
    SelectCreatedFolder(path);
}

void TFormFolderAndFormatSelection::btRenameFolderClick() {
    const QString folder = SelectedFolder();
    if (!IsFolder(folder)) return;
    const QFileInfo info(folder);
    const QString current = info.fileName();
    const QString name = AskFolderName(TranslateText("Rename"), current);
    // Keeping the same name is treated as nothing to do.
    if (name.isEmpty() || name == current) return;
    const QString path = PathCombine(info.absolutePath(), name);
    if (QFileInfo::exists(path)) {
        ShowTranslatedMessage(TranslateText("Folder with the same name already exists. Please enter another name."),
                              mtWarning, mbOK, 0, this);
        return;
    }
    // Within one parent a rename moves the folder and its content in one step.
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing, and its message is
    // shown as it is.
    std::filesystem::rename(std::filesystem::path(folder.toStdString()), std::filesystem::path(path.toStdString()), ec);
    if (ec) {
        ShowTranslatedMessage(QString::fromStdString(ec.message()), mtError, mbOK, 0, this);
        return;
    }
    SelectCreatedFolder(path);
}

void TFormFolderAndFormatSelection::Button2Click() {
    // Tag is set before accept because the export controller reads Tag, not the dialog's result
    // code.
    Tag = 1;
    accept();
}

void TFormFolderAndFormatSelection::Button3Click() { reject(); }

void TFormFolderAndFormatSelection::LoadSettings(const TSettingsKey& key) {
    // A missing key leaves the box as it is.
    if (auto v = key.ReadInteger(QStringLiteral("Export_KeepMetadata"))) chKeepMetadata->setChecked(*v != 0);
    if (auto v = key.ReadInteger(QStringLiteral("Export_RemoveLocation"))) chRemoveLocation->setChecked(*v != 0);
    // Synced explicitly because toggled does not fire when setChecked leaves the state unchanged.
    chRemoveLocation->setEnabled(chKeepMetadata->isChecked());
}

void TFormFolderAndFormatSelection::SaveSettings(TSettingsKey& key) const {
    // Both options are stored as 1 or 0, matching the non-zero test in LoadSettings.
    key.WriteInteger(QStringLiteral("Export_KeepMetadata"), chKeepMetadata->isChecked() ? 1 : 0);
    key.WriteInteger(QStringLiteral("Export_RemoveLocation"), chRemoveLocation->isChecked() ? 1 : 0);
}

}  // namespace tavelo
