/*
 * Builds the centre pane, with the tool bar above the image view, and keeps the zoom box, mouse
 * tools, surround colours, display filter and screen profile in step with the view. The
 * constructor makes only the widgets. AttachEditing must run later to create the tool-bar slot
 * editor, the before/after tool and the crop tool for a photo and an adjustment column. Every zoom
 * command and the zoom box end by calling NewImageViewZoomIn, so the box shows the zoom the view
 * actually applied. Settings are read with range limits and written back as plain integers.
 */
#include "app/edit/ViewerPane.h"

#include <QAction>
#include <QButtonGroup>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "app/edit/AdjustmentColumn.h"
#include "app/edit/BeforeAfter.h"
#include "app/edit/CropTool.h"
#include "app/edit/CurrentPhoto.h"
#include "app/edit/Panels.h"
#include "app/edit/ToolbarSlots.h"
#include "app/edit/ViewCropViewer.h"
#include "app/i18n/Translate.h"
#include "app/platform/SettingsStore.h"
#include "app/view/ScreenProfile.h"
#include "app/widgets/Icons.h"
#include "app/widgets/ImageView.h"
#include "core/effects/ChainRenderContext.h"
#include "core/effects/EffectsList.h"
#include "core/i18n/LibraryMessages.h"

namespace tavelo {

// Red is the low byte. For example, 0x242220 gives red 0x20, green 0x22 and blue 0x24.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TViewerPane::TViewerPane(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PanelCenter"));
    auto* center = new QVBoxLayout(this);
    center->setContentsMargins(0, 0, 0, 0);
    center->setSpacing(0);
    PanelTop = new QFrame(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    PanelTop->setFixedHeight(38);
    auto* top = new QHBoxLayout(PanelTop);
    top->setContentsMargins(8, 3, 8, 3);
    top->setSpacing(3);
    EdZoomPrepare = new QLineEdit(QStringLiteral("100%"), PanelTop);
    EdZoomPrepare->setObjectName(QStringLiteral("EdZoomPrepare"));
    EdZoomPrepare->setFixedWidth(64);
    EdZoomPrepare->setAlignment(Qt::AlignCenter);
    // The pane filters the box's key presses so that Enter applies the typed zoom (see
    // eventFilter).
    EdZoomPrepare->installEventFilter(this);
    top->addWidget(EdZoomPrepare);
    top->addSpacing(8);
    SpeedButton3_ = NewToolButton(PanelTop, "SpeedButton3_", TIconKind::Zoom, true);
    SpeedButton4_ = NewToolButton(PanelTop, "SpeedButton4_", TIconKind::Hand, true);
    btCrop = NewToolButton(PanelTop, "btCrop", TIconKind::Crop, true);
    // Zoom, hand and crop form one exclusive button group. The hand tool starts down to match the
    // view's scroll mode set in ConfigureView.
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
    btClippingWarnings = NewToolButton(PanelTop, "btClippingWarnings", TIconKind::Clipping, true);
    top->addWidget(btClippingWarnings);
    top->addStretch(1);
    btResetAllAdjustments = NewToolButton(PanelTop, "btResetAllAdjustments", TIconKind::ResetAll);
    top->addWidget(btResetAllAdjustments);
    center->addWidget(PanelTop);
    NewImageView = new TImageEnView(this);
    NewImageView->setObjectName(QStringLiteral("NewImageView"));
    center->addWidget(NewImageView, 1);
    connect(NewImageView, &TImageEnView::zoomIn, this, [this] { NewImageViewZoomIn(); });
    // Both zoom directions only refresh the zoom box.
    connect(NewImageView, &TImageEnView::zoomOut, this, [this] { NewImageViewZoomIn(); });
    // The box speaks of the photo's own pixels, so another picture at the same
    // zoom of the view may read differently.
    connect(NewImageView, &TImageEnView::imageChanged, this, [this] { NewImageViewZoomIn(); });
    // Only the button being turned on acts; the button the group turns off does nothing here.
    connect(SpeedButton3_, &QToolButton::toggled, this, [this](bool on) {
        if (on) NewImageView->SetMouseInteract(TImageEnView::miZoom);
    });
    connect(SpeedButton4_, &QToolButton::toggled, this, [this](bool on) {
        if (on) NewImageView->SetMouseInteract(TImageEnView::miScroll);
    });
}

TViewerPane::~TViewerPane() = default;

void TViewerPane::AttachEditing(TCurrentPhoto* photo, TAdjustmentColumn* column, TEditHistory* history,
                                const TTurnCommands& turns) {
    // The history is set before the host, so SetHost also passes the host on to the history.
    fToolbarSlots = new TToolbarSlots({btTurnLeft, btTurnRight, btAutoEnhance1, btAutoEnhance2, btAutoEnhance3,
                                       turns.none, turns.left, turns.right},
                                      this);
    fToolbarSlots->SetHistory(history);
    fToolbarSlots->SetHost(photo);
    // After a turn moves the crop margins, the crop panel reloads them only when the chain holds
    // every slot, so slotCrop is known to exist.
    fToolbarSlots->CropMoved = [photo, column] {
        if (TIEImageEffectsList* chain = photo->Chain(); chain && chain->Count() == kEffectSlotCount)
            column->Crop->Load(&chain->Items(slotCrop));
    };
    fBeforeAfter = new TBeforeAfter(btBeforeAfter, NewImageView, window());

    fCropTool = new TCropTool(column->Crop, SpeedButton4_, this);
    fCropViewer = std::make_unique<TViewCropViewer>(NewImageView);
    fCropTool->SetViewer(fCropViewer.get());
    // The crop button and the column's crop request both start the same crop handler.
    connect(btCrop, &QToolButton::clicked, fCropTool, [this] { fCropTool->btCropClick(); });
    connect(column, &TAdjustmentColumn::cropRequested, fCropTool, [this] { fCropTool->btCropClick(); });
    connect(photo, &TCurrentPhoto::photoLoaded, fCropTool, [this] { fCropTool->PhotoChanged(); });
    connect(btResetAllAdjustments, &QToolButton::clicked, photo, [photo] { photo->btResetAllAdjustmentsClick(); });
}

// Keys reach the crop tool only after AttachEditing has created it; before that they are reported
// as unused.
bool TViewerPane::CropKeyPressed(QKeyEvent* e) {
    if (!fCropTool) return false;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return fCropTool->EnterPressed();
    if (e->key() == Qt::Key_Escape) return fCropTool->EscapePressed();
    return false;
}

void TViewerPane::ConfigureView() {
    NewImageView->SetEnableAdjustOrientation(true);
    NewImageView->Tag = kMainViewerTag;
    // Surround, chessboard (drawn behind any alpha), delayed display filter,
    // hand tool, shrink-to-fit without enlarging, scroll bars always shown.
    NewImageView->SetBackground(ToQColor(fBackgroundColor_Normal));
    NewImageView->SetDisplayFilter(fZoomFilter);
    // DelayZoomFilter is set again with each filter change, here and in
    // ActionZoomFilter_NoneExecute.
    NewImageView->DelayZoomFilter = true;
    NewImageView->SetMouseInteract(TImageEnView::miScroll);
}

void TViewerPane::SetFullScreen(bool on) {
    // Full screen hides the tool bar and changes only the surround colour; zoom and filter stay as
    // they are.
    PanelTop->setVisible(!on);
    NewImageView->SetBackground(ToQColor(on ? fBackgroundColor_FullScreen : fBackgroundColor_Normal));
}

bool TViewerPane::eventFilter(QObject* watched, QEvent* e) {
    if (watched == EdZoomPrepare && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            EdZoomPrepareKeyDown();
            // Returning true keeps Enter from reaching the box itself.
            return true;
        }
    }
    return QFrame::eventFilter(watched, e);
}

