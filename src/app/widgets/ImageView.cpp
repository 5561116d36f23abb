#include "app/widgets/ImageView.h"

#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace tavelo {

TImageEnView::TImageEnView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImageEnView::SetImage(const QImage& image) {
    fImage = image;
    fAutoFit = true;
    Fit();
}

void TImageEnView::SetZoom(double percent) {
    if (!(percent > 0)) return;
    percent = std::clamp(percent, 1.0, 6400.0);
    const double old = fZoom;
    fZoom = percent;
    fAutoFit = false;
    update();
    if (fZoom > old) emit ZoomIn(fZoom);
    else if (fZoom < old) emit ZoomOut(fZoom);
}

void TImageEnView::Fit() {
    double z = 100.0;
    if (HasImage() && width() > 0 && height() > 0) {
        const double zx = 100.0 * width() / fImage.width();
        const double zy = 100.0 * height() / fImage.height();
        z = std::min({100.0, zx, zy});
    }
    SetZoom(z);
    fAutoFit = true;
}

void TImageEnView::SetBackground(const QColor& c) {
    fBackground = c;
    update();
}

void TImageEnView::SetDisplayFilter(int filter) {
    fDisplayFilter = filter;
    update();
}

void TImageEnView::resizeEvent(QResizeEvent*) {
    if (fAutoFit && HasImage()) Fit();
}

void TImageEnView::wheelEvent(QWheelEvent* e) {
    // Inverted direction: wheel towards the user zooms in.
    const double step = e->angleDelta().y() < 0 ? 1.25 : 0.8;
    SetZoom(fZoom * step);
    e->accept();
}

void TImageEnView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), fBackground);
    if (!HasImage()) return;
    const QSizeF size(fImage.width() * fZoom / 100.0, fImage.height() * fZoom / 100.0);
    const QRectF target((width() - size.width()) / 2.0, (height() - size.height()) / 2.0, size.width(),
                        size.height());
    if (fImage.hasAlphaChannel()) {
        // Chessboard behind transparent areas.
        const int cell = 8;
        p.save();
        p.setClipRect(target);
        for (int y = int(target.top()); y < target.bottom(); y += cell)
            for (int x = int(target.left()); x < target.right(); x += cell)
                p.fillRect(x, y, cell, cell, ((x / cell + y / cell) & 1) ? QColor(204, 204, 204) : Qt::white);
        p.restore();
    }
    // Filter 7 (nearest) and 0 (none) show pixels as they are; the others smooth.
    const bool smooth = std::abs(fZoom - 100.0) > 1e-9 && fDisplayFilter != 0 && fDisplayFilter != 7 &&
                        fDisplayFilter != 14;
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.drawImage(target, fImage);
}

}  // namespace tavelo
