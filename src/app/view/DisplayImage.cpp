/*
 * Renders one screenful of the viewer's bitmap. Each device pixel of the request maps back to a
 * bitmap coordinate through origin and scale. Then either the nearest bitmap pixel is copied, or a
 * cropped region around the view is resampled with the chosen filter and the view is cut out of
 * it. The result may then be colour-converted, overlaid with clipping marks taken from the
 * unscaled bitmap, and packed into a QImage. Rows are split over threads with ParallelFor, each
 * band writing only its own output rows.
 */
#include "app/view/DisplayImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/Bitmap.h"
#include "core/base/ParallelFor.h"
#include "core/effects/Types.h"
#include "core/io/ColorProfile.h"
#include "core/io/Thumbnail.h"
#include "core/processing/Resample.h"

namespace tavelo {

namespace {

// Filters that RenderDisplayImage handles with nearest sampling instead of resampling.
bool IsPointFilter(int filter) { return filter == rfNone || filter == rfNearest || filter == rfWICNearestNeighbor; }

// The bitmap column nearest to each device column, and the row nearest to a device row.
std::vector<int32_t> NearestColumns(const TIEBitmap& src, const TDisplayRequest& r) {
    // Computed once per request and shared by all rows. Device column x samples at its centre,
    // origin.x + (x + 0.5) / scale. With origin.x 10 and scale 2, column 3 lands at 11.75 and
    // takes bitmap column 11. Positions outside the bitmap are clamped to its edge.
    std::vector<int32_t> xs(size_t(r.size.width()), 0);
    for (int32_t x = 0; x < r.size.width(); ++x)
        xs[size_t(x)] = std::clamp(int32_t(std::floor(r.origin.x() + (x + 0.5) / r.scale)), 0, src.Width() - 1);
    return xs;
}

int32_t NearestRow(const TIEBitmap& src, const TDisplayRequest& r, int64_t y) {
    // The same centre mapping as the columns, applied to one device row.
    return std::clamp(int32_t(std::floor(r.origin.y() + (double(y) + 0.5) / r.scale)), 0, src.Height() - 1);
}

// Nearest bitmap pixel of every device pixel.
void SampleNearest(const TIEBitmap& src, const TDisplayRequest& r, TIEBitmap& out) {
    const int32_t w = r.size.width(), h = r.size.height();
    const std::vector<int32_t> xs = NearestColumns(src, r);
    const bool alpha = src.HasAlpha();
    ParallelFor(0, h, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const int32_t sy = NearestRow(src, r, y);
            const TRGB* s = src.Row(sy);
            TRGB* d = out.Row(int32_t(y));
            for (int32_t x = 0; x < w; ++x) d[x] = s[xs[size_t(x)]];
            // Alpha is taken from the same source pixel as the colour; out has an alpha plane
            // exactly when src does, as RenderDisplayImage allocates it.
            if (alpha) {
                const uint8_t* sa = src.AlphaRow(sy);
                uint8_t* da = out.AlphaRow(int32_t(y));
                for (int32_t x = 0; x < w; ++x) da[x] = sa[xs[size_t(x)]];
            }
        }
    }, 32);
}

// The visible part with the chosen resampling filter: the bitmap is cut to
// what is visible (plus a margin for the filter's taps) and resampled.
void SampleFiltered(const TIEBitmap& src, const TDisplayRequest& r, TIEBitmap& out) {
    // Three extra source pixels on each side give the filter real neighbours at the edge of the
    // view instead of the crop border.
    const int margin = 3;
    const double visW = r.size.width() / r.scale, visH = r.size.height() / r.scale;
    // Crop bounds in bitmap pixels, clamped to the bitmap. Example: origin.x 100.4, scale 0.25 and
    // 200 device columns see 800 bitmap columns, so x0 = 97, and x1 = 904 when the bitmap is at
    // least that wide.
    const int32_t x0 = std::max(0, int32_t(std::floor(r.origin.x())) - margin);
    const int32_t y0 = std::max(0, int32_t(std::floor(r.origin.y())) - margin);
    const int32_t x1 = std::min(src.Width(), int32_t(std::ceil(r.origin.x() + visW)) + margin);
    const int32_t y1 = std::min(src.Height(), int32_t(std::ceil(r.origin.y() + visH)) + margin);
    // When the view lies wholly outside the bitmap the crop is empty, and nearest sampling fills
    // the output with clamped edge pixels.
    if (x1 <= x0 || y1 <= y0) return SampleNearest(src, r, out);
    TIEBitmap crop;
    crop.Allocate(x1 - x0, y1 - y0);
    if (src.HasAlpha()) crop.EnsureAlpha();
    ParallelFor(y0, y1, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            // Colour rows hold 3 bytes per pixel, so the copy starts x0 * 3 bytes into the source
            // row.
            std::memcpy(crop.Scanline(int32_t(y - y0)), src.Scanline(int32_t(y)) + size_t(x0) * 3, crop.RowBytes());
            if (src.HasAlpha())
                std::memcpy(crop.AlphaRow(int32_t(y - y0)), src.AlphaRow(int32_t(y)) + x0, size_t(crop.Width()));
        }
    });
    // The crop's size at display scale, at least 1 pixel each way: in the example, 807 columns at
    // 0.25 give llround(201.75) = 202.
    const int64_t cw = std::max<int64_t>(1, std::llround(crop.Width() * r.scale));
    const int64_t ch = std::max<int64_t>(1, std::llround(crop.Height() * r.scale));
    if (r.scale < 0.5) {
        // Far reductions average whole pixel boxes down to twice the size first:
        // two-tap filters would alias, wide kernels would cost seconds.
        TIEBitmap reduced;
        // Never larger than the crop itself, so this step only reduces; in the example the 807
        // columns are first reduced to 404.
        ReduceBitmap(crop, int32_t(std::min<int64_t>(crop.Width(), cw * 2)),
                     int32_t(std::min<int64_t>(crop.Height(), ch * 2)), reduced);
        crop.SwapPixels(reduced);
    }
    // From here on, crop is read as the resampled cw by ch bitmap.
    Resample(crop, cw, ch, TResampleFilter(r.filter), false);
    // Device pixel (x, y) lies at bitmap coordinate origin + (x, y) / scale.
    const double sx = double(cw) / (x1 - x0), sy = double(ch) / (y1 - y0);
    // The view's offset inside the resampled crop: the distance from x0 to origin, scaled by the
    // crop's actual ratio. In the example, 3.4 * 202 / 807 rounds to 1.
    const int32_t dx = int32_t(std::lround((r.origin.x() - x0) * sx));
    const int32_t dy = int32_t(std::lround((r.origin.y() - y0) * sy));
    const int32_t w = r.size.width();
    const bool alpha = crop.HasAlpha();
    ParallelFor(0, r.size.height(), [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const int32_t cy = std::clamp(int32_t(y) + dy, 0, crop.Height() - 1);
            const TRGB* s = crop.Row(cy);
            TRGB* d = out.Row(int32_t(y));
            // Clamping absorbs rounding at the crop edge and views that hang over the bitmap
            // border.
            for (int32_t x = 0; x < w; ++x) d[x] = s[std::clamp(x + dx, 0, crop.Width() - 1)];
            if (alpha) {
                const uint8_t* sa = crop.AlphaRow(cy);
                uint8_t* da = out.AlphaRow(int32_t(y));
                for (int32_t x = 0; x < w; ++x) da[x] = sa[std::clamp(x + dx, 0, crop.Width() - 1)];
            }
        }
    }, 32);
}

