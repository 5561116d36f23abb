// The main window: its panes and their wiring, start-up, layout and closing.
#include "app/shell/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/browse/BrowserPane.h"
#include "app/browse/PhotoLoader.h"
#include "app/browse/RatingPane.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/CropTool.h"
#include "app/edit/CurrentPhoto.h"
#include "app/edit/EditHistory.h"
#include "app/edit/PasteAdjustments.h"
#include "app/edit/ViewerPane.h"
#include "app/edit/PreviewRenderer.h"
#include "app/export/ExportController.h"
#include "app/inspect/InspectPane.h"
#include "app/i18n/Translate.h"
#include "app/platform/ErrorReport.h"
#include "app/platform/KnownFolders.h"
#include "app/shell/Actions.h"
#include "app/shell/StatusBar.h"
#include "app/shell/TitleBar.h"
#include "app/shell/WindowKeys.h"
#include "app/shell/WindowPlacement.h"
#include "app/widgets/CategoryPanel.h"
#include "app/widgets/Icons.h"
#include "app/widgets/ImageView.h"
#include "app/widgets/ThumbnailPool.h"
#include "app/widgets/ThumbnailStrip.h"
#include "core/effects/Types.h"
#include "core/effects/ValueText.h"

namespace tavelo {

bool StartMaximized = false;

static constexpr int kResizeMargin = 4;
static constexpr QSize kDesignedClientSize{1295, 800};

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(kAppTitle);
    setMouseTracking(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    CreatePanes();
    ConnectPanes();
    FormCreate();
}

TMainForm::~TMainForm() { FormDestroy(); }

// Title bar with the menus; below it the left panel, the viewer and the adjustment
// column side by side; below those the strip and the status line.
void TMainForm::CreatePanes() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(kResizeMargin, kResizeMargin, kResizeMargin, kResizeMargin);
    root->setSpacing(0);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kTitleBarColor);
    setPalette(pal);
    setAutoFillBackground(true);

    fTitleBar = new TTitleBar(this);
    root->addWidget(fTitleBar);
    fActions = new TActions(this, fTitleBar->MenuBar());

    SplitterBottom = new QSplitter(Qt::Vertical, this);
    SplitterBottom->setObjectName(QStringLiteral("SplitterBottom"));
    SplitterBottom->setChildrenCollapsible(false);
    SplitterBottom->setHandleWidth(3);
    root->addWidget(SplitterBottom, 1);
    SplitterMain = new QSplitter(Qt::Horizontal, SplitterBottom);
    SplitterMain->setObjectName(QStringLiteral("SplitterMain"));
    SplitterMain->setChildrenCollapsible(false);
    SplitterMain->setHandleWidth(3);

    fBrowser = new TBrowserPane(this);
    fKeys = std::make_unique<TWindowKeys>(fBrowser);
    fViewer = new TViewerPane(SplitterMain);
    fAdjustments = new TAdjustmentColumn(this);
    SplitterMain->addWidget(fBrowser->PanelLeft);
    SplitterMain->addWidget(fViewer);
    SplitterMain->addWidget(fAdjustments->panelRight);
    SplitterMain->setStretchFactor(0, 0);
    SplitterMain->setStretchFactor(1, 1);
    SplitterMain->setStretchFactor(2, 0);

    PanelBot = new QFrame(SplitterBottom);
    PanelBot->setObjectName(QStringLiteral("PanelBot"));
    PanelBot->setMinimumHeight(90);
    auto* bot = new QVBoxLayout(PanelBot);
    bot->setContentsMargins(0, 0, 0, 0);
    bot->setSpacing(0);
    fBrowser->StripPanel->setParent(PanelBot);
    bot->addWidget(fBrowser->StripPanel, 1);
    fStatusBar = new TStatusBar(PanelBot);
    bot->addWidget(fStatusBar);
    SplitterBottom->addWidget(SplitterMain);
    SplitterBottom->addWidget(PanelBot);
    SplitterBottom->setStretchFactor(0, 1);
    SplitterBottom->setStretchFactor(1, 0);

    fPhoto = new TCurrentPhoto(fViewer->NewImageView, fAdjustments->catpanRAW, this);
    // The strip finds each photo's stored adjustments through the same photo keys.
    fBrowser->FolderMView1->Pool()->KeyOf = [keys = fPhoto->Loader()->SharedKeys()](const std::string& path) {
        return keys->KeyOf(path);
    };
    fAdjustments->SetHistory(fPhoto->History());
    fAdjustments->SetHost(fPhoto);
    fViewer->AttachEditing(fPhoto, fAdjustments, fPhoto->History(),
                           {fActions->Get(TActionId::ActionTurnNone), fActions->Get(TActionId::ActionTurnLeft),
                            fActions->Get(TActionId::ActionTurnRight)});
    TExportControls exportControls;
    exportControls.window = this;
    exportControls.browser = fBrowser;
    exportControls.viewer = fViewer->NewImageView;
    exportControls.panelRight = fAdjustments->panelRight;
    exportControls.lblImageInfo = fStatusBar->lblImageInfo;
    exportControls.Label14 = fStatusBar->Label14;
    exportControls.ProgressBar2 = fStatusBar->ProgressBar2;
    exportControls.SpeedButton62 = fStatusBar->SpeedButton62;
    fExport = new TExportController(exportControls);
    fExport->SaveCurrentAdjustments = [this] { fPhoto->SaveCurrentAdjustments(); };
    fExport->SaveSettingsInRegistry = [this] { SaveSettingsInRegistry(); };
    fExport->ShowPhoto = [this](const QString& path) { OpenChosenPhoto(path); };
    fExport->NeedFullPhoto = [this] { fPhoto->WaitForFullDecode(); };
    // The inspection windows made once and reused (the histogram window is made per showing).
    fInspect = new TInspectPane(fViewer->NewImageView, this);
    // The clipping warnings' tool-bar button is the command itself.
    QAction* clipping = fActions->Get(TActionId::ActionClippingWarnings);
    clipping->setIcon(MakeIcon(TIconKind::Clipping));
    fViewer->btClippingWarnings->setDefaultAction(clipping);
    fClipboard = new TAdjustmentClipboard(fPhoto, this);
    fClipboard->MarkedPhotos = [this] { return fBrowser->MarkedFiles(); };
    QMenu* edit = fActions->Menu(TMenuId::MenuEdit);
    for (QAction* a : {fPhoto->History()->ActionUndo, fPhoto->History()->ActionRedo}) {
        edit->addAction(a);
        addAction(a);
    }
    edit->addSeparator();
    for (QAction* a : {fClipboard->ActionCopy, fClipboard->ActionPaste, fClipboard->ActionPasteChoose}) {
        edit->addAction(a);
        addAction(a);
    }
}

