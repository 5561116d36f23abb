#pragma once
// The shared thumbnail cache of the desktop ($XDG_CACHE_HOME/thumbnails): PNG files
// named by the MD5 of the file's URI, valid while their Thumb::URI and Thumb::MTime
// match the file. Other programs read and write the same folders.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace tavelo::thumbs {

// The two sizes the cache keeps: the longer side is at most this many pixels.
inline constexpr int kNormal = 128;
inline constexpr int kLarge = 256;

// $XDG_CACHE_HOME/thumbnails (~/.cache/thumbnails when unset).
QString CacheRoot();
// file:// URI of an absolute path, percent-encoded as the cache names expect.
QByteArray FileUri(const QString& absolutePath);
// Lower-case hexadecimal MD5 of the URI followed by ".png".
QString CacheFileName(const QString& absolutePath);
// Entry for a size class (kNormal or kLarge), and the failure entry of this program.
QString CachePath(const QString& absolutePath, int sizeClass);
QString FailPath(const QString& absolutePath);
// This program's own cache of thumbnails with the photo's adjustments, beside
// the shared one: one entry per photo key, chain file digest and size class.
QString EditedCachePath(const QString& photoKey, const QString& chainDigest, int sizeClass);

// What a valid entry says besides its pixels.
struct TEntryInfo {
    QSize original;  // the image's own size when the entry records it
};

// Reads an entry when it belongs to the file as it is now (URI, modification time in
// whole seconds and, when recorded, the size in bytes). False for a missing or stale entry.
bool ReadEntry(const QString& entryPath, const QString& absolutePath, QImage& image, TEntryInfo* info = nullptr);
// Writes an entry through a temporary name and a rename; folders are made private (0700).
bool WriteEntry(const QString& entryPath, const QString& absolutePath, const QImage& image,
                const TEntryInfo& info = {});

}  // namespace tavelo::thumbs
