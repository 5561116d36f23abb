// The main window: its controls, start-up configuration, layout and closing.
#include "app/shell/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "app/edit/AdjustmentColumn.h"
#include "app/edit/EditHistory.h"
#include "app/edit/ToolbarSlots.h"
#include "app/edit/BeforeAfter.h"
#include "app/edit/PasteAdjustments.h"
#include "app/edit/CropTool.h"
#include "app/edit/ViewCropViewer.h"
#include "app/edit/CurrentPhoto.h"
#include "app/browse/BrowserPane.h"
#include "app/i18n/Translate.h"
#include "app/platform/KnownFolders.h"
#include "app/shell/TitleBar.h"
#include "app/shell/WindowPlacement.h"
#include "app/widgets/CategoryPanel.h"
#include "app/widgets/Icons.h"
#include "app/widgets/FolderTree.h"
#include "app/widgets/ImageView.h"
#include "app/widgets/ThumbnailStrip.h"
#include "core/effects/Types.h"
#include "core/effects/ValueText.h"

namespace tavelo {

bool StartMaximized = false;

static constexpr int kResizeMargin = 4;
static constexpr QSize kDesignedClientSize{1295, 800};

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TMainForm::TMainForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(kAppTitle);
    setMouseTracking(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    CreateControls();
    CreateMenus();
    CreatePhotoControls();
    CreateEditing();
    FormCreate();
}

TMainForm::~TMainForm() { FormDestroy(); }

std::vector<TCategoryPanel*> TMainForm::CategoryPanels() const {
    return {catpanRAW,          catpanBrightnessContrastExposure, catpanLevels,  catpanTempTintSat,
            catpanColorBalance, catpanReplaceColor,               catpanCurve,   catpanSepia,
            catpanLensCorrectionsDistortion, catpanRotate,        catPanCrop};
}

QToolButton* TMainForm::NewToolButton(QWidget* parent, const char* name, TIconKind icon, bool checkable) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(MakeIcon(icon));
    b->setIconSize(QSize(20, 20));
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void TMainForm::CreateControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(kResizeMargin, kResizeMargin, kResizeMargin, kResizeMargin);
    root->setSpacing(0);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kTitleBarColor);
    setPalette(pal);
    setAutoFillBackground(true);

    TitleBarPanel1 = new TTitleBar(this);
    ActionMainMenuBar1 = TitleBarPanel1->MenuBar();
    root->addWidget(TitleBarPanel1);

    SplitterBottom = new QSplitter(Qt::Vertical, this);
    SplitterBottom->setObjectName(QStringLiteral("SplitterBottom"));
    SplitterBottom->setChildrenCollapsible(false);
    SplitterBottom->setHandleWidth(3);
    root->addWidget(SplitterBottom, 1);

    SplitterMain = new QSplitter(Qt::Horizontal, SplitterBottom);
    SplitterMain->setObjectName(QStringLiteral("SplitterMain"));
    SplitterMain->setChildrenCollapsible(false);
    SplitterMain->setHandleWidth(3);

    // Left: path box, sort and filter boxes, folder tree.
    PanelLeft = new QFrame(SplitterMain);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    PanelLeft->setMinimumWidth(160);
    auto* left = new QVBoxLayout(PanelLeft);
    left->setContentsMargins(6, 6, 6, 6);
    left->setSpacing(5);
    Browser = new TBrowserPane(PanelLeft, this);
    edPath_ = Browser->edPath_;
    Label73 = Browser->Label73;
    cmbSort = Browser->cmbSort;
    Label89 = Browser->Label89;
    FilterComboBox1 = Browser->FilterComboBox1;
    IEFolderTree1 = Browser->IEFolderTree1;
    FolderMView1 = Browser->FolderMView1;
    lblNoFiles2 = Browser->lblNoFiles2;
    btPrevious_ = Browser->btPrevious_;
    btNext_ = Browser->btNext_;
    SpeedButton5_ = Browser->SpeedButton5_;
    SpeedButton6_ = Browser->SpeedButton6_;
    left->addWidget(edPath_);
    auto* boxes = new QGridLayout;
    boxes->setHorizontalSpacing(6);
    boxes->setVerticalSpacing(5);
    boxes->addWidget(Label73, 0, 0);
    boxes->addWidget(cmbSort, 0, 1);
    boxes->addWidget(Label89, 1, 0);
    boxes->addWidget(FilterComboBox1, 1, 1);
    boxes->setColumnStretch(1, 1);
    left->addLayout(boxes);
    left->addWidget(IEFolderTree1, 1);

    // Centre: tool bar above the viewer.
    PanelCenter = new QFrame(SplitterMain);
    PanelCenter->setObjectName(QStringLiteral("PanelCenter"));
    auto* center = new QVBoxLayout(PanelCenter);
    center->setContentsMargins(0, 0, 0, 0);
    center->setSpacing(0);
    PanelTop = new QFrame(PanelCenter);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    PanelTop->setFixedHeight(38);
    auto* top = new QHBoxLayout(PanelTop);
    top->setContentsMargins(8, 3, 8, 3);
    top->setSpacing(3);
    EdZoomPrepare = new QLineEdit(QStringLiteral("100%"), PanelTop);
    EdZoomPrepare->setObjectName(QStringLiteral("EdZoomPrepare"));
    EdZoomPrepare->setFixedWidth(64);
    EdZoomPrepare->setAlignment(Qt::AlignCenter);
    EdZoomPrepare->installEventFilter(this);
    top->addWidget(EdZoomPrepare);
    top->addSpacing(8);
    SpeedButton3_ = NewToolButton(PanelTop, "SpeedButton3_", TIconKind::Zoom, true);
    SpeedButton4_ = NewToolButton(PanelTop, "SpeedButton4_", TIconKind::Hand, true);
    btCrop = NewToolButton(PanelTop, "btCrop", TIconKind::Crop, true);
    auto* mouseTools = new QButtonGroup(this);
    mouseTools->setObjectName(QStringLiteral("MouseToolGroup"));
    for (auto* b : {SpeedButton3_, SpeedButton4_, btCrop}) {
        mouseTools->addButton(b);
        top->addWidget(b);
    }
    SpeedButton4_->setChecked(true);
    top->addSpacing(8);
    btTurnLeft = NewToolButton(PanelTop, "btTurnLeft", TIconKind::TurnLeft, true);
    btTurnRight = NewToolButton(PanelTop, "btTurnRight", TIconKind::TurnRight, true);
    top->addWidget(btTurnLeft);
    top->addWidget(btTurnRight);
    top->addSpacing(8);
    btAutoEnhance1 = NewToolButton(PanelTop, "btAutoEnhance1", TIconKind::AutoGeneral, true);
    btAutoEnhance2 = NewToolButton(PanelTop, "btAutoEnhance2", TIconKind::AutoTone, true);
    btAutoEnhance3 = NewToolButton(PanelTop, "btAutoEnhance3", TIconKind::AutoWhite, true);
    for (auto* b : {btAutoEnhance1, btAutoEnhance2, btAutoEnhance3}) top->addWidget(b);
    top->addSpacing(8);
    btBeforeAfter = NewToolButton(PanelTop, "btBeforeAfter", TIconKind::BeforeAfter, true);
    top->addWidget(btBeforeAfter);
    top->addStretch(1);
    btResetAllAdjustments = NewToolButton(PanelTop, "btResetAllAdjustments", TIconKind::ResetAll);
    top->addWidget(btResetAllAdjustments);
    center->addWidget(PanelTop);
    NewImageView = new TImageEnView(PanelCenter);
    NewImageView->setObjectName(QStringLiteral("NewImageView"));
    center->addWidget(NewImageView, 1);
    connect(NewImageView, &TImageEnView::ZoomIn, this, [this] { NewImageViewZoomIn(); });
    connect(NewImageView, &TImageEnView::ZoomOut, this, [this] { NewImageViewZoomIn(); });

    // Right: the column of collapsible adjustment panels.
    panelRight = new QScrollArea(SplitterMain);
    panelRight->setObjectName(QStringLiteral("panelRight"));
    panelRight->setWidgetResizable(true);
    panelRight->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelRight->setMinimumWidth(200);
    panelRightContents = new QWidget;
    panelRightContents->setObjectName(QStringLiteral("panelRightContents"));
    auto* column = new QVBoxLayout(panelRightContents);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto panel = [&](const char* name, const char* caption) {
        auto* p = new TCategoryPanel(QString::fromLatin1(name), QString::fromUtf8(caption), panelRightContents);
        column->addWidget(p);
        connect(p, &TCategoryPanel::CollapsedChanged, this,
                [this] { QCoreApplication::postEvent(this, new QEvent(QEvent::Type(RelayoutMessage))); });
        return p;
    };
    catpanRAW = panel("catpanRAW", "RAW");
    AdjustmentColumn = new TAdjustmentColumn(panelRightContents, column);
    connect(AdjustmentColumn, &TAdjustmentColumn::PanelFolded, this,
            [this] { QCoreApplication::postEvent(this, new QEvent(QEvent::Type(RelayoutMessage))); });
    catpanBrightnessContrastExposure = AdjustmentColumn->catpanBrightnessContrastExposure;
    catpanLevels = AdjustmentColumn->catpanLevels;
    catpanTempTintSat = AdjustmentColumn->catpanTempTintSat;
    catpanColorBalance = AdjustmentColumn->catpanColorBalance;
    catpanReplaceColor = AdjustmentColumn->catpanReplaceColor;
    catpanCurve = AdjustmentColumn->catpanCurve;
    catpanSepia = AdjustmentColumn->catpanSepia;
    catpanLensCorrectionsDistortion = AdjustmentColumn->catpanLensCorrectionsDistortion;
    catpanRotate = AdjustmentColumn->catpanRotate;
    catPanCrop = AdjustmentColumn->catPanCrop;
    column->addStretch(1);
    panelRight->setWidget(panelRightContents);

    SplitterMain->addWidget(PanelLeft);
    SplitterMain->addWidget(PanelCenter);
    SplitterMain->addWidget(panelRight);
    SplitterMain->setStretchFactor(0, 0);
    SplitterMain->setStretchFactor(1, 1);
    SplitterMain->setStretchFactor(2, 0);

    // Bottom: the thumbnail strip with its buttons and the status line.
    PanelBot = new QFrame(SplitterBottom);
    PanelBot->setObjectName(QStringLiteral("PanelBot"));
    PanelBot->setMinimumHeight(90);
    auto* bot = new QVBoxLayout(PanelBot);
    bot->setContentsMargins(0, 0, 0, 0);
    bot->setSpacing(0);
    auto* stripRow = new QHBoxLayout;
    stripRow->setContentsMargins(4, 4, 4, 4);
    stripRow->setSpacing(3);
    auto* stripButtons = new QVBoxLayout;
    stripButtons->setSpacing(2);
    for (auto* b : {btPrevious_, btNext_, SpeedButton5_, SpeedButton6_}) stripButtons->addWidget(b);
    stripButtons->addStretch(1);
    stripRow->addLayout(stripButtons);
    stripRow->addWidget(FolderMView1, 1);
    bot->addLayout(stripRow, 1);
    PanStatus = new QFrame(PanelBot);
    PanStatus->setObjectName(QStringLiteral("PanStatus"));
    PanStatus->setFixedHeight(24);
    auto* status = new QHBoxLayout(PanStatus);
    status->setContentsMargins(8, 0, 4, 0);
    status->setSpacing(10);
    lblImageInfo = new QLabel(PanStatus);
    lblImageInfo->setObjectName(QStringLiteral("lblImageInfo"));
    Label14 = new QLabel(PanStatus);
    Label14->setObjectName(QStringLiteral("Label14"));
    ProgressBar2 = new QProgressBar(PanStatus);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->setFixedWidth(180);
    ProgressBar2->setTextVisible(false);
    ProgressBar2->setValue(0);
    SpeedButton62 = NewToolButton(PanStatus, "SpeedButton62", TIconKind::Cancel);
    SpeedButton62->setIconSize(QSize(14, 14));
    SpeedButton62->setEnabled(false);
    status->addWidget(lblImageInfo, 1);
    status->addWidget(Label14);
    status->addWidget(ProgressBar2);
    status->addWidget(SpeedButton62);
    bot->addWidget(PanStatus);
    // The "no photos" label floats over the strip; FormResize centres it.
    lblNoFiles2->setParent(PanelBot);
    lblNoFiles2->show();
    ConnectBrowser();

    SplitterBottom->addWidget(SplitterMain);
    SplitterBottom->addWidget(PanelBot);
    SplitterBottom->setStretchFactor(0, 1);
    SplitterBottom->setStretchFactor(1, 0);

}