void TMainForm::ConnectPanes() {
    using A = TActionId;
    auto on = [this](A id, auto handler) { connect(fActions->Get(id), &QAction::triggered, this, handler); };
    on(A::ActionExportAllToFolder, [this] { fExport->ActionExportAllToFolderExecute(); });
    on(A::ActionExportAdjustments, [this] { fPhoto->ActionExportAdjustmentsExecute(); });
    on(A::ActionPrinterSetup, [this] { ActionPrinterSetupExecute(); });
    on(A::ActionPrinterPreview, [this] { ActionPrinterPreviewExecute(); });
    on(A::ActionExit, [this] { ActionExitExecute(); });
    on(A::ActionCrop, [this] {
        fViewer->btCrop->setChecked(true);
        fViewer->CropTool()->btCropClick();
    });
    on(A::ActionZoomToFit, [this] {
        fViewer->ActionView_10Execute(fActions->Get(TActionId::ActionZoomToFit)->data().toInt());
        UpdateCommandState();
    });
    on(A::ActionZoom100, [this] {
        fViewer->ActionZoom100Execute();
        UpdateCommandState();
    });
    on(A::ActionZoomToggle, [this] {
        fViewer->ActionZoomToggleExecute();
        UpdateCommandState();
    });
    on(A::ActionFullScreen, [this] { ActionFullScreenExecute(); });
    on(A::ActionAlwaysOnTop, [this] { ActionAlwaysOnTopExecute(); });
    on(A::ActionTutorial, [this] { ActionTutorialExecute(); });
    on(A::ActionCheckForUpdates, [this] { ActionCheckForUpdatesExecute(); });
    on(A::ActionContactUs, [this] { ActionContactUsExecute(); });
    on(A::ActionVisitWebsite, [this] { ActionVisitWebsiteExecute(); });
    on(A::ActionAbout, [this] { ActionAboutExecute(); });
    on(A::ActionGeneralEXIFIPTCInfo, [this] { fInspect->ActionGeneralEXIFIPTCInfoExecute(); });
    on(A::ActionHistogram, [this] { fInspect->ActionHistogramExecute(); });
    on(A::ActionShowChannels, [this] { fInspect->ActionShowChannelsExecute(); });
    connect(fActions->Get(A::ActionLiveHistogram), &QAction::toggled, fAdjustments,
            &TAdjustmentColumn::SetLiveHistogramVisible);
    connect(fActions->Get(A::ActionClippingWarnings), &QAction::toggled, fViewer->NewImageView,
            &TImageEnView::SetClippingWarnings);
    connect(fActions->Get(A::ActionScreenColorProfile), &QAction::toggled, fViewer,
            &TViewerPane::SetScreenColorManagement);
    // Culling keys and their menu entries act on the photos selected in the strip.
    TRatingPane* ratings = fBrowser->Ratings();
    const std::pair<A, TRatingCommand> ratingCommands[] = {
        {A::ActionRating0, TRatingCommand::Stars0},        {A::ActionRating1, TRatingCommand::Stars1},
        {A::ActionRating2, TRatingCommand::Stars2},        {A::ActionRating3, TRatingCommand::Stars3},
        {A::ActionRating4, TRatingCommand::Stars4},        {A::ActionRating5, TRatingCommand::Stars5},
        {A::ActionRatingReject, TRatingCommand::Reject},   {A::ActionLabelRed, TRatingCommand::LabelRed},
        {A::ActionLabelYellow, TRatingCommand::LabelYellow}, {A::ActionLabelGreen, TRatingCommand::LabelGreen},
        {A::ActionLabelBlue, TRatingCommand::LabelBlue}};
    for (const auto& [id, command] : ratingCommands) on(id, [ratings, command] { ratings->RatingCommand(command); });
    on(A::ActionMarkRated, [ratings] { ratings->ActionMarkRatedExecute(); });
    // Each change of ratings is one step of the window's undo history.
    connect(ratings, &TRatingPane::ratingStep, this,
            [this, ratings](const QString& name, const QStringList& paths, const QList<TPhotoRating>& before,
                            const QList<TPhotoRating>& after) {
                fPhoto->History()->PushStep(
                    name, [ratings, paths, before] { ratings->Apply(paths, before); },
                    [ratings, paths, after] { ratings->Apply(paths, after); });
            });
    connect(ratings, &TRatingPane::statusMessage, fStatusBar, &TStatusBar::ShowMessage);
    connect(fActions, &TActions::zoomFilterChosen, fViewer, &TViewerPane::ActionZoomFilter_NoneExecute);
    connect(fActions, &TActions::languageChosen, this, &TMainForm::LanguageMenuItemClick);
    connect(fActions, &TActions::addLanguageChosen, this, &TMainForm::AddLanguageClick);

    connect(fBrowser, &TBrowserPane::photoChosen, this, &TMainForm::OpenChosenPhoto);
    fBrowser->SaveBeforeLeaving = [this] { return fPhoto->SaveBeforeLeaving(); };
    connect(fBrowser, &TBrowserPane::saveAdjustmentsRequested, this, &TMainForm::SaveCurrentAdjustments);
    connect(fBrowser, &TBrowserPane::commandStateChanged, this, &TMainForm::UpdateCommandState);
    connect(fBrowser, &TBrowserPane::stripFolderChanged, this, &TMainForm::FolderMView1FolderChanged);
    connect(fBrowser, &TBrowserPane::stripResized, this, &TMainForm::FormResize);
    // Choosing another thumbnail ends an interactive crop.
    connect(fBrowser, &TBrowserPane::cancelCropRequested, this, [this] { fViewer->CropTool()->PhotoChanged(); });

    connect(fPhoto, &TCurrentPhoto::panelsEnabled, fAdjustments->panelRight, &QWidget::setEnabled);
    connect(fPhoto, &TCurrentPhoto::rawPanelShown, fAdjustments->catpanRAW, &QWidget::setVisible);
    connect(fPhoto, &TCurrentPhoto::captionChanged, this, [this](const QString& prefix) {
        strCaptionAdd_CardPrepare = prefix;
        UpdateCaption();
    });
    connect(fPhoto, &TCurrentPhoto::relayoutRequested, fAdjustments, &TAdjustmentColumn::RequestRelayout);
    // The size line follows every render of the adjustments.
    connect(fViewer->NewImageView, &TImageEnView::imageChanged, this, [this] { ShowPhotoSize(); });
    connect(fPhoto, &TCurrentPhoto::photoLoaded, this, [this] { UpdateCommandState(); });
    // The histograms show what the viewer shows: counted here when the picture
    // is replaced at once ...
    connect(fPhoto, &TCurrentPhoto::pictureReplaced, this,
            [this] { fAdjustments->SetDisplayedImage(fViewer->NewImageView->Bitmap()); });
    // ... and follow each preview frame, counted with it on the render worker.
    connect(fPhoto->Renderer(), &TPreviewRenderer::frameShown, fAdjustments, &TAdjustmentColumn::SetHistogram);

    // Moving the splitter above the strip saves, as leaving the photo does: a
    // drag once, when its handle is let go (see eventFilter).
    connect(SplitterBottom, &QSplitter::splitterMoved, this, [this] {
        if (QGuiApplication::mouseButtons() != Qt::NoButton) fSplitterDragged = true;
        else SaveCurrentAdjustments();
    });
    SplitterBottom->handle(1)->installEventFilter(this);
    // The window sees Space before any of its controls does.
    qApp->installEventFilter(this);
}

