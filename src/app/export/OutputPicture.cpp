/*
 * Paints one preview picture. It shows placeholder text while there is no image; otherwise it
 * draws either a sheet laid out like the PDF writer's page, or the image itself. The setters only
 * store their state and call update(), and paintEvent reads all of it. resizeEvent emits resized
 * so the owner can ask for pictures that fit DeviceSize.
 */
#include "app/export/OutputPicture.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tavelo {

TOutputPicture::TOutputPicture(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TOutputPicture::SetImage(const QImage& image) {
    fImage = image;
    update();
}

void TOutputPicture::SetText(const QString& text) {
    fText = text;
    update();
}

// Nothing here clears fPaper, so once this is called, every later paint uses the sheet layout
// whenever the photo size is positive.
void TOutputPicture::SetPaper(int paperWidth, int paperHeight, int margin, QSize photo) {
    fPaper = true;
    fPaperWidth = paperWidth;
    fPaperHeight = paperHeight;
    fMargin = margin;
    fPhoto = photo;
    update();
}

// For example, a 300 x 200 widget at a device pixel ratio of 1.5 gives 450 x 300.
QSize TOutputPicture::DeviceSize() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

void TOutputPicture::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit resized();
}

void TOutputPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF box = rect();
    p.fillRect(box, palette().color(QPalette::Base));
    if (fImage.isNull()) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(box.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, fText);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double dpr = devicePixelRatioF();
    if (fPaper && fPhoto.width() > 0 && fPhoto.height() > 0) {
        // The writer's layout: the photo as large as fits within the margins, centred.
        const double pw = fPaperWidth > 0 ? fPaperWidth : fPhoto.width();
        const double ph = fPaperHeight > 0 ? fPaperHeight : fPhoto.height();
        // The margin is clamped below half the shorter side so the printable area stays positive:
        // on 595 x 842 paper a margin of 400 becomes 296.5.
        const double margin = std::clamp<double>(fMargin, 0, std::min(pw, ph) / 2 - 1);
        // The sheet fits the box less 12 pixels, which leaves room for the shadow offset by 3
        // below.
        const double toBox = std::min((box.width() - 12) / pw, (box.height() - 12) / ph);
        const QRectF sheet(box.center().x() - pw * toBox / 2, box.center().y() - ph * toBox / 2, pw * toBox,
                           ph * toBox);
        p.fillRect(sheet.translated(3, 3), QColor(0, 0, 0, 90));
        p.fillRect(sheet, Qt::white);
        const double areaW = pw - 2 * margin, areaH = ph - 2 * margin;
        // The scale can exceed 1, so a small photo is enlarged to fill the printable area.
        const double scale = std::min(areaW / fPhoto.width(), areaH / fPhoto.height());
        const double w = fPhoto.width() * scale, h = fPhoto.height() * scale;
        const QRectF photo(sheet.left() + (margin + (areaW - w) / 2) * toBox,
                           sheet.top() + (margin + (areaH - h) / 2) * toBox, w * toBox, h * toBox);
        p.drawImage(photo, fImage);
        return;
    }
    // At its own device pixels, on whole device pixels, unless the box has become smaller than it.
    QSizeF shown = QSizeF(fImage.size()) / dpr;
    // An image that fits is drawn one to one without smoothing, on a whole device pixel. For
    // example, in a 300-wide box at ratio 2, a 401-pixel image starts at floor(199 / 2) / 2 =
    // 49.5.
    if (shown.width() <= box.width() && shown.height() <= box.height()) {
        QImage image = fImage;
        image.setDevicePixelRatio(dpr);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QPointF(std::floor((box.width() * dpr - fImage.width()) / 2) / dpr,
                            std::floor((box.height() * dpr - fImage.height()) / 2) / dpr),
                    image);
        return;
    }
    // Otherwise the image is scaled down to the box, keeping its aspect ratio, and centred.
    shown.scale(box.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2, shown.width(),
                       shown.height()),
                fImage);
}

}  // namespace tavelo
