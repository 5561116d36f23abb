// Menus, window modes (full screen, stay on top), zoom commands, printing,
// links and the about box.
#include <QDate>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/i18n/Translate.h"
#include "app/platform/KnownFolders.h"
#include "app/platform/SettingsStore.h"
#include "app/platform/Shell.h"
#include "app/shell/MainForm.h"
#include "app/shell/TitleBar.h"
#include "app/widgets/ImageView.h"

namespace tavelo {

namespace {

struct ZoomFilterItem {
    const char* caption;
    const char* name;
};
// Item captions in tag order 0..18; the tag is the viewer's filter number.
const ZoomFilterItem kZoomFilters[] = {
    {"None", "ActionZoomFilter_None"},
    {"Triangle", "ActionZoomFilter_Triangle"},
    {"Hermite", "ActionZoomFilter_Hermite"},
    {"Bell", "ActionZoomFilter_Bell"},
    {"B-Spline", "ActionZoomFilter_BSpline"},
    {"Lanczos 3", "ActionZoomFilter_Lanczos3"},
    {"Mitchell", "ActionZoomFilter_Mitchell"},
    {"Nearest Neighbor", "ActionZoomFilter_Nearest"},
    {"Linear", "ActionZoomFilter_Linear"},
    {"Fast Linear", "ActionZoomFilter_FastLinear"},
    {"Bilinear", "ActionZoomFilter_Bilinear"},
    {"Bicubic", "ActionZoomFilter_Bicubic"},
    {"Project BW", "ActionZoomFilter_ProjectBW"},
    {"Project WB", "ActionZoomFilter_ProjectWB"},
    {"Nearest Neighbor (WIC)", "ActionZoomFilter_WICNearestNeighbor"},
    {"Bicubic (WIC)", "ActionZoomFilter_WICLinear"},
    {"Bilinear (WIC)", "ActionZoomFilter_WICCubic"},
    {"Fant (WIC)", "ActionZoomFilter_WICFant"},
    {"High Quality Bicubic (WIC)", "ActionZoomFilter_WICCubicHQ"},
};

}  // namespace

QAction* TMainForm::NewAction(const char* name, const QString& caption, QObject* parent) {
    auto* a = new QAction(caption, parent);
    a->setObjectName(QString::fromLatin1(name));
    // Shortcuts work in every child of the window, also while the menu bar is hidden.
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    return a;
}

void TMainForm::CreateMenus() {
    QMenuBar* bar = ActionMainMenuBar1;

    MenuFile = bar->addMenu(QStringLiteral("File"));
    MenuFile->setObjectName(QStringLiteral("MenuFile"));
    ActionExportAllToFolder = NewAction("ActionExportAllToFolder", QStringLiteral("Export Marked Photos..."), this);
    ActionExportAllToFolder->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
    ActionExportAdjustments = NewAction("ActionExportAdjustments", QStringLiteral("Backup All Adjustments..."), this);
    ActionPrinterSetup = NewAction("ActionPrinterSetup", QStringLiteral("Printer Setup..."), this);
    ActionPrinterPreview = NewAction("ActionPrinterPreview", QStringLiteral("Printer Preview..."), this);
    ActionExit = NewAction("ActionExit", QStringLiteral("Exit"), this);
    ActionExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    MenuFile->addAction(ActionExportAllToFolder);
    MenuFile->addSeparator();
    MenuFile->addAction(ActionExportAdjustments);
    MenuFile->addSeparator();
    MenuFile->addAction(ActionPrinterSetup);
    MenuFile->addAction(ActionPrinterPreview);
    MenuFile->addSeparator();
    MenuFile->addAction(ActionExit);

    MenuImage = bar->addMenu(QStringLiteral("Image"));
    MenuImage->setObjectName(QStringLiteral("MenuImage"));
    MenuRotate = new QMenu(QStringLiteral("Rotate"), this);
    MenuRotate->setObjectName(QStringLiteral("MenuRotate"));
    ActionRotate0 = MenuRotate->menuAction();
    ActionRotate0->setObjectName(QStringLiteral("ActionRotate0"));
    ActionTurnNone = NewAction("ActionTurnNone", QStringLiteral("None"), this);
    ActionTurnLeft = NewAction("ActionTurnLeft", QStringLiteral("Rotate Left"), this);
    ActionTurnRight = NewAction("ActionTurnRight", QStringLiteral("Rotate Right"), this);
    MenuRotate->addAction(ActionTurnNone);
    MenuRotate->addAction(ActionTurnLeft);
    MenuRotate->addAction(ActionTurnRight);
    MenuImage->addMenu(MenuRotate);
    ActionCrop = NewAction("ActionCrop", QStringLiteral("Crop..."), this);
    MenuImage->addAction(ActionCrop);
    MenuImage->addSeparator();
    ActionShowChannels = NewAction("ActionShowChannels", QStringLiteral("Show Channels..."), this);
    ActionHistogram = NewAction("ActionHistogram", QStringLiteral("Show Histogram..."), this);
    MenuImage->addAction(ActionShowChannels);
    MenuImage->addAction(ActionHistogram);
    MenuImage->addSeparator();
    ActionGeneralEXIFIPTCInfo = NewAction("ActionGeneralEXIFIPTCInfo", QStringLiteral("General/EXIF/IPTC Info"), this);
    MenuImage->addAction(ActionGeneralEXIFIPTCInfo);

    MenuView = bar->addMenu(QStringLiteral("View"));
    MenuView->setObjectName(QStringLiteral("MenuView"));
    ActionZoomToFit = NewAction("ActionZoomToFit", QStringLiteral("Zoom to Fit"), this);
    ActionZoomToFit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    ActionZoomToFit->setData(0);
    ActionFullScreen = NewAction("ActionFullScreen", QStringLiteral("Full Screen"), this);
    ActionFullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    MenuView->addAction(ActionZoomToFit);
    MenuView->addAction(ActionFullScreen);
    MenuView->addSeparator();
    MenuZoomFilter = new QMenu(QStringLiteral("Zoom Filter"), this);
    MenuZoomFilter->setObjectName(QStringLiteral("MenuZoomFilter"));
    ActionZoomFilter = MenuZoomFilter->menuAction();
    ActionZoomFilter->setObjectName(QStringLiteral("ActionZoomFilter"));
    ZoomFilterGroup = new QActionGroup(this);
    ZoomFilterGroup->setExclusive(true);
    for (int tag = 0; tag <= 18; ++tag) {
        QAction* a = NewAction(kZoomFilters[tag].name, QString::fromLatin1(kZoomFilters[tag].caption), this);
        a->setCheckable(true);
        a->setData(tag);
        ZoomFilterGroup->addAction(a);
        MenuZoomFilter->addAction(a);
        ZoomFilterActions.push_back(a);
        connect(a, &QAction::triggered, this, [this, a] { ActionZoomFilter_NoneExecute(a); });
    }
    ActionZoomFilter_None = ZoomFilterActions[0];
    MenuView->addMenu(MenuZoomFilter);
    MenuView->addSeparator();
    ActionAlwaysOnTop = NewAction("ActionAlwaysOnTop", QStringLiteral("Always on Top"), this);
    ActionAlwaysOnTop->setCheckable(true);
    MenuView->addAction(ActionAlwaysOnTop);
    MenuView->addSeparator();
    MenuLanguage = new QMenu(QStringLiteral("Language"), this);
    MenuLanguage->setObjectName(QStringLiteral("MenuLanguage"));
    ActionLanguage0 = MenuLanguage->menuAction();
    ActionLanguage0->setObjectName(QStringLiteral("ActionLanguage0"));
    ActionList4 = new QActionGroup(this);
    ActionList4->setObjectName(QStringLiteral("ActionList4"));
    ActionList4->setExclusive(true);
    MenuView->addMenu(MenuLanguage);

    MenuHelp = bar->addMenu(QStringLiteral("Help"));
    MenuHelp->setObjectName(QStringLiteral("MenuHelp"));
    ActionTutorial = NewAction("ActionTutorial", QStringLiteral("Watch Tutorial"), this);
    ActionCheckForUpdates = NewAction("ActionCheckForUpdates", QStringLiteral("Check Updates"), this);
    ActionContactUs = NewAction("ActionContactUs", QStringLiteral("Contact Us"), this);
    ActionVisitWebsite = NewAction("ActionVisitWebsite", QStringLiteral("Visit Website"), this);
    ActionAbout = NewAction("ActionAbout", QStringLiteral("About..."), this);
    MenuHelp->addAction(ActionTutorial);
    MenuHelp->addSeparator();
    MenuHelp->addAction(ActionCheckForUpdates);
    MenuHelp->addSeparator();
    MenuHelp->addAction(ActionContactUs);
    MenuHelp->addAction(ActionVisitWebsite);
    MenuHelp->addSeparator();
    MenuHelp->addAction(ActionAbout);

    ActionSetAsWallpaper = NewAction("ActionSetAsWallpaper", QStringLiteral("Set As Wallpaper"), this);
    ActionSelectScanner = NewAction("ActionSelectScanner", QStringLiteral("Select Scanner..."), this);
    ActionAcquire = NewAction("ActionAcquire", QStringLiteral("Acquire..."), this);
    for (QAction* a : {ActionSetAsWallpaper, ActionSelectScanner, ActionAcquire}) a->setVisible(false);

    // The tool bar's buttons share the menu's commands.
    connect(btTurnLeft, &QToolButton::clicked, ActionTurnLeft, &QAction::trigger);
    connect(btTurnRight, &QToolButton::clicked, ActionTurnRight, &QAction::trigger);

    connect(ActionPrinterSetup, &QAction::triggered, this, [this] { ActionPrinterSetupExecute(); });
    connect(ActionPrinterPreview, &QAction::triggered, this, [this] { ActionPrinterPreviewExecute(); });
    connect(ActionExit, &QAction::triggered, this, [this] { ActionExitExecute(); });
    connect(ActionZoomToFit, &QAction::triggered, this, [this] { ActionView_10Execute(); });
    connect(ActionFullScreen, &QAction::triggered, this, [this] { ActionFullScreenExecute(); });
    connect(ActionAlwaysOnTop, &QAction::triggered, this, [this] { ActionAlwaysOnTopExecute(); });
    connect(ActionTutorial, &QAction::triggered, this, [this] { ActionTutorialExecute(); });
    connect(ActionCheckForUpdates, &QAction::triggered, this, [this] { ActionCheckForUpdatesExecute(); });
    connect(ActionContactUs, &QAction::triggered, this, [this] { ActionContactUsExecute(); });
    connect(ActionVisitWebsite, &QAction::triggered, this, [this] { ActionVisitWebsiteExecute(); });
    connect(ActionAbout, &QAction::triggered, this, [this] { ActionAboutExecute(); });
}

void TMainForm::UpdateCaption() {
    const QString caption = strCaptionAdd_CardPrepare + kAppTitle + ' ' + kVersionText;
    TitleBarPanel1->SetCaption(caption);
    setWindowTitle(caption);
}

void TMainForm::SetFullScreen(bool enable) {
    QWidget* parts[] = {PanelLeft, PanelTop, panelRight, PanelBot};
    if (enable) {
        if (fNoBorder) return;
        prevws = windowState();
        prevrect = isMaximized() ? normalGeometry() : geometry();
        if (fShownOnce) {
            fLeftWidth = PanelLeft->width();
            fRightWidth = panelRight->width();
            fGridHeight = PanelBot->height();
        }
        for (QWidget* w : parts) w->hide();
        fNoBorder = true;
        TitleBarPanel1->hide();
        layout()->setContentsMargins(0, 0, 0, 0);
        // Full screen covers the whole monitor the window is on.
        setWindowState((windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized)) | Qt::WindowFullScreen);
        NewImageView->SetBackground(ToQColor(fBackgroundColor_FullScreen));
    } else {
        if (!fNoBorder) return;
        for (QWidget* w : parts) w->show();
        fNoBorder = false;
        TitleBarPanel1->show();
        setWindowState(windowState() & ~Qt::WindowFullScreen);
        layout()->activate();
        NewImageView->SetBackground(ToQColor(fBackgroundColor_Normal));
        if (prevws & Qt::WindowMaximized) {
            setWindowState(windowState() | Qt::WindowMaximized);
        } else {
            layout()->setContentsMargins(4, 4, 4, 4);
            setGeometry(prevrect);
        }
        layout()->activate();
        QTimer::singleShot(0, this, [this] { ApplyPanelSizes(); });
        FormActivate();
    }
    NewImageView->Fit();
}