void TMainForm::FormCreate() {
    // Guards and caption prefix.
    CommandLineIsProcessed = false;
    SkipChangeEvent = false;
    strCaptionAdd_CardPrepare.clear();
    fTitleBar->MenuBar()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Hints stay up for seven seconds.
    for (QWidget* w : findChildren<QWidget*>()) w->setToolTipDuration(7000);

    // Process-wide defaults of the imaging layer, before any effect exists, and the
    // user's decimal separator for numbers shown and typed.
    UseProgramDefaults();
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point[0].unicode() < 128) SetDecimalSeparator(point[0].toLatin1());
    SetThousandSeparator(QLocale::system().groupSeparator().toStdString());

    // The window's place and the panes' sizes before the settings.
    fStayOnTop = false;
    setGeometry(FitWindowGeometry({}, kDesignedClientSize, AvailableScreenAreas()));
    fLeftWidth = 240;
    fRightWidth = 290;
    fGridHeight = 150;
    ApplyPanelSizes();

    StartMaximized = !LoadSettingsFromRegistry();

    // Check marks from the settings, the language menu and the captions.
    fActions->Get(TActionId::ActionAlwaysOnTop)->setChecked(fStayOnTop);
    fActions->Get(TActionId::ActionLiveHistogram)->setChecked(fAdjustments->LiveHistogramVisible());
    fActions->Get(TActionId::ActionScreenColorProfile)->setChecked(fViewer->ScreenColorManagement());
    fActions->CheckZoomFilter(fViewer->ZoomFilter());
    UpdateLanguageMenu();
    TranslateInterface();
    if (fStayOnTop) ApplyStayOnTop();

    CreateWorkFolders();

    // The photo's guards and timers, and the viewer's configuration.
    fPhoto->StartUp();
    fViewer->ConfigureView();

    // All adjustment panels start collapsed; the column waits for the first photo.
    for (TCategoryPanel* p : fAdjustments->CategoryPanels()) p->SetCollapsed(true);
    fAdjustments->panelRight->setEnabled(false);
    fAdjustments->RelayoutRightPanel();
    fBrowser->FitThumbnailSize();

    if (StartMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    UpdateCaption();
}

