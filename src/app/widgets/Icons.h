#pragma once
#include <QIcon>
#include <QPixmap>

class QToolButton;
class QWidget;

class QPainter;
class QRectF;

namespace tavelo {

enum class TIconKind {
    Logo, Zoom, Hand, Crop, TurnLeft, TurnRight, AutoGeneral, AutoTone, AutoWhite, ResetAll,
    Previous, Next, Mark, MarkAll, Cancel, Minimize, Maximize, Restore, Close, Update, BeforeAfter,
    Clipping,
};

// The program's small line icons, drawn at run time so they stay sharp at any scale.
QIcon MakeIcon(TIconKind kind, const QColor& color = QColor(230, 230, 230));
QPixmap MakePixmap(TIconKind kind, int size, const QColor& color = QColor(230, 230, 230));

// The picture of a file that cannot be shown (a sheet with a red cross),
// filling r; the strip and the viewer draw it alike.
void DrawBrokenFile(QPainter& p, const QRectF& r);

// A flat tool button with one of these icons, taking no keyboard focus.
QToolButton* NewToolButton(QWidget* parent, const char* name, TIconKind icon, bool checkable = false);

}  // namespace tavelo