// The tool bar's slot buttons and the undo history need the menus' commands.
void TMainForm::CreateEditing() {
    ToolbarSlots = new TToolbarSlots({btTurnLeft, btTurnRight, btAutoEnhance1, btAutoEnhance2, btAutoEnhance3,
                                      ActionTurnNone, ActionTurnLeft, ActionTurnRight},
                                     this);
    EditHistory = Photo->History();
    AdjustmentColumn->SetHistory(EditHistory);
    ToolbarSlots->SetHistory(EditHistory);
    MenuEdit = new QMenu(QStringLiteral("Edit"), this);
    MenuEdit->setObjectName(QStringLiteral("MenuEdit"));
    MenuEdit->addAction(EditHistory->ActionUndo);
    MenuEdit->addAction(EditHistory->ActionRedo);
    ActionMainMenuBar1->insertMenu(MenuImage->menuAction(), MenuEdit);
    addAction(EditHistory->ActionUndo);
    addAction(EditHistory->ActionRedo);
    AdjustmentColumn->SetHost(Photo);
    ToolbarSlots->SetHost(Photo);
    // The levels histogram and the curve editor show what the viewer shows.
    connect(Photo, &TCurrentPhoto::photoLoaded, this, [this] { AdjustmentColumn->SetDisplayedImage(NewImageView->Bitmap()); });

    BeforeAfter = new TBeforeAfter(btBeforeAfter, NewImageView, this);
    AdjustmentClipboard = new TAdjustmentClipboard(Photo, this);
    AdjustmentClipboard->MarkedPhotos = [this] { return Browser->MarkedFiles(); };
    MenuEdit->addSeparator();
    for (QAction* a : {AdjustmentClipboard->ActionCopy, AdjustmentClipboard->ActionPaste,
                       AdjustmentClipboard->ActionPasteChoose}) {
        MenuEdit->addAction(a);
        addAction(a);
    }

    CropTool = new TCropTool(AdjustmentColumn->Crop, SpeedButton4_, this);
    CropViewer = std::make_unique<TViewCropViewer>(NewImageView);
    CropTool->SetViewer(CropViewer.get());
    connect(btCrop, &QToolButton::clicked, CropTool, [this] { CropTool->btCropClick(); });
    connect(AdjustmentColumn, &TAdjustmentColumn::CropRequested, CropTool, [this] { CropTool->btCropClick(); });
    connect(ActionCrop, &QAction::triggered, CropTool, [this] {
        btCrop->setChecked(true);
        CropTool->btCropClick();
    });
    connect(Photo, &TCurrentPhoto::photoLoaded, CropTool, [this] { CropTool->PhotoChanged(); });
}