// The work folder, the colours folder with an empty custom palette, and the
// adjustment folder, each made when missing.
void TMainForm::CreateWorkFolders() {
    const TUserFolders folders = PlatformUserFolders();
    WorkFolder = QString::fromStdString(folders.work);
    ColorsFolder.clear();
    AdjustmentFolder.clear();
    if (!QFileInfo(WorkFolder).isDir() && !QDir().mkpath(WorkFolder))
        ShowTranslatedMessage(TranslateText("Unable to create directory for Samples:") + "\n" + WorkFolder, mtError,
                              mbOK, 0, this);
    if (!QFileInfo(WorkFolder).isDir()) return;
    ColorsFolder = QString::fromStdString(folders.colors);
    if (!QFileInfo(ColorsFolder).isDir() && QDir().mkpath(ColorsFolder)) {
        const QString pal = PathCombine(ColorsFolder, QStringLiteral("Custom.pal"));
        QFile f(pal);
        if (!f.open(QIODevice::WriteOnly))
            ShowTranslatedMessage(QStringLiteral("Failed to create file: %1").arg(pal), mtError, mbOK, 0, this);
    }
    AdjustmentFolder = QString::fromStdString(folders.adjustment);
    if (!QFileInfo(AdjustmentFolder).isDir() && !QDir().mkpath(AdjustmentFolder))
        ShowTranslatedMessage(TranslateText("Unable to create directory:") + "\n" + AdjustmentFolder, mtError, mbOK,
                              0, this);
}

