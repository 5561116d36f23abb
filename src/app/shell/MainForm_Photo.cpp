// The main window's side of the photo being shown: the viewer's configuration
// and the short forwards to the current photo.
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSplitter>

#include "app/edit/CurrentPhoto.h"
#include "app/shell/MainForm.h"
#include "app/shell/TitleBar.h"
#include "app/widgets/CategoryPanel.h"
#include "app/widgets/ImageView.h"

namespace tavelo {

void TMainForm::CreatePhotoControls() {
    Photo = new TCurrentPhoto(NewImageView, catpanRAW, this);

    connect(Photo, &TCurrentPhoto::panelsEnabled, panelRight, &QWidget::setEnabled);
    connect(Photo, &TCurrentPhoto::rawPanelShown, catpanRAW, &QWidget::setVisible);
    connect(Photo, &TCurrentPhoto::captionChanged, this, [this](const QString& prefix) {
        strCaptionAdd_CardPrepare = prefix;
        UpdateCaption();
    });
    connect(Photo, &TCurrentPhoto::relayoutRequested, this,
            [this] { QCoreApplication::postEvent(this, new QEvent(QEvent::Type(RelayoutMessage))); });
    connect(Photo, &TCurrentPhoto::photoLoaded, this, [this] { UpdateCommandState(); });
    connect(btResetAllAdjustments, &QToolButton::clicked, this, [this] { btResetAllAdjustmentsClick(); });
    connect(ActionExportAdjustments, &QAction::triggered, this, [this] { ActionExportAdjustmentsExecute(); });
    // Moving the splitter above the strip saves, as leaving the photo does: a
    // drag once, when its handle is let go (see eventFilter).
    connect(SplitterBottom, &QSplitter::splitterMoved, this, [this] {
        if (QGuiApplication::mouseButtons() != Qt::NoButton) fSplitterDragged = true;
        else SaveCurrentAdjustments();
    });
    SplitterBottom->handle(1)->installEventFilter(this);
    connect(SpeedButton3_, &QToolButton::toggled, this, [this](bool on) {
        if (on) NewImageView->SetMouseInteract(TImageEnView::miZoom);
    });
    connect(SpeedButton4_, &QToolButton::toggled, this, [this](bool on) {
        if (on) NewImageView->SetMouseInteract(TImageEnView::miScroll);
    });
}

void TMainForm::ConfigurePhotoView() {
    // The photo's guards and timers; the tag gives this viewer the reduced
    // preview of large photos.
    Photo->StartUp();
    NewImageView->SetEnableAdjustOrientation(true);
    NewImageView->Tag = kMainViewerTag;
    // Surround, chessboard (drawn behind any alpha), delayed display filter,
    // hand tool, shrink-to-fit without enlarging, scroll bars always shown.
    NewImageView->SetBackground(ToQColor(fBackgroundColor_Normal));
    NewImageView->SetDisplayFilter(fZoomFilter);
    NewImageView->DelayZoomFilter = true;
    NewImageView->SetMouseInteract(TImageEnView::miScroll);
    catpanRAW->setVisible(false);
}

void TMainForm::SaveCurrentAdjustments() { Photo->SaveCurrentAdjustments(); }

void TMainForm::OpenPhoto(const QString& path) { Photo->Open(path); }

void TMainForm::btResetAllAdjustmentsClick() { Photo->btResetAllAdjustmentsClick(); }

void TMainForm::ActionExportAdjustmentsExecute() { Photo->ActionExportAdjustmentsExecute(); }

}  // namespace tavelo
