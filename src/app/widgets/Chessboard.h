#pragma once
// The chessboard drawn behind transparent pixels: 8-pixel light cells,
// anchored at an image's top-left corner so it moves with the image.
#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QPointF>
#include <QTransform>

namespace tavelo {

inline QBrush ChessboardBrush(QPointF imageCorner) {
    static const QPixmap cells = [] {
        QPixmap pm(16, 16);
        pm.fill(QColor(255, 255, 255));
        QPainter q(&pm);
        q.fillRect(8, 0, 8, 8, QColor(204, 204, 204));
        q.fillRect(0, 8, 8, 8, QColor(204, 204, 204));
        return pm;
    }();
    QBrush board(cells);
    board.setTransform(QTransform::fromTranslate(imageCorner.x(), imageCorner.y()));
    return board;
}

}  // namespace tavelo
