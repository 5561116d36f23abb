/*
 * Builds the browsing side of the window: a left panel with the path, sort, filter and rating
 * boxes above a folder tree, and a bottom panel holding step and mark buttons beside the thumbnail
 * strip. Choosing a folder in the tree first emits saveAdjustmentsRequested, then shows the
 * folder's path and points the strip at it. The strip's selection is reported as photoChosen and
 * kept as the recent photo. Moving away from a photo goes through the SaveBeforeLeaving guard when
 * one is set. Button state is derived from the strip's counts and marks, and the recent folder,
 * recent photo, sort index and rating settings are saved and loaded together.
 */
#include "app/browse/BrowserPane.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QFileInfo>
#include <QTimer>
#include <cmath>

#include "app/browse/FileFilters.h"
#include "app/browse/RatingPane.h"
#include "app/i18n/Translate.h"
#include "app/platform/KnownFolders.h"
#include "app/platform/SettingsStore.h"
#include "app/widgets/FolderTree.h"
#include "app/widgets/Icons.h"
#include "app/widgets/ThumbnailStrip.h"

namespace tavelo {

// Comma-separated extensions that the strip is told to leave out (see SetExclusionMask below).
const QString TBrowserPane::kVideoMask = QStringLiteral("mp4,m4v,m2v,avi,mpg,mpeg,mov");

namespace {
// The sort box's items in order, and the strip's key for each.
constexpr TIESortBy kSortKeys[] = {iesbNone, iesbFilename, iesbFileExtension, iesbFileSize, iesbCreateDate,
                                   iesbEditDate};
}  // namespace

TBrowserPane::TBrowserPane(QWidget* window) : QObject(window) {
    setObjectName(QStringLiteral("BrowserPane"));
    PanelLeft = new QFrame(window);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    // Keeps the tree and boxes usable when the panel is narrowed.
    PanelLeft->setMinimumWidth(160);
    QWidget* left = PanelLeft;
    StripPanel = new QWidget(window);
    StripPanel->setObjectName(QStringLiteral("StripPanel"));
    QWidget* bottom = StripPanel;
    edPath_ = new QLineEdit(left);
    edPath_->setObjectName(QStringLiteral("edPath_"));
    edPath_->setReadOnly(true);
    Label73 = new QLabel(QStringLiteral("Sort:"), left);
    Label73->setObjectName(QStringLiteral("Label73"));
    cmbSort = new QComboBox(left);
    cmbSort->setObjectName(QStringLiteral("cmbSort"));
    // The order of these items must match kSortKeys, because cmbSortChange maps the box's index
    // straight into that array.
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
    auto* leftLayout = new QVBoxLayout(PanelLeft);
    leftLayout->setContentsMargins(6, 6, 6, 6);
    leftLayout->setSpacing(5);
    leftLayout->addWidget(edPath_);
    auto* boxes = new QGridLayout;
    boxes->setHorizontalSpacing(6);
    boxes->setVerticalSpacing(5);
    boxes->addWidget(Label73, 0, 0);
    boxes->addWidget(cmbSort, 0, 1);
    boxes->addWidget(Label89, 1, 0);
    boxes->addWidget(FilterComboBox1, 1, 1);
    boxes->setColumnStretch(1, 1);
    leftLayout->addLayout(boxes);
    leftLayout->addWidget(IEFolderTree1, 1);

    btPrevious_ = NewToolButton(bottom, "btPrevious_", TIconKind::Previous);
    btNext_ = NewToolButton(bottom, "btNext_", TIconKind::Next);
    SpeedButton5_ = NewToolButton(bottom, "SpeedButton5_", TIconKind::Mark, true);
    SpeedButton6_ = NewToolButton(bottom, "SpeedButton6_", TIconKind::MarkAll, true);
    FolderMView1 = new TImageEnFolderMView(bottom);
    FolderMView1->setObjectName(QStringLiteral("FolderMView1"));
    FolderMView1->SetExclusionMask(kVideoMask);
    // The rating pane watches the strip; its label and box take row 2 of the left grid, under sort
    // and filter.
    fRatings = new TRatingPane(FolderMView1, left);
    boxes->addWidget(fRatings->lblRatingFilter, 2, 0);
    boxes->addWidget(fRatings->cmbRatingFilter, 2, 1);
    connect(fRatings, &TRatingPane::marksChanged, this, &TBrowserPane::commandStateChanged);
    auto* stripRow = new QHBoxLayout(StripPanel);
    stripRow->setContentsMargins(4, 4, 4, 4);
    stripRow->setSpacing(3);
    auto* stripButtons = new QVBoxLayout;
    stripButtons->setSpacing(2);
    for (auto* b : {btPrevious_, btNext_, SpeedButton5_, SpeedButton6_}) stripButtons->addWidget(b);
    stripButtons->addStretch(1);
    stripRow->addLayout(stripButtons);
    stripRow->addWidget(FolderMView1, 1);
    // The "no photos" label floats over the strip; Relayout centres it.
    lblNoFiles2 = new QLabel(QStringLiteral("There are no photos here"), bottom);
    lblNoFiles2->setObjectName(QStringLiteral("lblNoFiles2"));
    // The label lies over the strip, so it lets clicks pass through to the thumbnails underneath.
    lblNoFiles2->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(IEFolderTree1, &TIEFolderTree::folderChange, this, &TBrowserPane::IEFolderTree1FolderChange);
    connect(IEFolderTree1, &TIEFolderTree::mouseUp, this, &TBrowserPane::IEFolderTree1MouseUp);
    // Files appearing or going while a folder is shown: read it again once things settle.
    auto* reread = new QTimer(this);
    reread->setSingleShot(true);
    reread->setInterval(300);
    connect(reread, &QTimer::timeout, this, [this] { FolderMView1->ReadFolder(); });
    connect(IEFolderTree1, &TIEFolderTree::contentChanged, this, [this, reread](const QString& dir) {
        // cleanPath lets "a/b/" and "a/b" compare equal. Each change restarts the single-shot 300
        // ms timer, so a burst of changes gives one reread, 300 ms after the last change.
        if (QDir::cleanPath(dir) == QDir::cleanPath(FolderMView1->Folder())) reread->start();
    });
    connect(FolderMView1, &TImageEnFolderMView::selectionChanging, this, &TBrowserPane::FolderMView1SelectionChanging);
    // With no guard set, the selection may always move; otherwise the guard's result decides, and
    // false keeps the current photo.
    FolderMView1->CanLeaveSelection = [this] { return !SaveBeforeLeaving || SaveBeforeLeaving(); };
    connect(FolderMView1, &TImageEnFolderMView::imageSelected, this, &TBrowserPane::photoChosen);
    // Every selection updates the recent photo that SaveSettings stores and OpenInitialFolder may
    // select again.
    connect(FolderMView1, &TImageEnFolderMView::imageSelected, this, [this](const QString& path) { fRecentPhoto = path; });
    connect(FolderMView1, &TImageEnFolderMView::changed, this, &TBrowserPane::FolderMView1Changed);
    connect(FolderMView1, &TImageEnFolderMView::folderChanged, this,
            [this] { emit stripFolderChanged(FolderMView1->ImageCount() == 0); });
    connect(FolderMView1, &TImageEnFolderMView::afterEvent, this, &TBrowserPane::FolderMView1AfterEvent);
    connect(FolderMView1, &TImageEnFolderMView::marksChanged, this, &TBrowserPane::commandStateChanged);
    connect(FolderMView1, &TImageEnFolderMView::resized, this, &TBrowserPane::FolderMView1Resize);
    connect(btNext_, &QToolButton::clicked, this, &TBrowserPane::btNext_Click);
    connect(btPrevious_, &QToolButton::clicked, this, &TBrowserPane::btPrevious_Click);
    connect(SpeedButton5_, &QToolButton::clicked, this, &TBrowserPane::SpeedButton5_Click);
    connect(SpeedButton6_, &QToolButton::clicked, this, &TBrowserPane::SpeedButton6_Click);
    connect(cmbSort, &QComboBox::activated, this, &TBrowserPane::cmbSortChange);
    // activated fires only on the user's choice, unlike the programmatic fill in FillFilterList,
    // so fUserChoseFilter marks a filter the user picked.
    connect(FilterComboBox1, &QComboBox::activated, this, [this] {
        fUserChoseFilter = true;
        FilterComboBox1Change();
    });
}

void TBrowserPane::Retranslate() {
    lblNoFiles2->setText(TranslateText("There are no photos here"));
    btPrevious_->setToolTip(TranslateText("Previous Image"));
    btNext_->setToolTip(TranslateText("Next Image"));
    SpeedButton5_->setToolTip(TranslateText("Mark/Unmark [Space]"));
    SpeedButton6_->setToolTip(TranslateText("Mark/Unmark All"));
    Label89->setText(TranslateText("Filter:"));
    ReplaceItems(cmbSort, {TranslateText("None"), TranslateText("File Name"), TranslateText("File Extension"),
                           TranslateText("File Size"), TranslateText("Date of Creation"),
                           TranslateText("Date of Modification")});
    Label73->setText(TranslateText("Sort:"));
    fRatings->Retranslate();
    // The filter entries that are not format names follow the language.
    const auto& filters = OpenDialogFilters();
    // Captions are replaced only when the box holds exactly one entry per filter, as
    // FillFilterList leaves it; any other content is left alone.
    if (FilterComboBox1->count() == int(filters.size()))
        for (int i = 0; i < FilterComboBox1->count(); ++i) FilterComboBox1->setItemText(i, FilterCaption(filters[size_t(i)]));
}

// With no images all four buttons are disabled, and "mark all" shows checked because 0 checked
// equals 0 images. "Mark" shows checked only when a photo is selected and marked.
void TBrowserPane::UpdateCommandState() {
    const int n = FolderMView1->ImageCount();
    for (QWidget* w : {btPrevious_, btNext_, SpeedButton5_, SpeedButton6_}) w->setEnabled(n > 0);
    SpeedButton6_->setChecked(FolderMView1->CheckedCount() == n);
    const int sel = FolderMView1->SelectedImage();
    SpeedButton5_->setChecked(sel >= 0 && FolderMView1->Checked(sel));
}

// The path box follows the tree's width. The label is centred on the whole window, then shifted
// into StripPanel's coordinates: a 1400 px window, a 200 px label and the panel at window x 0 give
// x = 600. Vertically it is centred on the strip, or on the panel while the strip has no height
// yet.
void TBrowserPane::Relayout(const QWidget* window) {
    edPath_->setFixedWidth(std::max(0, IEFolderTree1->width()));
    lblNoFiles2->adjustSize();
    const int stripHeight = FolderMView1->height() > 0 ? FolderMView1->height() : StripPanel->height();
    const QPoint stripTop = FolderMView1->mapTo(StripPanel, QPoint(0, 0));
    const int x = (window->width() - lblNoFiles2->width()) / 2 - StripPanel->mapTo(window, QPoint(0, 0)).x();
    lblNoFiles2->move(x, stripTop.y() + (stripHeight - lblNoFiles2->height()) / 2);
    lblNoFiles2->raise();
}

void TBrowserPane::LoadSettings(const TSettingsKey& key) {
    if (auto s = key.ReadString(QStringLiteral("OpenFile_RecentFolder"))) fRecentFolder = *s;
    if (auto s = key.ReadString(QStringLiteral("OpenFile_RecentPhoto"))) fRecentPhoto = *s;
    // Only non-negative stored values are read, and an index past the box's items is ignored.
    // cmbSortChange is called directly because setCurrentIndex does not emit activated.
    if (auto s = ReadIntegerIn(key, QStringLiteral("OpenDialog_Sorting"), 0, 0x7FFFFFFF)) {
        if (*s < cmbSort->count()) {
            cmbSort->setCurrentIndex(*s);
            cmbSortChange();
        }
    }
    fRatings->LoadSettings(key);
}

void TBrowserPane::SaveSettings(TSettingsKey& key) const {
    key.WriteString(QStringLiteral("OpenFile_RecentFolder"), fRecentFolder);
    key.WriteString(QStringLiteral("OpenFile_RecentPhoto"), fRecentPhoto);
    // With no current item the index is -1, which is stored as 0 ("None").
    key.WriteInteger(QStringLiteral("OpenDialog_Sorting"), std::max(0, cmbSort->currentIndex()));
    fRatings->SaveSettings(key);
}

// The save request goes out before the strip switches folders, while the photo being left is still
// current.
void TBrowserPane::IEFolderTree1FolderChange(const QString& folder) {
    emit saveAdjustmentsRequested();
    edPath_->setText(QDir::toNativeSeparators(folder));
    // Puts the cursor at the start so the start of a long path stays visible.
    edPath_->setCursorPosition(0);
    fRecentFolder = folder;
    FolderMView1->SetFolder(folder);
}

void TBrowserPane::IEFolderTree1MouseUp() { FolderMView1->setFocus(Qt::MouseFocusReason); }

void TBrowserPane::FolderMView1SelectionChanging() {
    // The photo being left was saved by the strip's guard (SaveBeforeLeaving).
    emit cancelCropRequested();
}

void TBrowserPane::FolderMView1Changed() { lblNoFiles2->setVisible(FolderMView1->ImageCount() == 0); }

void TBrowserPane::FolderMView1AfterEvent() { emit commandStateChanged(); }

void TBrowserPane::FolderMView1Resize() {
    FitThumbnailSize();
    emit stripResized();
}

// Subtracts a 4 px margin and divides by the scale, with a floor of 32 on both sides: height 124
// at scale 2 gives 120 / 2 = 60. A scale of 0 or less counts as 1.
int TBrowserPane::ThumbnailSide(int clientHeight, double scale) {
    const int s = std::max(32, clientHeight - 4);
    return std::max(32, int(std::trunc(s / (scale > 0 ? scale : 1.0))));
}

void TBrowserPane::FitThumbnailSize() {
    FolderMView1->SetThumbSize(ThumbnailSide(FolderMView1->ClientHeightForThumbnails(), FolderMView1->Scale()));
}

// Moves one place only when not already at that end and the guard allows it; the state signal is
// emitted either way. With nothing selected (-1), a forward step selects row 0 and a backward step
// does nothing.
void TBrowserPane::Step(int delta) {
    const int n = FolderMView1->ImageCount();
    if (n == 0) return;
    const int sel = FolderMView1->SelectedImage();
    if ((delta > 0 ? sel < n - 1 : sel > 0) && (!SaveBeforeLeaving || SaveBeforeLeaving()))
        FolderMView1->SetSelectedImage(FolderMView1->SelectedImage() + delta);
    emit commandStateChanged();
}

// Does nothing when the strip is empty or the first photo is already shown. Saving is requested
// through the signal, not the SaveBeforeLeaving guard.
void TBrowserPane::GoToFirst() {
    if (Count() == 0 || Selected() == 0) return;
    emit saveAdjustmentsRequested();
    FolderMView1->SetSelectedImage(0);
    emit commandStateChanged();
}

void TBrowserPane::GoToLast() {
    const int n = Count();
    if (n == 0 || Selected() == n - 1) return;
    emit saveAdjustmentsRequested();
    FolderMView1->SetSelectedImage(n - 1);
    emit commandStateChanged();
}

// An index outside kSortKeys is ignored. After re-sorting, the first image is selected whenever
// there is one.
void TBrowserPane::cmbSortChange() {
    const int i = cmbSort->currentIndex();
    if (i < 0 || i >= int(std::size(kSortKeys))) return;
    FolderMView1->SetSortBy(kSortKeys[i]);
    if (FolderMView1->ImageCount() > 0) FolderMView1->SetSelectedImage(0);
}

// Applies the mask of the filter at the same position in OpenDialogFilters; an index with no
// matching filter is ignored.
void TBrowserPane::FilterComboBox1Change() {
    const int i = FilterComboBox1->currentIndex();
    const auto& filters = OpenDialogFilters();
    if (i < 0 || i >= int(filters.size())) return;
    FolderMView1->SetFileTypesMask(filters[size_t(i)].mask);
}

// By the time this runs, the click has already toggled the button, so its checked state is the new
// mark. That mark is applied to every selected row, and only when a photo is selected.
void TBrowserPane::SpeedButton5_Click() {
    if (FolderMView1->ImageCount() == 0 || FolderMView1->SelectedImage() < 0) return;
    const bool mark = SpeedButton5_->isChecked();
    for (int row : FolderMView1->SelectedRows()) FolderMView1->SetChecked(row, mark);
    FolderMView1->viewport()->update();
    emit commandStateChanged();
}

// Marks or unmarks every image, but, like the single mark, only when a photo is selected.
void TBrowserPane::SpeedButton6_Click() {
    if (FolderMView1->ImageCount() == 0 || FolderMView1->SelectedImage() < 0) return;
    const bool mark = SpeedButton6_->isChecked();
    for (int row = 0; row < FolderMView1->ImageCount(); ++row) FolderMView1->SetChecked(row, mark);
    FolderMView1->viewport()->update();
    emit commandStateChanged();
}

// Toggles the button first because SpeedButton5_Click reads its checked state as the mark to
// apply.
void TBrowserPane::MarkKey() {
    SpeedButton5_->setChecked(!SpeedButton5_->isChecked());
    SpeedButton5_Click();
}

void TBrowserPane::RereadStrip() { FolderMView1->ReadFolder(); }

void TBrowserPane::FillFilterList() {
    // Blocks the box's signals while it is cleared and filled, so the changes cannot reach its
    // connected slots.
    QSignalBlocker block(FilterComboBox1);
    FilterComboBox1->clear();
    for (const TFileFilter& f : OpenDialogFilters()) FilterComboBox1->addItem(FilterCaption(f));
    // Chosen by program: shown, not applied, so the strip keeps its empty custom mask.
    FilterComboBox1->setCurrentIndex(0);
}

// A directory on the command line becomes the folder. An existing file gives its folder and
// selects that photo. A path that does not exist is ignored. With no folder from either source,
// the Pictures location is used.
void TBrowserPane::OpenInitialFolder(const QString& recentFolder, const QString& commandLinePath) {
    QString folder = recentFolder;
    QString photo;
    if (!commandLinePath.isEmpty()) {
        const QFileInfo fi(commandLinePath);
        if (fi.isDir()) {
            folder = fi.absoluteFilePath();
        } else if (fi.exists()) {
            folder = fi.absolutePath();
            photo = fi.absoluteFilePath();
        }
    }
    if (folder.isEmpty()) folder = PicturesLocation();
    // The photo shown last, when it lies in the folder opened now; otherwise
    // the folder's first photo.
    if (photo.isEmpty() && !fRecentPhoto.isEmpty() &&
        QDir::cleanPath(QFileInfo(fRecentPhoto).absolutePath()) == QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
        photo = fRecentPhoto;
    // The pending selection is registered before the tree changes folder, because the tree's
    // folderChange is what points the strip at the folder.
    FolderMView1->SelectWhenListed(photo, true, QFileInfo(folder).absoluteFilePath());
    IEFolderTree1->SetFolder(folder);
}

bool TBrowserPane::IsKnownUnreadable(const QString& path) const { return FolderMView1->IsKnownUnreadable(path); }
QString TBrowserPane::FileAt(int row) const { return FolderMView1->ImageFileName(row); }
int TBrowserPane::Count() const { return FolderMView1->ImageCount(); }
int TBrowserPane::Selected() const { return FolderMView1->SelectedImage(); }

}  // namespace tavelo

namespace tavelo {

// Returns the next photo, then the previous one, skipping rows out of range and files the strip
// knows it cannot read. For example, row 0 of 3 gives just row 1; with nothing selected the list
// is empty.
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

// Returns the marked files in the strip's current order.
QStringList TBrowserPane::MarkedFiles() const {
    QStringList files;
    for (int i = 0; i < FolderMView1->ImageCount(); ++i)
        if (FolderMView1->Checked(i)) files << FolderMView1->ImageFileName(i);
    return files;
}

}  // namespace tavelo
