#include "thumbnailer/ThumbJob.h"

#include <QFileInfo>
#include <QHash>
#include <exception>
#include <mutex>

#include "core/base/Bitmap.h"
#include "core/io/ColorProfile.h"
#include "core/io/IOParams.h"
#include "core/io/ImageIO.h"
#include "core/io/Thumbnail.h"
#include "thumbnailer/ThumbCache.h"

namespace tavelo::thumbs {

int SizeClassFor(int needPx) { return needPx <= kNormal ? kNormal : kLarge; }

namespace {

// RGB888, or RGBA8888 for an image with transparency (kept, as the shared
// cache's other readers expect).
QImage ToQImage(const TIEBitmap& bmp) {
    const bool alpha = bmp.HasAlpha();
    QImage img(bmp.Width(), bmp.Height(), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int step = alpha ? 4 : 3;
    for (int32_t y = 0; y < bmp.Height(); ++y) {
        const uint8_t* s = bmp.Scanline(y);
        const uint8_t* a = alpha ? bmp.AlphaRow(y) : nullptr;
        uint8_t* d = img.scanLine(y);
        for (int32_t x = 0; x < bmp.Width(); ++x, s += 3, d += step) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            if (a) d[3] = a[x];
        }
    }
    return img;
}

// Thumbnails are shown as sRGB: a photo with its own profile is converted once here.
void ApplyDisplayProfile(const TIOParams& params, TIEBitmap& bmp) {
    if (params.InputICCProfile.empty()) return;
    TDisplayTransform t(params.InputICCProfile);
    if (t.IsValid()) t.Apply(bmp);
}

bool WorthAFailureEntry(const QString& abs) {
    const QFileInfo fi(abs);
    if (fi.size() <= 0) return false;
    const std::string name = abs.toStdString();
    if (FileTypeFromExtension(name) == ioUnknown && !IsRawFileName(name)) return false;
    static std::mutex lock;
    static QHash<QString, int> written;
    std::lock_guard<std::mutex> g(lock);
    int& n = written[fi.absolutePath()];
    if (n >= kFailureEntriesPerFolder) return false;
    ++n;
    return true;
}

}  // namespace

bool FromCache(const QString& path, int needPx, TThumbResult& r) {
    r = TThumbResult();
    const QString abs = QFileInfo(path).absoluteFilePath();
    const int cls = SizeClassFor(needPx);
    TEntryInfo info;
    // A large entry serves a normal request too; other programs may have made either.
    for (int c : {cls, kLarge}) {
        if (ReadEntry(CachePath(abs, c), abs, r.image, &info)) {
            r.ok = true;
            r.fromCache = true;
            r.original = info.original;
            const QImage::Format f = r.image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
            if (r.image.format() != f) r.image = r.image.convertToFormat(f);
            return true;
        }
        if (c == kLarge) break;
    }
    QImage failed;
    return ReadEntry(FailPath(abs), abs, failed);
}

TThumbResult MakeThumbnail(const QString& path, int needPx) {
    TThumbResult r;
    if (FromCache(path, needPx, r)) return r;
    const QString abs = QFileInfo(path).absoluteFilePath();
    const int cls = SizeClassFor(needPx);
    try {
        TIEBitmap bmp;
        TIOParams params;
        LoadThumbnail(abs.toStdString(), cls, cls, bmp, &params);
        ApplyDisplayProfile(params, bmp);
        r.image = ToQImage(bmp);
        r.original = QSize(params.OriginalWidth > 0 ? params.OriginalWidth : params.Width,
                           params.OriginalHeight > 0 ? params.OriginalHeight : params.Height);
        r.ok = !r.image.isNull();
    } catch (const std::exception&) {
        r.ok = false;
    } catch (...) {
        r.ok = false;
    }
    // Files inside the cache itself are never cached again.
    if (abs.startsWith(CacheRoot() + QLatin1Char('/'))) return r;
    if (r.ok) {
        WriteEntry(CachePath(abs, cls), abs, r.image, TEntryInfo{r.original});
    } else if (WorthAFailureEntry(abs)) {
        QImage mark(1, 1, QImage::Format_ARGB32);
        mark.fill(Qt::transparent);
        WriteEntry(FailPath(abs), abs, mark);
    }
    return r;
}

}  // namespace tavelo::thumbs
