#pragma once
// Turning the viewer's bitmap into the pixels of one screenful: only the
// visible part is scaled, at the screen's device resolution, and colour
// managed after scaling, so the cost follows the window size, not the photo's.
#include <QImage>
#include <QPointF>
#include <QSize>

namespace tavelo {

class TIEBitmap;
class TDisplayTransform;

struct TDisplayRequest {
    // Device pixels per bitmap pixel.
    double scale = 1.0;
    // Bitmap coordinate of the top-left corner of the first device pixel.
    QPointF origin;
    // Size of the result in device pixels.
    QSize size;
    // Resampling filter (TResampleFilter value) once zooming has settled.
    int filter = 9;
    // Nearest-pixel sampling, used while the user is still zooming or panning.
    bool fast = false;
    // Clipping warnings: device pixels whose bitmap pixel (the nearest one)
    // has a channel at 255 are painted red, else those with a channel at 0 blue.
    bool clipping = false;
};

// Whether the request samples the nearest bitmap pixel of every device pixel
// (one device pixel per bitmap pixel, a point filter, or fast): then any part
// of the image renders exactly as the same part of the whole.
bool SamplesNearest(const TDisplayRequest& request);

// The visible part as an RGB32 image (premultiplied ARGB32 when the bitmap has
// alpha), converted through icc when it is given and valid.
QImage RenderDisplayImage(const TIEBitmap& src, const TDisplayRequest& request, const TDisplayTransform* icc);

// The whole bitmap as a QImage (for printing and tests).
QImage BitmapToQImage(const TIEBitmap& src);

}  // namespace tavelo
