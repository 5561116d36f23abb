#include "core/processing/Geometry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/base/EIEException.h"
#include "core/base/ParallelFor.h"
#include "core/processing/GeometryInternal.h"

// The operations live in parts: quarter turns and flips (GeometryTurn.cpp),
// the three-shear rotation (GeometryShear.cpp), the interpolating rotation
// and rotate-and-crop (GeometryRotate.cpp), the radial stretch
// (GeometryRadial.cpp). Here: the helpers they share and the canvas changes.

namespace tavelo {

namespace detail {
std::atomic<bool> gVectorKernels{true};
void UseVectorKernels(bool on) { gVectorKernels = on; }

#if TAVELO_GEOMETRY_AVX2
bool UseAVX2() {
    static const bool kHasAVX2 = __builtin_cpu_supports("avx2");
    return kHasAVX2 && gVectorKernels;
}
#endif

void Prepare(TIEBitmap& out, int64_t w, int64_t h, bool withAlpha) {
    AcquireBitmap(out, w, h);
    if (withAlpha) out.EnsureAlpha(0);
}

void Replace(TIEBitmap& bmp, TIEBitmap& out) {
    bmp.SwapPixels(out);
    RecycleBitmap(out);
}
}  // namespace detail

using detail::CheckCanvasSize;
using detail::Replace;

namespace {

void CopyBlock(const TIEBitmap& src, TIEBitmap& dst, int64_t offX, int64_t offY) {
    // Places src at (offX, offY) in dst, clipped to both.
    const int64_t x0 = std::max<int64_t>(0, offX), x1 = std::min<int64_t>(dst.Width(), offX + src.Width());
    const int64_t y0 = std::max<int64_t>(0, offY), y1 = std::min<int64_t>(dst.Height(), offY + src.Height());
    if (x1 <= x0 || y1 <= y0) return;
    const bool alpha = src.HasAlpha() && dst.HasAlpha();
    ParallelFor(y0, y1, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            std::memcpy(dst.Row(int32_t(y)) + x0, src.Row(int32_t(y - offY)) + (x0 - offX), size_t(x1 - x0) * 3);
            if (alpha)
                std::memcpy(dst.AlphaRow(int32_t(y)) + x0, src.AlphaRow(int32_t(y - offY)) + (x0 - offX),
                            size_t(x1 - x0));
        }
    });
}

// New canvas of w x h filled with colour/alpha, the old image placed at (offX, offY).
void Recanvas(TIEBitmap& bmp, int64_t w, int64_t h, int64_t offX, int64_t offY, TRGB color, uint8_t fillAlpha) {
    CheckCanvasSize(w, h);
    if (offX <= 0 && offY <= 0 && offX + bmp.Width() >= w && offY + bmp.Height() >= h) {
        // A window inside the image: move the rows down to the start of the same store.
        const int64_t W = bmp.Width();
        std::vector<uint8_t> alpha;
        if (bmp.HasAlpha()) {
            alpha.resize(size_t(w * h));
            for (int64_t y = 0; y < h; ++y)
                std::memcpy(&alpha[size_t(y * w)], bmp.AlphaRow(int32_t(y - offY)) - offX, size_t(w));
        }
        uint8_t* p = bmp.Bits();
        for (int64_t y = 0; y < h; ++y)
            std::memmove(p + size_t(y * w * 3), p + size_t(((y - offY) * W - offX) * 3), size_t(w * 3));
        bmp.Allocate(int32_t(w), int32_t(h));  // shrinking keeps the moved prefix
        if (!alpha.empty())
            for (int64_t y = 0; y < h; ++y) std::memcpy(bmp.AlphaRow(int32_t(y)), &alpha[size_t(y * w)], size_t(w));
        return;
    }
    TIEBitmap out;
    detail::AcquireBitmap(out, w, h);
    out.Fill(color);
    if (bmp.HasAlpha()) out.EnsureAlpha(fillAlpha);
    CopyBlock(bmp, out, offX, offY);
    Replace(bmp, out);
}

}  // namespace

void Crop(TIEBitmap& bmp, int64_t x1, int64_t y1, int64_t x2, int64_t y2, TRGB fill) {
    const int64_t W = bmp.Width(), H = bmp.Height();
    if (x2 < x1 || y2 < y1) return;
    if (x1 == 0 && y1 == 0 && x2 == W - 1 && y2 == H - 1) return;
    Recanvas(bmp, x2 - x1 + 1, y2 - y1 + 1, -x1, -y1, fill, 0);
}

void ImageResize(TIEBitmap& bmp, int64_t newWidth, int64_t newHeight, TIEHAlign hAlign, TIEVAlign vAlign,
                 uint8_t fillAlpha, TRGB color) {
    const int64_t W = bmp.Width(), H = bmp.Height();
    if (newWidth <= 0 || newHeight <= 0) return;
    if (newWidth == W && newHeight == H) return;
    // The odd pixel of a centred change goes to the right / bottom.
    const int64_t offX = hAlign == iehLeft ? 0 : hAlign == iehCenter ? (newWidth - W) / 2 : newWidth - W;
    const int64_t offY = vAlign == ievTop ? 0 : vAlign == ievCenter ? (newHeight - H) / 2 : newHeight - H;
    Recanvas(bmp, newWidth, newHeight, offX, offY, color, fillAlpha);
}

void EnlargeBorders(TIEBitmap& bmp, int64_t left, int64_t top, int64_t right, int64_t bottom, uint8_t fillAlpha,
                    TRGB color, TRGB background) {
    left = std::max<int64_t>(0, left);
    top = std::max<int64_t>(0, top);
    right = std::max<int64_t>(0, right);
    bottom = std::max<int64_t>(0, bottom);
    if (left == 0 && top == 0 && right == 0 && bottom == 0) return;
    // Margins beyond any possible bitmap side are refused before adding them up.
    if (left > TIEBitmap::kMaxSide || top > TIEBitmap::kMaxSide || right > TIEBitmap::kMaxSide ||
        bottom > TIEBitmap::kMaxSide)
        throw EIEException("Invalid size");
    const int64_t W = bmp.Width(), H = bmp.Height();
    const int64_t nw = W + left + right, nh = H + top + bottom;
    if (W < 2 || H < 2) {
        ImageResize(bmp, nw, nh, iehLeft, ievTop, fillAlpha, background);
        return;
    }
    Recanvas(bmp, nw, nh, left, top, color, fillAlpha);
}

}  // namespace tavelo
