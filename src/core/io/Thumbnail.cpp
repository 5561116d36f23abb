/*
 * Loads an image shrunk to fit a box, taking the cheapest route that file type allows and then
 * reducing by area averaging. LoadThumbnail picks the route: JPEG is decoded at a reduced scale,
 * camera RAW from its embedded preview with a half-size development as fallback, HEIF/AVIF from
 * its own thumbnail when that is large enough, and anything else by a full decode. The result is
 * scaled by a factor capped at 1, and ReduceBitmap runs only when the size actually changes. The
 * parameter set filled while loading goes back to the caller when asked for.
 */
#include "core/io/Thumbnail.h"

#include "core/base/Rounding.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/EIEException.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"

namespace tavelo {

// Output column x covers source columns x*sw/w up to (x+1)*sw/w, and rows are split the same way.
// With sw=10 and w=4 the bounds are 0,2,5,7,10, so the spans are 2,3,2,3. When enlarging, a span
// can come out empty; for sw=2 and w=3 the bounds are 0,0,1,2, so the std::max forces one source
// column.
void ReduceBitmap(const TIEBitmap& src, int32_t w, int32_t h, TIEBitmap& out) {
    const int32_t sw = src.Width(), sh = src.Height();
    out.Allocate(w, h);
    if (src.HasAlpha()) out.EnsureAlpha();
    // Column spans computed once; each output pixel averages its whole source box.
    std::vector<int32_t> x0(size_t(w) + 1);
    for (int32_t x = 0; x <= w; ++x) x0[size_t(x)] = int32_t(int64_t(x) * sw / w);
    // Four running sums (blue, green, red, alpha) per output column, gathered over every source
    // row of the current output row and cleared before each one.
    std::vector<uint32_t> acc(size_t(w) * 4);
    for (int32_t y = 0; y < h; ++y) {
        // The output row's band of source rows, at least one row high.
        const int32_t ya = int32_t(int64_t(y) * sh / h), yb = std::max(ya + 1, int32_t(int64_t(y + 1) * sh / h));
        std::fill(acc.begin(), acc.end(), 0);
        for (int32_t sy = ya; sy < yb; ++sy) {
            const uint8_t* row = src.Scanline(sy);
            // Without alpha in the source, the alpha sum stays 0 and is never stored.
            const uint8_t* arow = src.HasAlpha() ? src.AlphaRow(sy) : nullptr;
            for (int32_t x = 0; x < w; ++x) {
                const int32_t xa = x0[size_t(x)], xb = std::max(xa + 1, x0[size_t(x) + 1]);
                uint32_t b = 0, g = 0, r = 0, a = 0;
                for (int32_t sx = xa; sx < xb; ++sx) {
                    b += row[3 * sx];
                    g += row[3 * sx + 1];
                    r += row[3 * sx + 2];
                    if (arow) a += arow[sx];
                }
                uint32_t* d = &acc[size_t(x) * 4];
                d[0] += b;
                d[1] += g;
                d[2] += r;
                d[3] += a;
            }
        }
        uint8_t* o = out.Scanline(y);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t xa = x0[size_t(x)], xb = std::max(xa + 1, x0[size_t(x) + 1]);
            // The box area. Adding n/2 before dividing rounds to the nearest value: a sum of 5
            // over n=2 gives 3.
            const uint32_t n = uint32_t((xb - xa) * (yb - ya));
            const uint32_t* d = &acc[size_t(x) * 4];
            o[3 * x] = uint8_t((d[0] + n / 2) / n);
            o[3 * x + 1] = uint8_t((d[1] + n / 2) / n);
            o[3 * x + 2] = uint8_t((d[2] + n / 2) / n);
            // Written only when the source has alpha, the case in which out received its alpha
            // plane above.
            if (src.HasAlpha()) out.AlphaRow(y)[x] = uint8_t((d[3] + n / 2) / n);
        }
    }
}

void LoadThumbnail(const std::string& fileName, int32_t maxWidth, int32_t maxHeight, TIEBitmap& out,
                   TIOParams* info) {
    // Checked before any decoding starts.
    if (maxWidth <= 0 || maxHeight <= 0) throw EIEException("The thumbnail size must be positive");
    TIEImageIO io;
    io.Params.EnableAdjustOrientation = true;
    io.Params.JPEG_DCTMethod = ioJPEG_IFAST;  // thumbnails favour speed
    TIEBitmap full;
    const int32_t type = FileTypeFromExtension(fileName);
    // The content is sniffed only when the extension names no known type.
    if (type == ioJPEG || (type == ioUnknown && FileTypeFromContent(fileName) == ioJPEG)) {
        codec::ReadJpegReduced(fileName, full, io.Params, maxWidth, maxHeight);
        // The reduced decode leaves the picture as stored, so it is turned upright here from the
        // EXIF orientation it read.
        ApplyOrientation(full, ExifOrientation(io.Params));
    } else if (type == ioRAW) {
        SetRAWDefaults(io.Params);
        io.Params.GetThumbnail = true;  // the embedded preview
        io.PreviewNeedWidth = maxWidth;
        io.PreviewNeedHeight = maxHeight;
        // Reading the preview throws when the file holds none (or one too small). The retry
        // develops the raw data at half size instead.
        try {
            io.LoadFromFileRAW(fileName, full);
        } catch (const EIEException&) {
            io.Params.GetThumbnail = false;
            io.Params.RAW_HalfSize = true;
            io.LoadFromFileRAW(fileName, full);
        }
        // Both RAW routes return the picture unturned, so it is set upright here.
        ApplyOrientation(full, ExifOrientation(io.Params));
    } else if ((type == ioHEIF || type == ioAVIF) &&
               codec::ReadHeifThumbnail(fileName, full, io.Params, maxWidth, maxHeight)) {
        // A phone's photo carries a small picture of itself: far quicker than the photo.
        io.Params.FileName = fileName;
        io.Params.FileType = type;
    } else {
        io.LoadFromFile(fileName, full);
    }
    // Capped at 1, so the image is never enlarged. For 4000x3000 into 256x256, f = min(1, 0.064,
    // 0.0853) = 0.064, which gives 256x192.
    const double f = std::min({1.0, double(maxWidth) / full.Width(), double(maxHeight) / full.Height()});
    // The size is ours to choose: the program's Round, like every other size.
    const int32_t w = std::max(1, Round32(full.Width() * f));
    const int32_t h = std::max(1, Round32(full.Height() * f));
    // Nothing to reduce: the pixels are handed over instead of copied, since full is not used
    // again.
    if (w == full.Width() && h == full.Height()) out.SwapPixels(full);
    else ReduceBitmap(full, w, h, out);
    // Also carries what loading found, such as the orientation, EXIF and original size.
    if (info) *info = io.Params;
}

}  // namespace tavelo