void TMainForm::ApplyPanelSizes() {
    const int width = std::max(SplitterMain->width(), kDesignedClientSize.width());
    const int height = std::max(SplitterBottom->height(), kDesignedClientSize.height() - 38);
    const int middle = std::max(100, width - fLeftWidth - fRightWidth - 2 * SplitterMain->handleWidth());
    SplitterMain->setSizes({fLeftWidth, middle, fRightWidth});
    SplitterBottom->setSizes({std::max(100, height - fGridHeight - SplitterBottom->handleWidth()), fGridHeight});
}

void TMainForm::FormShow() {
    const QStringList args = QCoreApplication::arguments();
    QString first;
    // Debug options (and the values of those that take one) are not the file argument.
    static const QStringList kWithValue = {QStringLiteral("--screenshot"), QStringLiteral("--language"),
                                           QStringLiteral("--open-menu")};
    for (int i = 1; i < args.size(); ++i) {
        if (kWithValue.contains(args[i])) { ++i; continue; }
        if (!args[i].startsWith(QStringLiteral("--"))) { first = args[i]; break; }
    }
    QString openPath;
    if (first.isEmpty() || CommandLineIsProcessed) {
        UpdateCommandState();
    } else {
        // A folder named on the command line opens; a photo opens its folder, selected.
        CommandLineIsProcessed = true;
        openPath = first;
        QCoreApplication::processEvents();
    }
    FormResize();
    fBrowser->RereadStrip();
    fBrowser->FillFilterList();
    fBrowser->OpenInitialFolder(fBrowser->RecentFolder(), openPath);
}

void TMainForm::FormActivate() {
    fTitleBar->UpdateButtons();
    // QSplitter keeps its handles at the panel edges by construction.
}

void TMainForm::FormResize() { fBrowser->Relayout(this); }

bool TMainForm::FormCloseQuery() {
    // A running export is stopped first; the window closes when asked again.
    if (fExport->Running()) {
        fExport->SpeedButton62Click();
        return false;
    }
    // The settings are written whatever becomes of the adjustments.
    const bool close = fPhoto->SaveBeforeClosing();
    SaveSettingsInRegistry();
    if (!close) return false;
    // Ratings still on their way to the sidecars are written before the window goes.
    fBrowser->Ratings()->WaitForWrites();
    DeleteMagickTempFiles();
    return true;
}

void TMainForm::DeleteMagickTempFiles() {
    try {
        QDir temp(TemporaryLocation());
        const QFileInfoList entries =
            temp.entryInfoList({QStringLiteral("magick-*")}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                                                QDir::NoDotAndDotDot);
        for (const QFileInfo& e : entries) {
            // A plain writable folder is left alone; anything else is attempted as a file,
            // so a read-only folder fails quietly instead of being emptied.
            if (e.isDir() && !e.isSymLink() && e.isWritable()) continue;
            QFile::remove(e.filePath());
        }
    } catch (...) {
    }
}

void TMainForm::FormDestroy() {
    if (fDestroyed) return;
    fDestroyed = true;
}

// ---------------------------------------------------------------- operations across the panes

void TMainForm::OpenPhoto(const QString& path) { fPhoto->Open(path); }

void TMainForm::OpenChosenPhoto(const QString& path) {
    // A file that took a thumbnail worker down is not given to the decoders again.
    if (fBrowser->IsKnownUnreadable(path)) {
        bool timedOut = false;
        int signal = 0;
        fBrowser->FolderMView1->Pool()->UnreadableReason(path, &timedOut, &signal);
        const QString reason =
            timedOut ? TranslateText("Reading this file took the thumbnail maker too long.")
                     : TranslateText("Reading this file stopped the thumbnail maker twice (signal %1).").arg(signal);
        fPhoto->ShowLoadFailure(path, reason);
        return;
    }
    OpenPhoto(path);
    // Next and previous are decoded ahead, so stepping through a folder does not wait.
    fPhoto->Loader()->Prefetch(fBrowser->Neighbours());
}