void TMainForm::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && CropTool->EnterPressed()) return;
    if (e->key() == Qt::Key_Escape && CropTool->EscapePressed()) return;
    QWidget::keyPressEvent(e);
}

void TMainForm::FormCreate() {
    // 1. Guards and caption prefix.
    CommandLineIsProcessed = false;
    SkipChangeEvent = false;
    strCaptionAdd_CardPrepare.clear();
    ActionMainMenuBar1->setAttribute(Qt::WA_OpaquePaintEvent);
    // Hints stay up for seven seconds.
    for (QWidget* w : findChildren<QWidget*>()) w->setToolTipDuration(7000);

    // 2. Process-wide defaults of the imaging layer, before any effect exists, and the
    //    user's decimal separator for numbers shown and typed.
    UseProgramDefaults();
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point[0].unicode() < 128) SetDecimalSeparator(point[0].toLatin1());

    // 3. Initial values of the settings fields.
    fStayOnTop = false;
    fBackgroundColor_Normal = 0x242220;
    fBackgroundColor_FullScreen = 0x000000;
    fZoomFilter = 9;
    fSaveFile_RecentExtension = QStringLiteral(".jpg");
    fSaveFile_RecentFolder.clear();
    fOpenFile_RecentFolder.clear();
    setGeometry(FitWindowGeometry({}, kDesignedClientSize, AvailableScreenAreas()));
    fLeftWidth = 240;
    fRightWidth = 290;
    fGridHeight = 150;
    ApplyPanelSizes();

    // 4. Settings.
    StartMaximized = !LoadSettingsFromRegistry();

    // 5. Check marks from the settings.
    ActionAlwaysOnTop->setChecked(fStayOnTop);
    for (QAction* a : ZoomFilterActions) a->setChecked(a->data().toInt() == fZoomFilter);

    // 6. Language menu and captions.
    UpdateLanguageMenu();
    TranslateInterface();

    // Above other windows when the settings say so.
    if (fStayOnTop) ApplyStayOnTop();

    // 8-9. Work folders.
    const TUserFolders folders = PlatformUserFolders();
    WorkFolder = QString::fromStdString(folders.work);
    ColorsFolder.clear();
    AdjustmentFolder.clear();
    if (!QFileInfo(WorkFolder).isDir() && !QDir().mkpath(WorkFolder))
        ShowTranslatedMessage(TranslateText("Unable to create directory for Samples:") + "\n" + WorkFolder, mtError,
                              mbOK, 0, this);
    if (QFileInfo(WorkFolder).isDir()) {
        ColorsFolder = QString::fromStdString(folders.colors);
        if (!QFileInfo(ColorsFolder).isDir() && QDir().mkpath(ColorsFolder)) {
            const QString pal = PathCombine(ColorsFolder, QStringLiteral("Custom.pal"));
            QFile f(pal);
            if (!f.open(QIODevice::WriteOnly))
                ShowTranslatedMessage(QStringLiteral("Failed to create file: %1").arg(pal), mtError, mbOK, 0, this);
        }
        AdjustmentFolder = QString::fromStdString(folders.adjustment);
        if (!QFileInfo(AdjustmentFolder).isDir() && !QDir().mkpath(AdjustmentFolder))
            ShowTranslatedMessage(TranslateText("Unable to create directory:") + "\n" + AdjustmentFolder, mtError,
                                  mbOK, 0, this);
    }

    // 10-12. Guards, tag, schedulers and the viewer's configuration.
    ConfigurePhotoView();

    // 15. All adjustment panels start collapsed; the column waits for the first photo.
    for (TCategoryPanel* p : CategoryPanels()) p->SetCollapsed(true);
    panelRight->setEnabled(false);
    RelayoutRightPanel();
    FitThumbnailSize();

    // Maximized on the very first run.
    if (StartMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    UpdateCaption();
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
    Browser->RereadStrip();
    Browser->FillFilterList();
    Browser->OpenInitialFolder(fOpenFile_RecentFolder, openPath);
}

