// Loading and saving the main window's settings: the window's own values here,
// each pane's through the pane.
#include <QScrollArea>
#include <QSplitter>

#include "app/browse/BrowserPane.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/ViewerPane.h"
#include "app/export/ExportController.h"
#include "app/platform/SettingsStore.h"
#include "app/shell/MainForm.h"
#include "app/shell/WindowPlacement.h"
#include "core/i18n/Translation.h"

namespace tavelo {

namespace {

// Sizes and positions beyond these are not a window anyone had.
constexpr int32_t kMaxCoordinate = 100000;
constexpr QSize kDesignedSize{1295, 800};

}  // namespace

bool TMainForm::LoadSettingsFromRegistry() {
    const bool exists = TSettingsKey::Exists();
    if (!exists) return false;
    TSettingsKey key;
    if (!key.OpenExisting()) return true;

    // Values of the wrong type or out of their sensible range count as absent.
    auto inRange = [&](const char* name, int32_t lo, int32_t hi) {
        return ReadIntegerIn(key, QString::fromLatin1(name), lo, hi);
    };
    auto x = inRange("window_x", -kMaxCoordinate, kMaxCoordinate);
    auto y = inRange("window_y", -kMaxCoordinate, kMaxCoordinate);
    auto w = inRange("window_w", 200, kMaxCoordinate);
    auto h = inRange("window_h", 150, kMaxCoordinate);
    // A geometry that fits no screen is treated as absent, so the window always
    // opens with its title bar, menus and caption buttons reachable.
    setGeometry(FitWindowGeometry({x, y, w, h}, kDesignedSize, AvailableScreenAreas()));
    if (auto m = key.ReadInteger(QStringLiteral("window_m"))) {
        if (*m == 1) setWindowState(windowState() | Qt::WindowMaximized);
        else if (windowState() != Qt::WindowNoState) setWindowState(Qt::WindowNoState);
    }
    fViewer->LoadSettings(key);
    if (auto s = key.ReadString(QStringLiteral("CurrentLanguage"))) CurrentLanguageCode() = s->toStdString();
    fExport->LoadSettings(key);
    if (auto v = key.ReadInteger(QStringLiteral("StayOnTop"))) fStayOnTop = *v == 1;
    if (auto lw = inRange("OpenDialog_LeftWidth", 0, kMaxCoordinate))
        fLeftWidth = std::max(*lw, fBrowser->PanelLeft->minimumWidth());
    // The adjustment column's width is restored too (it is written at every save).
    if (auto rw = inRange("OpenDialog_RightWidth", 0, kMaxCoordinate))
        fRightWidth = std::max(*rw, fAdjustments->panelRight->minimumWidth());
    if (auto gh = inRange("OpenDialog_GridHeight", 0, kMaxCoordinate))
        fGridHeight = std::max(*gh, PanelBot->minimumHeight());
    ApplyPanelSizes();
    fBrowser->FitThumbnailSize();
    fBrowser->LoadSettings(key);
    fAdjustments->LoadSettings(key);
    key.Close();
    return true;
}

void TMainForm::SaveSettingsInRegistry() {
    try {
        TSettingsKey key;
        if (!key.OpenForWrite()) return;
        // A maximised or full-screen window stores the bounds it returns to.
        QRect g = geometry();
        if (fNoBorder) g = prevrect;
        else if (isMaximized() && !normalGeometry().isEmpty()) g = normalGeometry();
        // Never store what would not fit at the next start.
        const QList<QRect> areas = AvailableScreenAreas();
        if (!FitsSomeArea(g, areas)) g = FitWindowGeometry({g.x(), g.y(), g.width(), g.height()}, kDesignedSize, areas);
        key.WriteInteger(QStringLiteral("window_x"), g.x());
        key.WriteInteger(QStringLiteral("window_y"), g.y());
        key.WriteInteger(QStringLiteral("window_w"), g.width());
        key.WriteInteger(QStringLiteral("window_h"), g.height());
        const bool maximized = fNoBorder ? bool(prevws & Qt::WindowMaximized) : isMaximized();
        key.WriteInteger(QStringLiteral("window_m"), maximized ? 1 : 0);
        fViewer->SaveSettings(key);
        key.WriteString(QStringLiteral("CurrentLanguage"), QString::fromStdString(CurrentLanguageCode()));
        fExport->SaveSettings(key);
        key.WriteInteger(QStringLiteral("StayOnTop"), fStayOnTop ? 1 : 0);
        // Before the first show and in full screen the panels have no extent of their own.
        const bool laidOut = fShownOnce && !fNoBorder;
        key.WriteInteger(QStringLiteral("OpenDialog_LeftWidth"), laidOut ? fBrowser->PanelLeft->width() : fLeftWidth);
        key.WriteInteger(QStringLiteral("OpenDialog_RightWidth"),
                         laidOut ? fAdjustments->panelRight->width() : fRightWidth);
        key.WriteInteger(QStringLiteral("OpenDialog_GridHeight"), laidOut ? PanelBot->height() : fGridHeight);
        fBrowser->SaveSettings(key);
        fAdjustments->SaveSettings(key);
        key.Close();
    } catch (...) {
        // Settings that cannot be written are not worth stopping for.
    }
}

}  // namespace tavelo