// The clipping warnings over the display pixels, from the bitmap's own pixels
// (not the resampled ones, which soften a clipped edge into unclipped values).
void MarkClipping(const TIEBitmap& src, const TDisplayRequest& r, TIEBitmap& out) {
    const int32_t w = r.size.width(), h = r.size.height();
    const std::vector<int32_t> xs = NearestColumns(src, r);
    const TRGB red{0, 0, 255}, blue{255, 0, 0};
    ParallelFor(0, h, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            // Uses the same nearest mapping as SampleNearest, so the marks line up with the
            // displayed pixels at any scale and with any filter.
            const int32_t sy = NearestRow(src, r, y);
            const TRGB* s = src.Row(sy);
            TRGB* d = out.Row(int32_t(y));
            for (int32_t x = 0; x < w; ++x) {
                const TRGB c = s[xs[size_t(x)]];
                // 255 is tested first, so a pixel with one channel at 255 and another at 0 is
                // marked red. Pixels without a clipped channel keep their rendered value.
                if ((c.r == 255) | (c.g == 255) | (c.b == 255)) d[x] = red;
                else if ((c.r == 0) | (c.g == 0) | (c.b == 0)) d[x] = blue;
            }
        }
    }, 32);
}

QImage ToQImage(const TIEBitmap& b) {
    const bool alpha = b.HasAlpha();
    // RGB32 needs the top byte set to 0xFF, and premultiplied ARGB needs each channel scaled by
    // its alpha.
    QImage img(b.Width(), b.Height(), alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    ParallelFor(0, b.Height(), [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const TRGB* s = b.Row(int32_t(y));
            auto* d = reinterpret_cast<uint32_t*>(img.scanLine(int(y)));
            if (!alpha) {
                for (int32_t x = 0; x < b.Width(); ++x)
                    d[x] = 0xFF000000u | (uint32_t(s[x].r) << 16) | (uint32_t(s[x].g) << 8) | s[x].b;
            } else {
                const uint8_t* a = b.AlphaRow(int32_t(y));
                for (int32_t x = 0; x < b.Width(); ++x) {
                    const uint32_t av = a[x];
                    // Rounded premultiplication: channel 200 at alpha 128 gives (25600 + 127) /
                    // 255 = 100.
                    auto pm = [av](uint8_t c) { return (uint32_t(c) * av + 127) / 255; };
                    d[x] = (av << 24) | (pm(s[x].r) << 16) | (pm(s[x].g) << 8) | pm(s[x].b);
                }
            }
        }
    }, 32);
    return img;
}

}  // namespace

bool SamplesNearest(const TDisplayRequest& r) {
    // A scale within 1e-9 of 1 counts as one device pixel per bitmap pixel, which needs no filter.
    return r.fast || std::abs(r.scale - 1.0) < 1e-9 || IsPointFilter(r.filter);
}

QImage RenderDisplayImage(const TIEBitmap& src, const TDisplayRequest& r, const TDisplayTransform* icc) {
    // Empty input, an empty size, or a zero, negative or NaN scale give a null image; the negated
    // comparison is what catches NaN.
    if (src.IsEmpty() || r.size.isEmpty() || !(r.scale > 0)) return QImage();
    TIEBitmap out;
    out.Allocate(r.size.width(), r.size.height());
    if (src.HasAlpha()) out.EnsureAlpha();
    if (SamplesNearest(r)) SampleNearest(src, r, out);
    else SampleFiltered(src, r, out);
    // Conversion runs after sampling, so it touches only device pixels, and before the clipping
    // marks, so the marks keep their plain colours.
    if (icc && icc->IsValid()) icc->Apply(out);
    if (r.clipping) MarkClipping(src, r, out);
    return ToQImage(out);
}

QImage BitmapToQImage(const TIEBitmap& src) {
    // A null image for an empty bitmap, as with RenderDisplayImage.
    if (src.IsEmpty()) return QImage();
    return ToQImage(src);
}

}  // namespace tavelo