void TMainForm::ActionFullScreenExecute() { SetFullScreen(!fNoBorder); }

void TMainForm::ApplyStayOnTop() {
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, fStayOnTop);
    // Changing window flags hides a shown window; bring it back as it was.
    if (visible) show();
}

void TMainForm::ActionAlwaysOnTopExecute() {
    fStayOnTop = !fStayOnTop;
    ActionAlwaysOnTop->setChecked(fStayOnTop);
    ApplyStayOnTop();
    SaveSettingsInRegistry();
}

void TMainForm::ActionView_10Execute() {
    const int tag = ActionZoomToFit->data().toInt();
    if (tag >= 2) NewImageView->SetZoom(tag);
    else NewImageView->Fit();
    NewImageViewZoomIn();
    UpdateCommandState();
}

void TMainForm::ActionZoomFilter_NoneExecute(QAction* item) {
    item->setChecked(true);
    fZoomFilter = static_cast<uint8_t>(item->data().toInt());
    NewImageView->SetDisplayFilter(fZoomFilter);
    NewImageView->DelayZoomFilter = true;
}

void TMainForm::EdZoomPrepareKeyDown() {
    QString text = EdZoomPrepare->text().trimmed();
    if (text.isEmpty() || text == QStringLiteral("%")) return;
    if (text.endsWith('%')) text.chop(1);
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value <= 0) return;
    NewImageView->SetZoom(double(value));
    // The viewer keeps its zoom within its own limits: show what it applied.
    NewImageViewZoomIn();
    NewImageView->setFocus();
}

void TMainForm::NewImageViewZoomIn() {
    EdZoomPrepare->setText(QString::number(qRound(NewImageView->Zoom())) + '%');
}

void TMainForm::ActionPrinterSetupExecute() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    dialog.exec();
}

void TMainForm::ActionPrinterPreviewExecute() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
        QPainter painter(p);
        const QImage& image = NewImageView->Image();
        if (image.isNull()) return;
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

QString TMainForm::VendorWebsite() {
    TSettingsKey key;
    if (key.OpenExisting())
        if (auto host = key.ReadString(QStringLiteral("VendorWebsite")); host && !host->trimmed().isEmpty())
            return host->trimmed();
    return QStringLiteral("https://www.tavelo.app");
}

static QString WebAddress(const QString& path) {
    QString base = TMainForm::VendorWebsite();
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