void TMainForm::FormActivate() {
    TitleBarPanel1->UpdateButtons();
    // QSplitter keeps its handles at the panel edges by construction.
}

void TMainForm::FormResize() {
    edPath_->setFixedWidth(std::max(0, IEFolderTree1->width()));
    if (lblNoFiles2) {
        lblNoFiles2->adjustSize();
        const int stripHeight = FolderMView1->height() > 0 ? FolderMView1->height() : PanelBot->height();
        const QPoint stripTop = FolderMView1->mapTo(PanelBot, QPoint(0, 0));
        const int xInBot = (width() - lblNoFiles2->width()) / 2 - PanelBot->mapTo(this, QPoint(0, 0)).x();
        lblNoFiles2->move(xInBot, stripTop.y() + (stripHeight - lblNoFiles2->height()) / 2);
        lblNoFiles2->raise();
    }
}

void TMainForm::RelayoutRightPanel() {
    panelRightContents->setUpdatesEnabled(false);
    for (TCategoryPanel* p : CategoryPanels()) {
        p->Contents()->setVisible(!p->Collapsed());
        if (p->Contents()->layout()) p->Contents()->layout()->activate();
    }
    panelRightContents->layout()->activate();
    panelRightContents->setUpdatesEnabled(true);
    panelRight->updateGeometry();
    panelRight->viewport()->update();
}

bool TMainForm::FormCloseQuery() {
    SaveCurrentAdjustments();
    SaveSettingsInRegistry();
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

bool TMainForm::event(QEvent* e) {
    if (e->type() == QEvent::Type(RelayoutMessage)) {
        RelayoutRightPanel();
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
        TitleBarPanel1->UpdateButtons();
        // No resize margins while the window fills the screen.
        const int m = (isMaximized() || fNoBorder) ? 0 : kResizeMargin;
        layout()->setContentsMargins(m, m, m, m);
    }
}

void TMainForm::closeEvent(QCloseEvent* e) {
    if (FormCloseQuery()) e->accept();
    else e->ignore();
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
        bool handled = false;
        FormKeyDown(static_cast<QKeyEvent*>(e), handled);
        if (handled) return true;
    }
    if (watched == EdZoomPrepare && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            EdZoomPrepareKeyDown();
            return true;
        }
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
