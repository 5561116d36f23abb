/*
 * Draws a 38 px title bar for a window without a system frame and lets it be dragged, maximised,
 * restored, minimised and closed. Presses on the bar itself, or on empty parts of its menu bar,
 * arm a TDragToMove; a later move with the left button held hands the window to StartWindowMove,
 * and a double-click toggles maximised instead. The caption buttons read the window's state on
 * each paint, so the maximise glyph changes only when UpdateButtons or another repaint reaches it.
 */
#include "app/shell/TitleBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

#include "app/widgets/Icons.h"

namespace tavelo {

void ToggleMaximized(QWidget* w) {
    if (w->isMinimized()) return;
    if (w->isMaximized()) w->showNormal();
    else w->showMaximized();
}

// Empty unless set; while set, every move request goes to it and the window system is never asked.
std::function<void(QWidget*)> gStartWindowMoveHook;

void StartWindowMove(QWidget* w) {
    if (gStartWindowMoveHook) return gStartWindowMoveHook(w);
    if (QWindow* handle = w->windowHandle()) handle->startSystemMove();
}

void TDragToMove::Press(const QMouseEvent* e) {
    // A press of any other button disarms, so only a left press can start a move.
    fArmed = e->button() == Qt::LeftButton;
    fPressedAt = e->globalPosition();
}

bool TDragToMove::Move(QWidget* window, const QMouseEvent* e) {
    static constexpr qreal kDragDistance = 4;
    // Once the left button is no longer held, the drag stays disarmed until the next press.
    if (!fArmed || !(e->buttons() & Qt::LeftButton)) {
        fArmed = false;
        return false;
    }
    // Manhattan distance from the press: from (100,10) to (102,11) is 3, below 4, so nothing
    // happens; to (103,11) is 4 and the move starts. Disarming first lets one press start at most
    // one move.
    if ((e->globalPosition() - fPressedAt).manhattanLength() < kDragDistance) return false;
    fArmed = false;
    StartWindowMove(window);
    return true;
}

TCaptionButton::TCaptionButton(Kind kind, QWidget* parent) : QAbstractButton(parent), fKind(kind) {
    // No focus, so clicking a caption button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(46, 38);
}

void TCaptionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor bg = kTitleBarColor;
    if (isDown()) bg = kCaptionPressedColor;
    else if (underMouse()) bg = kCaptionHoverColor;
    p.fillRect(rect(), bg);
    TIconKind icon = TIconKind::Close;
    if (fKind == Minimize) icon = TIconKind::Minimize;
    else if (fKind == Maximize) icon = window()->isMaximized() ? TIconKind::Restore : TIconKind::Maximize;
    const int s = 16;
    // Centred: a 46 x 38 button and a 16 px glyph put the glyph at (15, 11).
    p.drawPixmap((width() - s) / 2, (height() - s) / 2, MakePixmap(icon, s, Qt::white));
}

void TActionMainMenuBar::mousePressEvent(QMouseEvent* e) {
    // Only presses on empty parts become drags; presses on an item go to QMenuBar so its menus
    // still open.
    if (e->button() == Qt::LeftButton && !actionAt(e->position().toPoint())) {
        fDrag.Press(e);
        e->accept();
        return;
    }
    QMenuBar::mousePressEvent(e);
}

void TActionMainMenuBar::mouseMoveEvent(QMouseEvent* e) {
    // Once the window system's move has started, QMenuBar does not see this move.
    if (fDrag.Move(window(), e)) return;
    QMenuBar::mouseMoveEvent(e);
}

void TActionMainMenuBar::mouseReleaseEvent(QMouseEvent* e) {
    fDrag.Release();
    QMenuBar::mouseReleaseEvent(e);
}

void TActionMainMenuBar::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && !actionAt(e->position().toPoint())) {
        fDrag.Release();
        ToggleMaximized(window());
        e->accept();
        return;
    }
    QMenuBar::mouseDoubleClickEvent(e);
}

void TActionMainMenuBar::resizeEvent(QResizeEvent* e) {
    QMenuBar::resizeEvent(e);
    // While the window is built the bar is narrow for a moment, and Qt's overflow menu
    // keeps the items that did not fit then; a menu opened from code later pulls that
    // stale overflow menu up with it. Once everything fits, empty it.
    if (auto* more = findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button")); more && more->isHidden())
        if (QMenu* overflow = more->menu()) overflow->clear();
}

void TActionMainMenuBar::paintEvent(QPaintEvent* e) {
    {
        QPainter p(this);
        p.fillRect(rect(), kTitleBarColor);
    }
    QMenuBar::paintEvent(e);
}

TTitleBar::TTitleBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TitleBarPanel1"));
    setFixedHeight(38);
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 0, 0);
    layout->setSpacing(6);
    fLogo = new QLabel(this);
    fLogo->setObjectName(QStringLiteral("ImageLogo"));
    fLogo->setPixmap(MakePixmap(TIconKind::Logo, 20));
    layout->addWidget(fLogo);
    fMenuBar = new TActionMainMenuBar(this);
    fMenuBar->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    // Keeps the menu inside the title bar instead of a platform's global menu bar.
    fMenuBar->setNativeMenuBar(false);
    fMenuBar->setAutoFillBackground(true);
    layout->addWidget(fMenuBar, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    fMin = new TCaptionButton(TCaptionButton::Minimize, this);
    fMin->setObjectName(QStringLiteral("btMinimize"));
    fMax = new TCaptionButton(TCaptionButton::Maximize, this);
    fMax->setObjectName(QStringLiteral("btMaximize"));
    fClose = new TCaptionButton(TCaptionButton::Close, this);
    fClose->setObjectName(QStringLiteral("btClose"));
    layout->addWidget(fMin);
    layout->addWidget(fMax);
    layout->addWidget(fClose);
    connect(fMin, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(fMax, &QAbstractButton::clicked, this, [this] { ToggleMaximized(window()); });
    connect(fClose, &QAbstractButton::clicked, this, [this] { window()->close(); });
}

void TTitleBar::SetCaption(const QString& caption) {
    fCaption = caption;
    update();
}

void TTitleBar::UpdateButtons() { fMax->update(); }

void TTitleBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kTitleBarColor);
    QFont f = fMenuBar->font();
    f.setPointSize(9);
    p.setFont(f);
    p.setPen(Qt::white);
    const QFontMetrics fm(f);
    const int textWidth = fm.horizontalAdvance(fCaption);
    // The tight height of a capital letter centres the caps: for a 38 px bar and a cap height of 9
    // the baseline is (38 + 9) / 2 = 23, the caps spanning 14 to 23.
    const int capHeight = fm.tightBoundingRect(QStringLiteral("P")).height();
    const int x = (width() - textWidth) / 2;
    const int baseline = (height() + capHeight) / 2;
    p.drawText(x, baseline, fCaption);
}

void TTitleBar::mousePressEvent(QMouseEvent* e) { fDrag.Press(e); }

void TTitleBar::mouseMoveEvent(QMouseEvent* e) { fDrag.Move(window(), e); }

void TTitleBar::mouseReleaseEvent(QMouseEvent*) { fDrag.Release(); }

void TTitleBar::mouseDoubleClickEvent(QMouseEvent* e) {
    // Disarms first, so the double-click's second press cannot leave a drag pending.
    fDrag.Release();
    if (e->button() == Qt::LeftButton) ToggleMaximized(window());
}

}  // namespace tavelo
