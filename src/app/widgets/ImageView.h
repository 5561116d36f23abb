#pragma once
#include <QColor>
#include <QImage>
#include <QWidget>
#include <cstdint>

namespace tavelo {

// The photo viewer: shows one image on a surround colour, zoomed in percent,
// with the display filter used at zooms other than 100 %.
class TImageEnView : public QWidget {
    Q_OBJECT
public:
    explicit TImageEnView(QWidget* parent = nullptr);

    void SetImage(const QImage& image);
    const QImage& Image() const { return fImage; }
    bool HasImage() const { return !fImage.isNull(); }

    double Zoom() const { return fZoom; }
    void SetZoom(double percent);
    // Shrinks a large image to the view; a small one stays at 100 %.
    void Fit();

    QColor Background() const { return fBackground; }
    void SetBackground(const QColor& c);
    int DisplayFilter() const { return fDisplayFilter; }
    void SetDisplayFilter(int filter);
    bool DelayZoomFilter = true;  // filter after zooming has finished
    uint32_t Tag = 0;

signals:
    void ZoomIn(double zoom);
    void ZoomOut(double zoom);

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QImage fImage;
    double fZoom = 100.0;
    bool fAutoFit = true;
    QColor fBackground{32, 34, 36};
    int fDisplayFilter = 9;
};

}  // namespace tavelo
