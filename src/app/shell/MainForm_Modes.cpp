// Window modes (full screen, stay on top), printing, links and the about box.
#include <QAction>
#include <QDate>
#include <QScrollArea>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/browse/BrowserPane.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/ViewerPane.h"
#include "app/i18n/Translate.h"
#include "app/platform/KnownFolders.h"
#include "app/platform/Shell.h"
#include "app/shell/Actions.h"
#include "app/shell/MainForm.h"
#include "app/shell/TitleBar.h"
#include "app/widgets/ImageView.h"

namespace tavelo {

// Entering hides the browser, adjustment and bottom panels, the title bar and the margins, and
// remembers the window state and rectangle so leaving can put them back. fNoBorder records the
// mode, and a call asking for the mode already in force returns at once, before the photo is
// refitted.
void TMainForm::SetFullScreen(bool enable) {
    QWidget* parts[] = {fBrowser->PanelLeft, fAdjustments->panelRight, PanelBot};
    if (enable) {
        if (fNoBorder) return;
        prevws = windowState();
        // A maximized window's geometry() is the screen area it fills, so its normal geometry is
        // kept instead: that is the rectangle a non-maximized window is restored to.
        prevrect = isMaximized() ? normalGeometry() : geometry();
        // Panel extents are read back only after the window has been shown at least once; before
        // that the stored sizes stay as they are.
        if (fShownOnce) {
            fLeftWidth = fBrowser->PanelLeft->width();
            fRightWidth = fAdjustments->panelRight->width();
            fGridHeight = PanelBot->height();
        }
        for (QWidget* w : parts) w->hide();
        fViewer->SetFullScreen(true);
        fNoBorder = true;
        fTitleBar->hide();
        layout()->setContentsMargins(0, 0, 0, 0);
        // Full screen covers the whole monitor the window is on.
        setWindowState((windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized)) | Qt::WindowFullScreen);
    } else {
        if (!fNoBorder) return;
        for (QWidget* w : parts) w->show();
        fViewer->SetFullScreen(false);
        fNoBorder = false;
        fTitleBar->show();
        // The full-screen flag is cleared and the layout activated first, so the panels take their
        // space again before the maximized state or the old rectangle is restored.
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        layout()->activate();
        // prevws is the state from before entering. A window that was maximized goes back to
        // maximized with its margins still at zero; any other window gets 4-pixel margins and the
        // saved rectangle.
        if (prevws & Qt::WindowMaximized) {
            setWindowState(windowState() | Qt::WindowMaximized);
        } else {
            layout()->setContentsMargins(4, 4, 4, 4);
            setGeometry(prevrect);
        }
        layout()->activate();
        // Posted with a zero delay, so the panel sizes are applied only after the current event
        // has finished and the restored layout is in place.
        QTimer::singleShot(0, this, [this] { ApplyPanelSizes(); });
        FormActivate();
    }
    // Both directions end by fitting the photo to the viewer's new extent.
    fViewer->NewImageView->Fit();
}

// fNoBorder doubles as the full-screen state, so this action toggles between the two modes.
void TMainForm::ActionFullScreenExecute() { SetFullScreen(!fNoBorder); }

// fStayOnTop is the value applied. Visibility is read before the flag changes, because the change
// itself hides the window.
void TMainForm::ApplyStayOnTop() {
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, fStayOnTop);
    // Changing window flags hides a shown window; bring it back as it was.
    if (visible) show();
}

// The action's check mark follows the flag, and the setting is saved straight away.
void TMainForm::ActionAlwaysOnTopExecute() {
    fStayOnTop = !fStayOnTop;
    fActions->Get(TActionId::ActionAlwaysOnTop)->setChecked(fStayOnTop);
    ApplyStayOnTop();
    SaveSettingsInRegistry();
}

void TMainForm::ActionPrinterSetupExecute() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.exec();
}

void TMainForm::ActionPrinterPreviewExecute() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    // The preview emits paintRequested whenever it needs its pages, so the lambda draws the
    // viewer's image as it is at that moment. Without an image the page stays blank.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
        QPainter painter(p);
        const QImage& image = fViewer->NewImageView->Image();
        if (image.isNull()) return;
        // This is the printable area in printer pixels. The image is scaled to fit inside it,
        // keeping its aspect ratio, then centred. For example, a 4000x3000 image on a 4800x6600
        // area becomes 4800x3600 and is placed at (0, 1500).
        const QRect page = p->pageLayout().paintRectPixels(p->resolution());
        QSize size = image.size();
        size.scale(page.size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((page.width() - size.width()) / 2, (page.height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    });
    preview.exec();
}

void TMainForm::ActionExitExecute() { close(); }

// Trailing slashes are trimmed so a path starting with "/" joins with exactly one slash. An empty
// path gives the bare site address.
static QString WebAddress(const QString& path) {
    QString base = VendorWebsite();
    while (base.endsWith('/')) base.chop(1);
    return base + path;
}

void TMainForm::ActionContactUsExecute() { ShellOpenUrl(WebAddress(QStringLiteral("/support.html"))); }
void TMainForm::ActionVisitWebsiteExecute() { ShellOpenUrl(WebAddress(QString())); }
void TMainForm::ActionTutorialExecute() {
    ShellOpenUrl(WebAddress(QStringLiteral("/redirect/tutorial-tavelo.html")));
}

void TMainForm::ActionAboutExecute() {
    const QString year = QString::number(QDate::currentDate().year());
    const QString text = kAppTitle + "\n" + TranslateText("Version:") + ' ' + kVersionText + "\n\n" +
                         TranslateText("Visit Website") + ": " + VendorWebsite() + "\n\n" +
                         QStringLiteral("Free software under the GNU General Public License, version 3 or later. "
                                        "It comes with ABSOLUTELY NO WARRANTY.\n"
                                        "Copyright \u00A9 %1 The Tavelo developers.")
                             .arg(year);
    ShowTranslatedMessage(text, mtInformation, mbOK, 0, this);
}

}  // namespace tavelo
