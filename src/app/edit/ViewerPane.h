#pragma once
// The centre of the window: the tool bar above the viewer (zoom box, mouse tools,
// quarter turns, auto-enhance, before/after, reset) and the viewer itself, with
// the viewer's settings (surround colours, display filter) and the editing tools
// that work on it (the tool bar's slot buttons, the interactive crop, before/after).
#include <QFrame>
#include <cstdint>
#include <memory>

#include "core/base/Color.h"

class QAction;
class QKeyEvent;
class QLineEdit;
class QToolButton;

namespace tavelo {

class TAdjustmentColumn;
class TBeforeAfter;
class TCropTool;
class TCropViewer;
class TCurrentPhoto;
class TEditHistory;
class TImageEnView;
class TSettingsKey;
class TToolbarSlots;

// A 0x00BBGGRR colour value as a Qt colour.
QColor ToQColor(TColor c);

class TViewerPane : public QFrame {
    Q_OBJECT
public:
    explicit TViewerPane(QWidget* parent);
    ~TViewerPane() override;

    // The tools that edit the photo through the tool bar: the quarter-turn and
    // auto-enhance buttons with the three turn commands, before/after, the crop
    // tool (on the column's crop panel) and the reset button.
    struct TTurnCommands {
        QAction* none;
        QAction* left;
        QAction* right;
    };
    void AttachEditing(TCurrentPhoto* photo, TAdjustmentColumn* column, TEditHistory* history,
                       const TTurnCommands& turns);

    // --- controls ---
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
    QToolButton* btBeforeAfter = nullptr;
    QToolButton* btClippingWarnings = nullptr;  // shows the window's clipping-warnings command
    QToolButton* btResetAllAdjustments = nullptr;
    TImageEnView* NewImageView = nullptr;

    TToolbarSlots* ToolbarSlots() const { return fToolbarSlots; }
    TCropTool* CropTool() const { return fCropTool; }
    TBeforeAfter* BeforeAfter() const { return fBeforeAfter; }

    // --- handlers ---
    // "Zoom to Fit": a tag of 2 or more zooms to that percentage, else the photo fits.
    void ActionView_10Execute(int tag);
    // "Zoom 100%": one photo pixel per device pixel, about the view's centre.
    void ActionZoom100Execute();
    // Fit and 100 % in turn, at the pointer.
    void ActionZoomToggleExecute();
    // A display filter chosen in the View menu (its tag).
    void ActionZoomFilter_NoneExecute(int filter);
    void EdZoomPrepareKeyDown();
    // The zoom box follows the viewer's zoom.
    void NewImageViewZoomIn();
    // Enter and Escape while a crop is drawn; true when the key was used.
    bool CropKeyPressed(QKeyEvent* e);

    // The viewer's start-up configuration (its tag, surround, filter, hand tool).
    void ConfigureView();
    // Full screen: no tool bar, the full-screen surround.
    void SetFullScreen(bool on);
    int ZoomFilter() const { return fZoomFilter; }
    // Display colour management: the photo is converted to the profile the
    // desktop publishes for the window's screen (sRGB when none); off, the
    // screen is taken as sRGB. Remembered with the viewer's settings.
    void SetScreenColorManagement(bool on);
    bool ScreenColorManagement() const { return fScreenColorManagement; }
    // Reads the profile of the window's screen again (done when the window
    // is shown and when it moves to another screen).
    void RereadScreenProfile();
    void Retranslate();
    void UpdateCommandState(bool anyPhotos);
    void LoadSettings(const TSettingsKey& key);
    void SaveSettings(TSettingsKey& key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    TColor fBackgroundColor_Normal = 0x242220;
    TColor fBackgroundColor_FullScreen = 0x000000;
    uint8_t fZoomFilter = 9;
    bool fScreenColorManagement = true;
    bool fWatchingScreen = false;
    TToolbarSlots* fToolbarSlots = nullptr;
    TCropTool* fCropTool = nullptr;
    std::unique_ptr<TCropViewer> fCropViewer;
    TBeforeAfter* fBeforeAfter = nullptr;
};

}  // namespace tavelo
