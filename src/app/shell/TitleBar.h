#pragma once
#include <QAbstractButton>
#include <QMenuBar>
#include <QWidget>
#include <functional>

class QLabel;

namespace tavelo {

// Colours of the custom title bar (0x00BBGGRR values 0x242220, 0x6B6B6B, 0x4D4844).
inline const QColor kTitleBarColor{0x20, 0x22, 0x24};
inline const QColor kCaptionHoverColor{0x6B, 0x6B, 0x6B};
inline const QColor kCaptionPressedColor{0x44, 0x48, 0x4D};

// A caption button (minimise, maximise or restore, close) with a white glyph.
class TCaptionButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Kind { Minimize, Maximize, Close };
    TCaptionButton(Kind kind, QWidget* parent);
    QSize sizeHint() const override { return {46, 38}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    Kind fKind;
};

// Dragging by the title bar. The window system's move takes the mouse, which would
// swallow the second press of a double-click, so the move starts only once the
// pointer has travelled a few pixels with the button held down.
class TDragToMove {
public:
    void Press(const QMouseEvent* e);
    // True when this move started the window system's move.
    bool Move(QWidget* window, const QMouseEvent* e);
    void Release() { fArmed = false; }

private:
    bool fArmed = false;
    QPointF fPressedAt;
};

// The menu bar inside the title bar: empty parts of it drag the window, a
// double-click maximises or restores it, and it paints in the title bar's colour.
class TActionMainMenuBar : public QMenuBar {
    Q_OBJECT
public:
    using QMenuBar::QMenuBar;

protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    TDragToMove fDrag;
};

// The 38 px title bar: logo, menu bar, centred caption and caption buttons.
class TTitleBar : public QWidget {
    Q_OBJECT
public:
    explicit TTitleBar(QWidget* parent);

    TActionMainMenuBar* MenuBar() const { return fMenuBar; }
    void SetCaption(const QString& caption);
    QString Caption() const { return fCaption; }
    // Swaps the maximise glyph for the restore glyph and back.
    void UpdateButtons();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    TDragToMove fDrag;
    QString fCaption;
    QLabel* fLogo;
    TActionMainMenuBar* fMenuBar;
    TCaptionButton* fMin;
    TCaptionButton* fMax;
    TCaptionButton* fClose;
};

// Maximised -> normal, normal -> maximised, minimised -> unchanged.
void ToggleMaximized(QWidget* window);
// Lets the window system move the window as if its title bar were dragged.
void StartWindowMove(QWidget* window);
// Tests see the moves that would start here instead of the window system.
extern std::function<void(QWidget*)> gStartWindowMoveHook;

}  // namespace tavelo
