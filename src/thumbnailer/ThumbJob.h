#pragma once
// Making one thumbnail: from the desktop's cache when a valid entry is there, else
// decoded (upright, reduced, converted to sRGB from an embedded ICC profile) and
// written to the cache. Used in the worker program and, as a fallback, in-process.
#include <QImage>
#include <QSize>
#include <QString>

namespace tavelo::thumbs {

struct TThumbResult {
    bool ok = false;
    QImage image;       // RGB888 (RGBA8888 with transparency), longer side at most the size class
    QSize original;     // the image's own size (invalid when unknown)
    bool fromCache = false;
    bool edited = false;  // the photo's stored adjustments are rendered on it
};

// The cache size class that serves a thumbnail of `needPx` device pixels.
int SizeClassFor(int needPx);

// Looks in the cache only. True when it has a valid entry (r.ok) or a failure entry of
// this program (!r.ok); false when the file has to be decoded.
bool FromCache(const QString& path, int needPx, TThumbResult& r);

// Never throws. A file that cannot be decoded gets a failure entry, so it is not
// decoded again until it changes: only a file that looks like a photo (it has
// bytes, and its extension is one the strip shows), and no more than
// kFailureEntriesPerFolder per folder in one process, so a folder of
// thousands of empty or foreign files does not fill the shared cache.
TThumbResult MakeThumbnail(const QString& path, int needPx);
inline constexpr int kFailureEntriesPerFolder = 200;

// The chain file of a photo in an adjustment folder when one is stored there,
// else empty (also for an empty key or folder).
QString ChainFileOf(const QString& adjustmentFolder, const std::string& photoKey);

// Thumbnails with a photo's stored adjustments (chainFile, named by the
// photo's key): the plain thumbnail with the chain rendered on it, kept in
// this program's own cache under the key and the digest of the chain file's
// bytes. A chain that cannot be read or rendered gives the plain thumbnail
// (not marked edited). Without a chain file both are the functions above.
bool FromCache(const QString& path, int needPx, const QString& chainFile, TThumbResult& r);
TThumbResult MakeThumbnail(const QString& path, int needPx, const QString& chainFile);

}  // namespace tavelo::thumbs
