/*
 * Produces a thumbnail for a path and a needed size. It tries the shared cache first; otherwise it
 * decodes a reduced image, converts it to sRGB and writes it back, or writes a failure entry. With
 * a chain file, the file's bytes are read once, and their digest and base name key an edited cache
 * entry. On a miss, the plain thumbnail is rendered through the effects chain and stored there.
 * Images returned with ok set are RGB888 or RGBA8888, the two formats FromQImage reads.
 */
#include "thumbnailer/ThumbJob.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <exception>
#include <mutex>

#include "core/base/Bitmap.h"
#include "core/base/Stream.h"
#include "core/effects/EffectsList.h"
#include "core/io/FileMD5.h"
#include "core/processing/ImageProc.h"
#include "core/io/ColorProfile.h"
#include "core/io/IOParams.h"
#include "core/io/ImageIO.h"
#include "core/io/Thumbnail.h"
#include "thumbnailer/ThumbCache.h"
#include "thumbnailer/LocalNames.h"

namespace tavelo::thumbs {

// For example, 100 gives kNormal (128), while 129 or 1000 gives kLarge (256), the largest class.
int SizeClassFor(int needPx) { return needPx <= kNormal ? kNormal : kLarge; }

namespace {

// RGB888, or RGBA8888 for an image with transparency (kept, as the shared
// cache's other readers expect).
QImage ToQImage(const TIEBitmap& bmp) {
    // Bitmap rows hold three colour bytes per pixel, copied here in reverse order. Alpha comes
    // from a separate plane of one byte per pixel.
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

// The other way: RGB888 or RGBA8888 into the bitmap's colour rows (alpha left out).
void FromQImage(const QImage& img, TIEBitmap& bmp) {
    // Any format other than RGBA8888 is read as three bytes per pixel, so the image must be RGB888
    // or RGBA8888.
    const bool alpha = img.format() == QImage::Format_RGBA8888;
    const int step = alpha ? 4 : 3;
    bmp.Allocate(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y) {
        const uint8_t* s = img.constScanLine(y);
        uint8_t* d = bmp.Scanline(y);
        for (int x = 0; x < img.width(); ++x, s += step, d += 3) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }
}

// A chain file read once: its bytes (at most a few kilobytes; a larger one is
// not a chain) and their digest, which names the cache entry.
struct TChainBytes {
    std::string key, bytes, digest;
    // Files over 16 MiB are refused. The key is the name without its last extension, so "a.b.ndeg"
    // gives "a.b", and an empty key fails the read.
    bool Read(const QString& chainFile) {
        QFile f(chainFile);
        if (!f.open(QIODevice::ReadOnly) || f.size() > (qint64(16) << 20)) return false;
        const QByteArray b = f.readAll();
        bytes.assign(b.constData(), size_t(b.size()));
        digest = MD5Hex(bytes);
        key = QFileInfo(chainFile).completeBaseName().toStdString();
        return !key.empty();
    }
    QString EntryPath(int cls) const {
        return EditedCachePath(QString::fromStdString(key), QString::fromStdString(digest), cls);
    }
};

bool WorthAFailureEntry(const QString& abs) {
    const QFileInfo fi(abs);
    // Empty or missing files, and names of no known or raw type, get no failure entry.
    if (LocalFileInfo(abs).size <= 0) return false;
    const std::string name = LocalPath(abs);
    if (FileTypeFromExtension(name) == ioUnknown && !IsRawFileName(name)) return false;
    static std::mutex lock;
    static QHash<QString, int> written;
    std::lock_guard<std::mutex> g(lock);
    // The count is kept per folder for the life of the process, under a lock, and grows only when
    // an entry is allowed.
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
            // Converted to the two formats ToQImage makes, whichever program wrote the entry.
            if (r.image.format() != f) r.image = r.image.convertToFormat(f);
            return true;
        }
        // For a normal request the loop tries normal and then large; for a large request this
        // break stops after the first try.
        if (c == kLarge) break;
    }
    QImage failed;
    // Returns true with r.ok false when a valid failure entry exists, which tells callers the file
    // is known to fail and need not be decoded.
    return ReadEntry(FailPath(abs), abs, failed);
}

QString ChainFileOf(const QString& adjustmentFolder, const std::string& photoKey) {
    if (adjustmentFolder.isEmpty() || photoKey.empty()) return QString();
    const QString file = adjustmentFolder + QLatin1Char('/') + QString::fromStdString(photoKey) + QStringLiteral(".ndeg");
    return QFileInfo(file).isFile() ? file : QString();
}

namespace {

// The edited thumbnail made with these chain bytes, from the cache.
bool FromEditedCache(const QString& abs, int needPx, const TChainBytes& chain, TThumbResult& r) {
    r = TThumbResult();
    TEntryInfo info;
    for (int c : {SizeClassFor(needPx), kLarge}) {
        if (ReadEntry(chain.EntryPath(c), abs, r.image, &info)) {
            r.ok = r.fromCache = r.edited = true;
            r.original = info.original;
            // Edited entries are read as RGB888 only, matching the render, which passes through
            // FromQImage and drops alpha.
            if (r.image.format() != QImage::Format_RGB888) r.image = r.image.convertToFormat(QImage::Format_RGB888);
            return true;
        }
        if (c == kLarge) break;
    }
    return false;
}

}  // namespace

bool FromCache(const QString& path, int needPx, const QString& chainFile, TThumbResult& r) {
    if (chainFile.isEmpty()) return FromCache(path, needPx, r);
    TChainBytes chain;
    if (!chain.Read(chainFile)) return FromCache(path, needPx, r);
    // A miss returns false without falling back to the plain cache, so the caller renders the
    // edited thumbnail.
    return FromEditedCache(QFileInfo(path).absoluteFilePath(), needPx, chain, r);
}

TThumbResult MakeThumbnail(const QString& path, int needPx, const QString& chainFile) {
    TThumbResult r;
    if (chainFile.isEmpty()) return MakeThumbnail(path, needPx);
    // The chain file is read (and hashed) once for the cache's look-up and the render.
    TChainBytes bytes;
    if (!bytes.Read(chainFile)) return MakeThumbnail(path, needPx);
    const QString abs = QFileInfo(path).absoluteFilePath();
    if (FromEditedCache(abs, needPx, bytes, r)) return r;
    // The edits are applied to the plain thumbnail, cached or freshly decoded, not to the full
    // photo.
    r = MakeThumbnail(path, needPx);
    if (!r.ok) return r;
    try {
        TIEBitmap bmp;
        FromQImage(r.image, bmp);
        TIEImageEffectsList chain;
        TMemoryStream stream(bytes.bytes);
        chain.LoadFromStream(stream);
        // The recorded size is the upright photo's; the thumbnail is upright too.
        QSize full = r.original;
        if (!full.isValid() || full.isEmpty()) {
            int64_t w = 0, h = 0;
            if (ImageSizeFromHeader(LocalPath(abs), w, h)) full = QSize(int(w), int(h));
        }
        // For example, a recorded 6000×4000 with a 171×256 thumbnail becomes 4000×6000.
        if (full.isValid() && (full.width() > full.height()) != (bmp.Width() > bmp.Height())) full.transpose();
        // An unknown full size is passed as 0×0.
        ApplyChainToReducedCopy(bmp, chain, full.isValid() ? full.width() : 0, full.isValid() ? full.height() : 0);
        if (bmp.Width() <= 0 || bmp.Height() <= 0) return r;
        r.image = ToQImage(bmp);
        r.edited = true;
        r.fromCache = false;
    } catch (...) {
        return r;  // a damaged chain: the plain thumbnail
    }
    // The entry is stored only under the size class of this request.
    WriteEntry(bytes.EntryPath(SizeClassFor(needPx)), abs, r.image, TEntryInfo{r.original});
    return r;
}

TThumbResult MakeThumbnail(const QString& path, int needPx) {
    TThumbResult r;
    // A failure entry makes this return at once with ok false, without decoding.
    if (FromCache(path, needPx, r)) return r;
    const QString abs = QFileInfo(path).absoluteFilePath();
    const int cls = SizeClassFor(needPx);
    try {
        TIEBitmap bmp;
        TIOParams params;
        LoadThumbnail(LocalPath(abs), cls, cls, bmp, &params);
        ApplyDisplayProfile(params, bmp);
        r.image = ToQImage(bmp);
        // The original size falls back to Width and Height when the decoder recorded no separate
        // original size.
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
        // The mark is a 1×1 transparent image. Because ReadEntry checks the URI, modification time
        // and size, a changed file is tried again.
        QImage mark(1, 1, QImage::Format_ARGB32);
        mark.fill(Qt::transparent);
        WriteEntry(FailPath(abs), abs, mark);
    }
    return r;
}

}  // namespace tavelo::thumbs
