#pragma once
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/widgets/FolderTree.h"
#include "app/widgets/ThumbnailStrip.h"
#include "core/base/Color.h"

namespace tavelo {

class TBrowserPane;
class TCategoryPanel;
class TAdjustmentColumn;
class TBeforeAfter;
class TAdjustmentClipboard;
class TToolbarSlots;
class TEditHistory;
class TCropTool;
class TCropViewer;
class TCurrentPhoto;
class TImageEnView;
class TTitleBar;
class TActionMainMenuBar;
enum class TIconKind;

// Posted by anyone who changed the adjustment column's panels; runs RelayoutRightPanel.
inline constexpr int RelayoutMessage = 1044;
inline const QString kVersionText = QStringLiteral("2.5");

// Set when the settings store held no settings at all (the very first run).
extern bool StartMaximized;

// A 0x00BBGGRR colour value as a Qt colour.
QColor ToQColor(TColor c);

// The main window. Its member functions live in the folder of the subsystem they
// belong to (shell/, i18n/, browse/, editing/, ...).
class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- state (start-up values in FormCreate) ---
    bool CommandLineIsProcessed = false;
    bool SkipChangeEvent = false;
    QString strCaptionAdd_CardPrepare;
    bool fStayOnTop = false;
    TColor fBackgroundColor_Normal = 0x242220;
    TColor fBackgroundColor_FullScreen = 0x000000;
    uint8_t fZoomFilter = 9;
    QString fSaveFile_RecentExtension = QStringLiteral(".jpg");
    QString fSaveFile_RecentFolder;
    QString fOpenFile_RecentFolder;
    // The photo being edited: its key, chain, preview, RAW panel and
    // re-decode, undo, loader, load and save.
    TCurrentPhoto* Photo = nullptr;

    // Full screen: the window state and bounds before entering it.
    Qt::WindowStates prevws;
    QRect prevrect;
    bool IsFullScreen() const { return fNoBorder; }

    // --- subsystems ---
    TBrowserPane* Browser = nullptr;  // path, sort and filter boxes, folder tree, strip, marks

    // --- controls ---
    TTitleBar* TitleBarPanel1 = nullptr;
    TActionMainMenuBar* ActionMainMenuBar1 = nullptr;
    QSplitter* SplitterMain = nullptr;    // left panel | viewer | adjustment column
    QSplitter* SplitterBottom = nullptr;  // above the thumbnail panel
    QFrame* PanelLeft = nullptr;
    QLineEdit* edPath_ = nullptr;
    QLabel* Label73 = nullptr;
    QComboBox* cmbSort = nullptr;
    QLabel* Label89 = nullptr;
    QComboBox* FilterComboBox1 = nullptr;
    TIEFolderTree* IEFolderTree1 = nullptr;
    QFrame* PanelCenter = nullptr;
    QFrame* PanelTop = nullptr;
    QLineEdit* EdZoomPrepare = nullptr;
    QToolButton* SpeedButton3_ = nullptr;  // zoom tool
    QToolButton* SpeedButton4_ = nullptr;  // scroll (hand) tool
    QToolButton* btCrop = nullptr;
    QToolButton* btTurnLeft = nullptr;
    QToolButton* btTurnRight = nullptr;
    QToolButton* btAutoEnhance1 = nullptr;
    QToolButton* btAutoEnhance2 = nullptr;
    QToolButton* btAutoEnhance3 = nullptr;
    QToolButton* btResetAllAdjustments = nullptr;
    QToolButton* btBeforeAfter = nullptr;
    TBeforeAfter* BeforeAfter = nullptr;
    TAdjustmentClipboard* AdjustmentClipboard = nullptr;
    TImageEnView* NewImageView = nullptr;
    QScrollArea* panelRight = nullptr;
    QWidget* panelRightContents = nullptr;
    TCategoryPanel* catpanRAW = nullptr;
    TCategoryPanel* catpanBrightnessContrastExposure = nullptr;
    TCategoryPanel* catpanLevels = nullptr;
    TCategoryPanel* catpanTempTintSat = nullptr;
    TCategoryPanel* catpanColorBalance = nullptr;
    TCategoryPanel* catpanReplaceColor = nullptr;
    TCategoryPanel* catpanCurve = nullptr;
    TCategoryPanel* catpanSepia = nullptr;
    TCategoryPanel* catpanLensCorrectionsDistortion = nullptr;
    TCategoryPanel* catpanRotate = nullptr;
    TCategoryPanel* catPanCrop = nullptr;
    std::vector<TCategoryPanel*> CategoryPanels() const;
    // The panels below RAW, the tool bar's slot buttons and the current photo's undo history (edit/).
    TAdjustmentColumn* AdjustmentColumn = nullptr;
    TToolbarSlots* ToolbarSlots = nullptr;
    TEditHistory* EditHistory = nullptr;
    QMenu* MenuEdit = nullptr;
    TCropTool* CropTool = nullptr;
    std::unique_ptr<TCropViewer> CropViewer;
    QFrame* PanelBot = nullptr;
    TImageEnFolderMView* FolderMView1 = nullptr;
    QLabel* lblNoFiles2 = nullptr;
    QToolButton* btPrevious_ = nullptr;
    QToolButton* btNext_ = nullptr;
    QToolButton* SpeedButton5_ = nullptr;  // mark / unmark
    QToolButton* SpeedButton6_ = nullptr;  // mark / unmark all
    QFrame* PanStatus = nullptr;
    QLabel* lblImageInfo = nullptr;
    QLabel* Label14 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    QToolButton* SpeedButton62 = nullptr;

