#include "app/browse/BrowserPane.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cmath>

#include "app/browse/FileFilters.h"
#include "app/i18n/Translate.h"
#include "app/platform/KnownFolders.h"
#include "app/widgets/FolderTree.h"
#include "app/widgets/Icons.h"
#include "app/widgets/ThumbnailStrip.h"

namespace tavelo {

const QString TBrowserPane::kVideoMask = QStringLiteral("mp4,m4v,m2v,avi,mpg,mpeg,mov");

namespace {
// The sort box's items in order, and the strip's key for each.
constexpr TIESortBy kSortKeys[] = {iesbNone, iesbFilename, iesbFileExtension, iesbFileSize, iesbCreateDate,
                                   iesbEditDate};
}  // namespace

QToolButton* TBrowserPane::NewButton(QWidget* parent, const char* name, int icon, bool checkable) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(MakeIcon(TIconKind(icon)));
    b->setIconSize(QSize(20, 20));
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

TBrowserPane::TBrowserPane(QWidget* owner, QObject* parent) : QObject(parent) {
    QWidget* left = owner;
    QWidget* bottom = owner;
    setObjectName(QStringLiteral("BrowserPane"));
    edPath_ = new QLineEdit(left);
    edPath_->setObjectName(QStringLiteral("edPath_"));
    edPath_->setReadOnly(true);
    Label73 = new QLabel(QStringLiteral("Sort:"), left);
    Label73->setObjectName(QStringLiteral("Label73"));
    cmbSort = new QComboBox(left);
    cmbSort->setObjectName(QStringLiteral("cmbSort"));
    cmbSort->addItems({QStringLiteral("None"), QStringLiteral("File Name"), QStringLiteral("File Extension"),
                       QStringLiteral("File Size"), QStringLiteral("Date of Creation"),
                       QStringLiteral("Date of Modification")});
    Label89 = new QLabel(QStringLiteral("Filter:"), left);
    Label89->setObjectName(QStringLiteral("Label89"));
    FilterComboBox1 = new QComboBox(left);
    FilterComboBox1->setObjectName(QStringLiteral("FilterComboBox1"));
    FilterComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FilterComboBox1->setMinimumContentsLength(8);
    IEFolderTree1 = new TIEFolderTree(left);
    IEFolderTree1->setObjectName(QStringLiteral("IEFolderTree1"));

    btPrevious_ = NewButton(bottom, "btPrevious_", int(TIconKind::Previous), false);
    btNext_ = NewButton(bottom, "btNext_", int(TIconKind::Next), false);
    SpeedButton5_ = NewButton(bottom, "SpeedButton5_", int(TIconKind::Mark), true);
    SpeedButton6_ = NewButton(bottom, "SpeedButton6_", int(TIconKind::MarkAll), true);
    FolderMView1 = new TImageEnFolderMView(bottom);
    FolderMView1->setObjectName(QStringLiteral("FolderMView1"));
    FolderMView1->SetExclusionMask(kVideoMask);
    // The "no photos" label floats over the strip; the window centres it.
    lblNoFiles2 = new QLabel(QStringLiteral("There are no photos here"), bottom);
    lblNoFiles2->setObjectName(QStringLiteral("lblNoFiles2"));
    lblNoFiles2->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(IEFolderTree1, &TIEFolderTree::FolderChange, this, &TBrowserPane::IEFolderTree1FolderChange);
    connect(IEFolderTree1, &TIEFolderTree::MouseUp, this, &TBrowserPane::IEFolderTree1MouseUp);
    // Files appearing or going while a folder is shown: read it again once things settle.
    auto* reread = new QTimer(this);
    reread->setSingleShot(true);
    reread->setInterval(300);
    connect(reread, &QTimer::timeout, this, [this] { FolderMView1->ReadFolder(); });
    connect(IEFolderTree1, &TIEFolderTree::ContentChanged, this, [this, reread](const QString& dir) {
        if (QDir::cleanPath(dir) == QDir::cleanPath(FolderMView1->Folder())) reread->start();
    });
    connect(FolderMView1, &TImageEnFolderMView::SelectionChanging, this, &TBrowserPane::FolderMView1SelectionChanging);
    connect(FolderMView1, &TImageEnFolderMView::ImageSelected, this, &TBrowserPane::photoChosen);
    connect(FolderMView1, &TImageEnFolderMView::Changed, this, &TBrowserPane::FolderMView1Changed);
    connect(FolderMView1, &TImageEnFolderMView::FolderChanged, this,
            [this] { emit stripFolderChanged(FolderMView1->ImageCount() == 0); });
    connect(FolderMView1, &TImageEnFolderMView::AfterEvent, this, &TBrowserPane::FolderMView1AfterEvent);
    connect(FolderMView1, &TImageEnFolderMView::MarksChanged, this, &TBrowserPane::commandStateChanged);
    connect(FolderMView1, &TImageEnFolderMView::Resized, this, &TBrowserPane::FolderMView1Resize);
    connect(btNext_, &QToolButton::clicked, this, &TBrowserPane::btNext_Click);
    connect(btPrevious_, &QToolButton::clicked, this, &TBrowserPane::btPrevious_Click);
    connect(SpeedButton5_, &QToolButton::clicked, this, &TBrowserPane::SpeedButton5_Click);
    connect(SpeedButton6_, &QToolButton::clicked, this, &TBrowserPane::SpeedButton6_Click);
    connect(cmbSort, &QComboBox::activated, this, &TBrowserPane::cmbSortChange);
    connect(FilterComboBox1, &QComboBox::activated, this, [this] {
        fUserChoseFilter = true;
        FilterComboBox1Change();
    });
}

void TBrowserPane::Translate() {
    lblNoFiles2->setText(TranslateText("There are no photos here"));
    btPrevious_->setToolTip(TranslateText("Previous Image"));
    btNext_->setToolTip(TranslateText("Next Image"));
    SpeedButton5_->setToolTip(TranslateText("Mark/Unmark [Space]"));
    SpeedButton6_->setToolTip(TranslateText("Mark/Unmark All"));
}

void TBrowserPane::IEFolderTree1FolderChange(const QString& folder) {
    emit saveAdjustmentsRequested();
    edPath_->setText(QDir::toNativeSeparators(folder));
    edPath_->setCursorPosition(0);
    emit folderChosen(folder);
    FolderMView1->SetFolder(folder);
}

void TBrowserPane::IEFolderTree1MouseUp() { FolderMView1->setFocus(Qt::MouseFocusReason); }

void TBrowserPane::FolderMView1SelectionChanging() {
    emit saveAdjustmentsRequested();
    emit cancelCropRequested();
}

void TBrowserPane::FolderMView1Changed() { lblNoFiles2->setVisible(FolderMView1->ImageCount() == 0); }

void TBrowserPane::FolderMView1AfterEvent() { emit commandStateChanged(); }

void TBrowserPane::FolderMView1Resize() {
    FitThumbnailSize();
    emit stripResized();
}

int TBrowserPane::ThumbnailSide(int clientHeight, double scale) {
    const int s = std::max(32, clientHeight - 4);
    return std::max(32, int(std::trunc(s / (scale > 0 ? scale : 1.0))));
}

void TBrowserPane::FitThumbnailSize() {
    FolderMView1->SetThumbSize(ThumbnailSide(FolderMView1->ClientHeightForThumbnails(), FolderMView1->Scale()));
}

void TBrowserPane::Step(int delta) {
    const int n = FolderMView1->ImageCount();
    if (n == 0) return;
    const int sel = FolderMView1->SelectedImage();
    if (delta > 0 ? sel < n - 1 : sel > 0) {
        emit saveAdjustmentsRequested();
        FolderMView1->SetSelectedImage(FolderMView1->SelectedImage() + delta);
    }
    emit commandStateChanged();
}

void TBrowserPane::cmbSortChange() {
    const int i = cmbSort->currentIndex();
    if (i < 0 || i >= int(std::size(kSortKeys))) return;
    FolderMView1->SetSortBy(kSortKeys[i]);
    if (FolderMView1->ImageCount() > 0) FolderMView1->SetSelectedImage(0);
}

void TBrowserPane::FilterComboBox1Change() {
    const int i = FilterComboBox1->currentIndex();
    const auto& filters = OpenDialogFilters();
    if (i < 0 || i >= int(filters.size())) return;
    FolderMView1->SetFileTypesMask(filters[size_t(i)].mask);
}

void TBrowserPane::SpeedButton5_Click() {
    if (FolderMView1->ImageCount() == 0 || FolderMView1->SelectedImage() < 0) return;
    const bool mark = SpeedButton5_->isChecked();
    for (int row : FolderMView1->SelectedRows()) FolderMView1->SetChecked(row, mark);
    FolderMView1->viewport()->update();
    emit commandStateChanged();
}

void TBrowserPane::SpeedButton6_Click() {
    if (FolderMView1->ImageCount() == 0 || FolderMView1->SelectedImage() < 0) return;
    const bool mark = SpeedButton6_->isChecked();
    for (int row = 0; row < FolderMView1->ImageCount(); ++row) FolderMView1->SetChecked(row, mark);
    FolderMView1->viewport()->update();
    emit commandStateChanged();
}

void TBrowserPane::MarkKey() {
    SpeedButton5_->setChecked(!SpeedButton5_->isChecked());
    SpeedButton5_Click();
}

void TBrowserPane::RereadStrip() { FolderMView1->ReadFolder(); }

void TBrowserPane::FillFilterList() {
    QSignalBlocker block(FilterComboBox1);
    FilterComboBox1->clear();
    for (const TFileFilter& f : OpenDialogFilters()) FilterComboBox1->addItem(f.caption);
    // Chosen by program: shown, not applied, so the strip keeps its empty custom mask.
    FilterComboBox1->setCurrentIndex(0);
}

void TBrowserPane::OpenInitialFolder(const QString& recentFolder, const QString& commandLinePath) {
    QString folder = recentFolder;
    if (!commandLinePath.isEmpty()) {
        const QFileInfo fi(commandLinePath);
        if (fi.isDir()) {
            folder = fi.absoluteFilePath();
        } else if (fi.exists()) {
            folder = fi.absolutePath();
            FolderMView1->SelectWhenListed(fi.absoluteFilePath());
        }
    }
    if (folder.isEmpty()) folder = PicturesLocation();
    IEFolderTree1->SetFolder(folder);
}

bool TBrowserPane::IsKnownUnreadable(const QString& path) const { return FolderMView1->IsKnownUnreadable(path); }
QString TBrowserPane::FileAt(int row) const { return FolderMView1->ImageFileName(row); }
int TBrowserPane::Count() const { return FolderMView1->ImageCount(); }
int TBrowserPane::Selected() const { return FolderMView1->SelectedImage(); }

}  // namespace tavelo

namespace tavelo {

QStringList TBrowserPane::Neighbours() const {
    QStringList out;
    const int sel = Selected();
    if (sel < 0) return out;
    for (int row : {sel + 1, sel - 1})
        if (row >= 0 && row < Count() && !IsKnownUnreadable(FileAt(row))) out << FileAt(row);
    return out;
}

}  // namespace tavelo

namespace tavelo {

QStringList TBrowserPane::MarkedFiles() const {
    QStringList files;
    for (int i = 0; i < FolderMView1->ImageCount(); ++i)
        if (FolderMView1->Checked(i)) files << FolderMView1->ImageFileName(i);
    return files;
}

}  // namespace tavelo