void TViewerPane::ActionView_10Execute(int tag) {
    // For example, a tag of 200 zooms to 200 %, while tags 0 and 1 fit the photo.
    if (tag >= 2) NewImageView->SetPhotoZoom(tag);
    else NewImageView->Fit();
    NewImageViewZoomIn();
}

void TViewerPane::ActionZoomFilter_NoneExecute(int filter) {
    fZoomFilter = static_cast<uint8_t>(filter);
    NewImageView->SetDisplayFilter(fZoomFilter);
    NewImageView->DelayZoomFilter = true;
}

void TViewerPane::EdZoomPrepareKeyDown() {
    QString text = EdZoomPrepare->text().trimmed();
    // Both "150" and "150%" are accepted. Empty text, a lone "%", non-numbers, fractions, and
    // values of zero or less leave the zoom unchanged, and the box keeps the typed text.
    if (text.isEmpty() || text == QStringLiteral("%")) return;
    if (text.endsWith('%')) text.chop(1);
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value <= 0) return;
    NewImageView->SetPhotoZoom(double(value));
    // The viewer keeps its zoom within its own limits: show what it applied.
    NewImageViewZoomIn();
    NewImageView->setFocus();
}

void TViewerPane::NewImageViewZoomIn() {
    // The zoom is rounded to a whole percent, so 33.3 shows as 33%.
    EdZoomPrepare->setText(QString::number(qRound(NewImageView->PhotoZoom())) + '%');
}