    // --- menus and actions ---
    QMenu* MenuFile = nullptr;
    QMenu* MenuImage = nullptr;
    QMenu* MenuView = nullptr;
    QMenu* MenuHelp = nullptr;
    QMenu* MenuRotate = nullptr;
    QMenu* MenuZoomFilter = nullptr;
    QMenu* MenuLanguage = nullptr;
    QAction* ActionExportAllToFolder = nullptr;
    QAction* ActionExportAdjustments = nullptr;
    QAction* ActionPrinterSetup = nullptr;
    QAction* ActionPrinterPreview = nullptr;
    QAction* ActionExit = nullptr;
    QAction* ActionRotate0 = nullptr;
    QAction* ActionTurnNone = nullptr;
    QAction* ActionTurnLeft = nullptr;
    QAction* ActionTurnRight = nullptr;
    QAction* ActionCrop = nullptr;
    QAction* ActionShowChannels = nullptr;
    QAction* ActionHistogram = nullptr;
    QAction* ActionGeneralEXIFIPTCInfo = nullptr;
    QAction* ActionZoomToFit = nullptr;
    QAction* ActionFullScreen = nullptr;
    QAction* ActionZoomFilter = nullptr;
    QAction* ActionZoomFilter_None = nullptr;
    std::vector<QAction*> ZoomFilterActions;  // tags 0..18
    QActionGroup* ZoomFilterGroup = nullptr;
    QAction* ActionAlwaysOnTop = nullptr;
    QAction* ActionLanguage0 = nullptr;
    QActionGroup* ActionList4 = nullptr;  // the language entries' radio group
    QAction* ActionTutorial = nullptr;
    QAction* ActionCheckForUpdates = nullptr;
    QAction* ActionContactUs = nullptr;
    QAction* ActionVisitWebsite = nullptr;
    QAction* ActionAbout = nullptr;
    // Commands of the imaging layer that have no menu entry here.
    QAction* ActionSetAsWallpaper = nullptr;
    QAction* ActionSelectScanner = nullptr;
    QAction* ActionAcquire = nullptr;

    // --- life cycle ---
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormResize();
    bool FormCloseQuery();
    void FormDestroy();
    void RelayoutRightPanel();
    void DeleteMagickTempFiles();

    // --- settings ---
    bool LoadSettingsFromRegistry();
    void SaveSettingsInRegistry();

    // --- window modes and commands ---
    void SetFullScreen(bool enable);
    void ActionFullScreenExecute();
    void ActionAlwaysOnTopExecute();
    void ActionView_10Execute();
    void ActionZoomFilter_NoneExecute(QAction* item);
    void EdZoomPrepareKeyDown();
    void NewImageViewZoomIn();
    void ActionPrinterSetupExecute();
    void ActionPrinterPreviewExecute();
    void ActionExitExecute();
    void ActionContactUsExecute();
    void ActionVisitWebsiteExecute();
    void ActionTutorialExecute();
    void ActionAboutExecute();
    void ActionCheckForUpdatesExecute();
    void UpdateCaption();
    void ApplyStayOnTop();

    // --- translation ---
    void TranslateInterface();
    void UpdateLanguageMenu();
    void LanguageMenuItemClick(QAction* item);
    void AddLanguageClick();

    // --- handlers owned by the browsing and editing code ---
    void UpdateCommandState();
    void FormKeyDown(QKeyEvent* e, bool& handled);
    void FolderMView1FolderChanged(bool empty);
    // A thumbnail was chosen: the photo goes to the viewer.
    void OpenChosenPhoto(const QString& path);
    void SaveCurrentAdjustments();
    // A photo chosen in the browser: the current one is saved, this one loaded.
    void OpenPhoto(const QString& path);
    void btResetAllAdjustmentsClick();
    void ActionExportAdjustmentsExecute();
    void FitThumbnailSize();
    void cmbSortChange();

    // Web addresses built from the vendor's host setting.
    static QString VendorWebsite();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void CreateControls();
    void CreateMenus();
    void CreateEditing();
    void ConnectBrowser();
    QAction* NewAction(const char* name, const QString& caption, QObject* parent);
    QToolButton* NewToolButton(QWidget* parent, const char* name, TIconKind icon, bool checkable = false);
    Qt::Edges EdgesAt(const QPoint& pos) const;

    void ApplyPanelSizes();
    // The viewer's side of the window (MainForm_Photo.cpp).
    void CreatePhotoControls();
    void ConfigurePhotoView();

    // Widths of the side panels and height of the strip, applied once the window has its size.
    int fLeftWidth = 240;
    int fRightWidth = 290;
    int fGridHeight = 150;
    bool fNoBorder = false;
    bool fShownOnce = false;
    bool fDestroyed = false;
    // The splitter above the strip moved while a mouse button was held: the
    // adjustments are saved when the button is let go.
    bool fSplitterDragged = false;
};

}  // namespace tavelo
