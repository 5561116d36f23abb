#pragma once
// One picture of an output-parameter page's preview: an image at its own
// device pixels (or fitted when the box is smaller), a line of text while
// there is none, and for PDF the sheet of paper the photo is placed on.
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

namespace tavelo {

class TOutputPicture : public QWidget {
    Q_OBJECT
public:
    explicit TOutputPicture(QWidget* parent = nullptr);

    // An image in device pixels; a null image shows the text instead.
    void SetImage(const QImage& image);
    const QImage& Image() const { return fImage; }
    void SetText(const QString& text);
    const QString& Text() const { return fText; }

    // Shows the image placed on a sheet the way the PDF writer places the
    // photo: paper in points (0 x 0: a page of the photo's own size), the
    // margin in points, photo the size of the photo in pixels.
    void SetPaper(int paperWidth, int paperHeight, int margin, QSize photo);
    // The size in device pixels that a picture filling the box would have.
    QSize DeviceSize() const;

    QSize sizeHint() const override { return {300, 200}; }
    QSize minimumSizeHint() const override { return {180, 110}; }

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage fImage;
    QString fText;
    bool fPaper = false;
    int fPaperWidth = 0, fPaperHeight = 0, fMargin = 0;
    QSize fPhoto;
};

}  // namespace tavelo