void TViewerPane::ActionZoom100Execute() {
    NewImageView->SetPhotoZoom(100.0);
    NewImageViewZoomIn();
}

void TViewerPane::ActionZoomToggleExecute() {
    // At the pointer when it is over the viewer, else about the centre.
    const QPoint at = NewImageView->viewport()->mapFromGlobal(QCursor::pos());
    const QRect area = NewImageView->viewport()->rect();
    NewImageView->ToggleFitAt(area.contains(at) ? QPointF(at) : QPointF(area.center()));
    NewImageViewZoomIn();
}

void TViewerPane::Retranslate() {
    btTurnLeft->setToolTip(TranslateText("Rotate Left"));
    btTurnRight->setToolTip(TranslateText("Rotate Right"));
    btCrop->setToolTip(TranslateText("Crop") + "...");
    SpeedButton3_->setToolTip(TranslateText("Zoom"));
    SpeedButton4_->setToolTip(TranslateText("Scroll"));
    // Each auto-enhance tooltip pairs the common caption with the caption of its own method.
    btAutoEnhance1->setToolTip(LibraryCaption(241) + " (" + LibraryCaption(243) + ")");
    btAutoEnhance2->setToolTip(LibraryCaption(241) + " (" + LibraryCaption(244) + ")");
    btAutoEnhance3->setToolTip(LibraryCaption(241) + " (" + LibraryCaption(219) + ")");
    btResetAllAdjustments->setToolTip(TranslateText("Reset All Adjustments"));
    if (fBeforeAfter) fBeforeAfter->Retranslate();
}

void TViewerPane::UpdateCommandState(bool anyPhotos) {
    // Only the turn buttons and the mouse tools follow whether photos exist; the other tool-bar
    // buttons are not touched here.
    for (QWidget* w : {btTurnLeft, btTurnRight, btCrop, SpeedButton3_, SpeedButton4_}) w->setEnabled(anyPhotos);
}

void TViewerPane::SetScreenColorManagement(bool on) {
    // An unchanged setting skips rereading the profile.
    if (on == fScreenColorManagement) return;
    fScreenColorManagement = on;
    RereadScreenProfile();
}

void TViewerPane::RereadScreenProfile() {
    QWidget* top = window();
    // When the setting is off, an empty profile string is passed.
    NewImageView->SetScreenProfile(fScreenColorManagement ? ReadScreenProfile(top ? top->screen() : nullptr)
                                                          : std::string());
}

void TViewerPane::showEvent(QShowEvent* e) {
    QFrame::showEvent(e);
    // The screen-change connection is made once, on the first show that has a native window,
    // because windowHandle can be null before that. The profile is reread on every show.
    if (!fWatchingScreen) {
        if (QWindow* w = window()->windowHandle()) {
            fWatchingScreen = true;
            connect(w, &QWindow::screenChanged, this, [this] { RereadScreenProfile(); });
        }
    }
    RereadScreenProfile();
}

void TViewerPane::LoadSettings(const TSettingsKey& key) {
    // Each setting is applied only when ReadIntegerIn returns a value within its bounds:
    // 0..0xFFFFFF for the colours, 0..18 for the filter and 0..1 for the profile switch. Otherwise
    // the current value stays.
    if (auto c = ReadIntegerIn(key, QStringLiteral("background_normal"), 0, 0xFFFFFF))
        fBackgroundColor_Normal = static_cast<TColor>(*c);
    if (auto c = ReadIntegerIn(key, QStringLiteral("background_fullscreen"), 0, 0xFFFFFF))
        fBackgroundColor_FullScreen = static_cast<TColor>(*c);
    if (auto f = ReadIntegerIn(key, QStringLiteral("zoomfilter"), 0, 18)) fZoomFilter = static_cast<uint8_t>(*f);
    // Going through SetScreenColorManagement rereads the profile only when the stored switch
    // differs from the current one.
    if (auto v = ReadIntegerIn(key, QStringLiteral("screencolorprofile"), 0, 1)) SetScreenColorManagement(*v == 1);
}

void TViewerPane::SaveSettings(TSettingsKey& key) const {
    // Colours are written as plain integers, in the same 0x00BBGGRR form that LoadSettings reads.
    key.WriteInteger(QStringLiteral("background_normal"), static_cast<int32_t>(fBackgroundColor_Normal));
    key.WriteInteger(QStringLiteral("background_fullscreen"), static_cast<int32_t>(fBackgroundColor_FullScreen));
    key.WriteInteger(QStringLiteral("zoomfilter"), fZoomFilter);
    key.WriteInteger(QStringLiteral("screencolorprofile"), fScreenColorManagement ? 1 : 0);
}

}  // namespace tavelo