void TMainForm::SaveCurrentAdjustments() { fPhoto->SaveCurrentAdjustments(); }

void TMainForm::UpdateCommandState() {
    const int n = fBrowser->Count();
    const bool any = n > 0;
    fBrowser->UpdateCommandState();
    fViewer->UpdateCommandState(any);
    fAdjustments->panelRight->setEnabled(any);
    fActions->UpdateCommandState(any);
    ShowPhotoSize();
    fStatusBar->ShowMarks(fBrowser->FolderMView1->CheckedCount(), n);
    fAdjustments->RequestRelayout();
}

void TMainForm::ShowPhotoSize() {
    const TImageEnView* view = fViewer->NewImageView;
    if (!view->HasImage() && view->HasFailure()) fStatusBar->ShowPhotoFailure(view->FailureName());
    else fStatusBar->ShowPhotoSize(fPhoto->AdjustedSize(), fBrowser->Count() > 0, fPhoto->CurrentFileDamaged);
}

void TMainForm::FolderMView1FolderChanged(bool empty) {
    UpdateCommandState();
    if (empty) strCaptionAdd_CardPrepare.clear();
    UpdateCaption();
}

void TMainForm::UpdateCaption() {
    const QString caption = strCaptionAdd_CardPrepare + kAppTitle + ' ' + kVersionText;
    fTitleBar->SetCaption(caption);
    setWindowTitle(caption);
}

// ---------------------------------------------------------------- events

bool TMainForm::event(QEvent* e) {
    if (e->type() == QEvent::Type(RelayoutMessage)) {
        fAdjustments->RelayoutRightPanel();
        return true;
    }
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(e);
}

void TMainForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!fShownOnce) {
        fShownOnce = true;
        FormShow();
        // The splitters get their real extent once the window is laid out.
        QTimer::singleShot(0, this, [this] {
            ApplyPanelSizes();
            FormResize();
        });
    }
}

void TMainForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FormResize();
}

void TMainForm::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) {
        fTitleBar->UpdateButtons();
        // No resize margins while the window fills the screen.
        const int m = (isMaximized() || fNoBorder) ? 0 : kResizeMargin;
        layout()->setContentsMargins(m, m, m, m);
    }
}

void TMainForm::closeEvent(QCloseEvent* e) {
    if (FormCloseQuery()) e->accept();
    else e->ignore();
}

void TMainForm::keyPressEvent(QKeyEvent* e) {
    if (fViewer->CropKeyPressed(e)) return;
    QWidget::keyPressEvent(e);
}

void TMainForm::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && fNoBorder) {
        SetFullScreen(false);
        return;
    }
    QWidget::keyReleaseEvent(e);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
    // The end of a drag of the splitter above the strip. The window also
    // filters every event of the program, so the release may come twice.
    if (e->type() == QEvent::MouseButtonRelease && fSplitterDragged && watched == SplitterBottom->handle(1)) {
        fSplitterDragged = false;
        SaveCurrentAdjustments();
    }
    if (e->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        if (fKeys->KeyPress(watched, static_cast<QKeyEvent*>(e))) return true;
    }
    return QWidget::eventFilter(watched, e);
}

Qt::Edges TMainForm::EdgesAt(const QPoint& pos) const {
    Qt::Edges edges;
    if (isMaximized() || fNoBorder) return edges;
    if (pos.x() < kResizeMargin) edges |= Qt::LeftEdge;
    if (pos.x() >= width() - kResizeMargin) edges |= Qt::RightEdge;
    if (pos.y() < kResizeMargin) edges |= Qt::TopEdge;
    if (pos.y() >= height() - kResizeMargin) edges |= Qt::BottomEdge;
    return edges;
}

void TMainForm::mousePressEvent(QMouseEvent* e) {
    const Qt::Edges edges = EdgesAt(e->position().toPoint());
    if (e->button() == Qt::LeftButton && edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return;
    }
    QWidget::mousePressEvent(e);
}

void TMainForm::mouseMoveEvent(QMouseEvent* e) {
    const Qt::Edges edges = EdgesAt(e->position().toPoint());
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(e);
}

}  // namespace tavelo
