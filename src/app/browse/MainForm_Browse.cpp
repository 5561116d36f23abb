// The main window's side of the photo browser: wiring the browser pane to the window,
// the command state that depends on the strip, and the Space key.
#include <QApplication>
#include <QKeyEvent>

#include "app/browse/BrowserPane.h"
#include "app/browse/PhotoLoader.h"
#include "app/edit/CropTool.h"
#include "app/edit/CurrentPhoto.h"
#include "app/i18n/Translate.h"
#include "app/shell/MainForm.h"
#include "app/shell/TitleBar.h"
#include "app/widgets/ImageView.h"
#include "app/widgets/ThumbnailStrip.h"

namespace tavelo {

namespace {

// A "%s" format filled in order.
QString FillFormat(QString format, const QStringList& values) {
    qsizetype at = 0;
    for (const QString& v : values) {
        at = format.indexOf(QLatin1String("%s"), at);
        if (at < 0) break;
        format.replace(at, 2, v);
        at += v.size();
    }
    return format;
}

// The one-line description of the photo in the viewer.
QString ViewerInfoText(const TImageEnView* view) {
    if (!view || !view->HasImage()) return QString();
    const TIEBitmap& bitmap = view->Bitmap();
    return QStringLiteral("%1x%2").arg(bitmap.Width()).arg(bitmap.Height());
}

}  // namespace

void TMainForm::ConnectBrowser() {
    connect(Browser, &TBrowserPane::photoChosen, this, &TMainForm::OpenChosenPhoto);
    connect(Browser, &TBrowserPane::saveAdjustmentsRequested, this, [this] { SaveCurrentAdjustments(); });
    connect(Browser, &TBrowserPane::commandStateChanged, this, [this] { UpdateCommandState(); });
    connect(Browser, &TBrowserPane::folderChosen, this, [this](const QString& f) { fOpenFile_RecentFolder = f; });
    connect(Browser, &TBrowserPane::stripFolderChanged, this, &TMainForm::FolderMView1FolderChanged);
    connect(Browser, &TBrowserPane::stripResized, this, [this] { FormResize(); });
    // Choosing another thumbnail ends an interactive crop.
    connect(Browser, &TBrowserPane::cancelCropRequested, this, [this] {
        if (CropTool) CropTool->PhotoChanged();
    });
    // The window sees Space before any of its controls does.
    qApp->installEventFilter(this);
}

void TMainForm::OpenChosenPhoto(const QString& path) {
    // A file that took a thumbnail worker down is not given to the decoders again.
    if (Browser->IsKnownUnreadable(path)) {
        ShowTranslatedMessage(TranslateText("This image could not be loaded."), mtError, mbOK, 0, this);
        return;
    }
    OpenPhoto(path);
    // Next and previous are decoded ahead, so stepping through a folder does not wait.
    Photo->Loader()->Prefetch(Browser->Neighbours());
}

void TMainForm::UpdateCommandState() {
    const int n = FolderMView1->ImageCount();
    const bool any = n > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{btPrevious_, btNext_, SpeedButton5_, SpeedButton6_, btTurnLeft,
                                                      btTurnRight, btCrop, SpeedButton3_, SpeedButton4_, panelRight})
        w->setEnabled(any);
    for (QAction* a : {ActionRotate0, ActionCrop, ActionGeneralEXIFIPTCInfo, ActionExportAllToFolder,
                       ActionShowChannels, ActionHistogram})
        a->setEnabled(any);
    lblImageInfo->setText(any ? QStringLiteral("  ") + TranslateText("Size:") + QLatin1Char(' ') +
                                    ViewerInfoText(NewImageView)
                              : QString());
    const int marked = FolderMView1->CheckedCount();
    Label14->setText(FillFormat(TranslateText("Marked: %s from %s"), {QString::number(marked), QString::number(n)}));
    SpeedButton6_->setChecked(marked == n);
    const int sel = FolderMView1->SelectedImage();
    SpeedButton5_->setChecked(sel >= 0 && FolderMView1->Checked(sel));
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(RelayoutMessage)));
}

void TMainForm::FolderMView1FolderChanged(bool empty) {
    UpdateCommandState();
    if (empty) strCaptionAdd_CardPrepare.clear();
    UpdateCaption();
}

void TMainForm::FormKeyDown(QKeyEvent* e, bool& handled) {
    handled = false;
    if (e->key() != Qt::Key_Space || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return;
    // A held key marks once, not on and off at the key's repeat rate.
    if (!e->isAutoRepeat()) Browser->MarkKey();
    handled = true;
}

void TMainForm::FitThumbnailSize() { Browser->FitThumbnailSize(); }

void TMainForm::cmbSortChange() { Browser->cmbSortChange(); }

}  // namespace tavelo
