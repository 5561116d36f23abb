#include "thumbnailer/ThumbCache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <cstdio>
#include <mutex>
#include <set>
#include <zlib.h>

#include "core/base/AtomicFile.h"
#include "thumbnailer/LocalNames.h"

namespace tavelo::thumbs {

QString CacheRoot() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/thumbnails");
}

QString EditedCachePath(const QString& photoKey, const QString& chainDigest, int sizeClass) {
    return QFileInfo(CacheRoot()).path() + QStringLiteral("/tavelo-thumbnails/") +
           (sizeClass <= kNormal ? QStringLiteral("normal/") : QStringLiteral("large/")) + photoKey + QLatin1Char('-') +
           chainDigest + QStringLiteral(".png");
}

QByteArray FileUri(const QString& absolutePath) {
    // Unreserved characters and "/" stay as they are; every other byte of the
    // name as the system has it is %XX.
    return QByteArray("file://") + QByteArray::fromStdString(LocalPath(absolutePath)).toPercentEncoding("/");
}

QString CacheFileName(const QString& absolutePath) {
    return QString::fromLatin1(QCryptographicHash::hash(FileUri(absolutePath), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

QString CachePath(const QString& absolutePath, int sizeClass) {
    return CacheRoot() + (sizeClass > kNormal ? QStringLiteral("/large/") : QStringLiteral("/normal/")) +
           CacheFileName(absolutePath);
}

QString FailPath(const QString& absolutePath) {
    return CacheRoot() + QStringLiteral("/fail/tavelo-2.5/") + CacheFileName(absolutePath);
}

namespace {

// Seconds since the epoch, rounded down, as the cache records a file's time.
qint64 WholeSeconds(int64_t ms) { return qint64(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000)); }

// The text chunks of a PNG before its pixel data. Qt's own reader splits keys at
// ':', which the cache's "Thumb::" keys contain, so the chunks are read here.
QHash<QByteArray, QByteArray> PngText(const QByteArray& png) {
    QHash<QByteArray, QByteArray> text;
    qsizetype at = 8;
    auto u32 = [&](qsizetype i) {
        const auto* b = reinterpret_cast<const uchar*>(png.constData() + i);
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    };
    while (at + 8 <= png.size()) {
        const uint32_t len = u32(at);
        const QByteArray type = png.mid(at + 4, 4);
        if (len > uint32_t(png.size() - at - 12) || type == "IDAT" || type == "IEND") break;
        const QByteArray data = png.mid(at + 8, qsizetype(len));
        const qsizetype zero = data.indexOf('\0');
        if (zero > 0) {
            const QByteArray key = data.left(zero);
            if (type == "tEXt") {
                text.insert(key, data.mid(zero + 1));
            } else if (type == "zTXt" && zero + 2 <= data.size()) {
                // Compression method byte, then a zlib stream; Qt's uncompress wants the size first.
                const QByteArray z = data.mid(zero + 2);
                QByteArray sized(4, '\0');
                sized[0] = char(0), sized[1] = char(1), sized[2] = char(0), sized[3] = char(0);  // at most 64 KiB
                text.insert(key, qUncompress(sized + z));
            } else if (type == "iTXt" && zero + 3 <= data.size() && data[zero + 1] == 0) {
                // Uncompressed international text: skip language and translated key.
                qsizetype p = data.indexOf('\0', zero + 3);
                if (p >= 0) p = data.indexOf('\0', p + 1);
                if (p >= 0) text.insert(key, data.mid(p + 1));
            }
        }
        at += 12 + qsizetype(len);
    }
    return text;
}

}  // namespace

bool ReadEntry(const QString& entryPath, const QString& absolutePath, QImage& image, TEntryInfo* info) {
    const TLocalFileInfo file = LocalFileInfo(absolutePath);
    if (!file.exists) return false;
    QFile f(entryPath);
    if (!f.open(QIODevice::ReadOnly) || f.size() > (qint64(64) << 20)) return false;
    const QByteArray png = f.readAll();
    if (!png.startsWith("\x89PNG\r\n\x1a\n")) return false;
    const QHash<QByteArray, QByteArray> text = PngText(png);
    // The text comes before the pixels, so a stale entry costs no decoding.
    if (text.value("Thumb::URI") != FileUri(absolutePath)) return false;
    bool ok = false;
    const qint64 mtime = text.value("Thumb::MTime").toLongLong(&ok);
    if (!ok || mtime != WholeSeconds(file.modifiedMs)) return false;
    const QByteArray size = text.value("Thumb::Size");
    if (!size.isEmpty() && size.toLongLong() != file.size) return false;
    QImage img;
    if (!img.loadFromData(png, "png") || img.isNull()) return false;
    image = img;
    if (info) {
        info->original = QSize(text.value("Thumb::Image::Width").toInt(), text.value("Thumb::Image::Height").toInt());
    }
    return true;
}

namespace {

// Workers are killed on purpose (limits, crashing decoders): what a killed one
// left half-written is removed the first time this process writes to a folder.
void SweepOnce(const QString& dir) {
    static std::mutex lock;
    static std::set<QString> swept;
    std::lock_guard<std::mutex> guard(lock);
    if (swept.insert(dir).second) RemoveStaleTemporaries(QFile::encodeName(dir).toStdString());
}

}  // namespace

bool WriteEntry(const QString& entryPath, const QString& absolutePath, const QImage& image, const TEntryInfo& info) {
    const TLocalFileInfo file = LocalFileInfo(absolutePath);
    const QString dir = QFileInfo(entryPath).path();
    if (!QDir().mkpath(dir)) return false;
    SweepOnce(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(QFileInfo(dir).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QList<std::pair<QByteArray, QByteArray>> text{
        {"Thumb::URI", FileUri(absolutePath)},
        {"Thumb::MTime", QByteArray::number(WholeSeconds(file.modifiedMs))},
        {"Thumb::Size", QByteArray::number(qint64(file.size))},
        {"Software", "Tavelo"},
    };
    if (info.original.isValid()) {
        text.append({"Thumb::Image::Width", QByteArray::number(info.original.width())});
        text.append({"Thumb::Image::Height", QByteArray::number(info.original.height())});
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(1);  // small files, fast to write and read
        if (!writer.write(image)) return false;
    }
    // Plain tEXt chunks right after the header, where every reader finds them first
    // (Qt's own writer compresses longer values into zTXt).
    constexpr int kAfterHeader = 8 + 25;
    if (png.size() < kAfterHeader || png.mid(12, 4) != "IHDR") return false;
    QByteArray chunks;
    for (const auto& [key, value] : text) {
        const QByteArray data = key + '\0' + value;
        QByteArray chunk = "tEXt" + data;
        const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(chunk.size())));
        const uint32_t len = uint32_t(data.size());
        const char lenBytes[4] = {char(len >> 24), char(len >> 16), char(len >> 8), char(len)};
        const char crcBytes[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
        chunks += QByteArray(lenBytes, 4) + chunk + QByteArray(crcBytes, 4);
    }
    png.insert(kAfterHeader, chunks);
    // A temporary name in the same folder, so readers never see half a file.
    const QString temp = QFile::decodeName(TemporaryNameFor(QFile::encodeName(entryPath).toStdString()).c_str());
    {
        QFile f(temp);
        if (!f.open(QIODevice::WriteOnly) || f.write(png) != png.size() || !f.flush()) {
            f.close();
            QFile::remove(temp);
            return false;
        }
    }
    QFile::setPermissions(temp, QFile::ReadOwner | QFile::WriteOwner);
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(entryPath).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

}  // namespace tavelo::thumbs
