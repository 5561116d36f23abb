#include "thumbnailer/ThumbCache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QUrl>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>

namespace tavelo::thumbs {

QString CacheRoot() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/thumbnails");
}

QByteArray FileUri(const QString& absolutePath) {
    // Unreserved characters and "/" stay as they are; everything else, UTF-8 bytes included, is %XX.
    return QByteArray("file://") + absolutePath.toUtf8().toPercentEncoding("/");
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

bool ReadEntry(const QString& entryPath, const QString& absolutePath, QImage& image, TEntryInfo* info) {
    const QFileInfo file(absolutePath);
    if (!file.exists()) return false;
    QImageReader reader(entryPath, "png");
    if (!reader.canRead()) return false;
    // The text chunks come before the pixels, so a stale entry costs no decoding.
    if (reader.text(QStringLiteral("Thumb::URI")).toUtf8() != FileUri(absolutePath)) return false;
    bool ok = false;
    const qint64 mtime = reader.text(QStringLiteral("Thumb::MTime")).toLongLong(&ok);
    if (!ok || mtime != file.lastModified().toSecsSinceEpoch()) return false;
    const QString size = reader.text(QStringLiteral("Thumb::Size"));
    if (!size.isEmpty() && size.toLongLong() != file.size()) return false;
    QImage img;
    if (!reader.read(&img) || img.isNull()) return false;
    image = img;
    if (info) {
        info->original = QSize(reader.text(QStringLiteral("Thumb::Image::Width")).toInt(),
                               reader.text(QStringLiteral("Thumb::Image::Height")).toInt());
    }
    return true;
}

bool WriteEntry(const QString& entryPath, const QString& absolutePath, const QImage& image, const TEntryInfo& info) {
    const QFileInfo file(absolutePath);
    const QString dir = QFileInfo(entryPath).path();
    if (!QDir().mkpath(dir)) return false;
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(QFileInfo(dir).path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QImage out = image;
    out.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(FileUri(absolutePath)));
    out.setText(QStringLiteral("Thumb::MTime"), QString::number(file.lastModified().toSecsSinceEpoch()));
    out.setText(QStringLiteral("Thumb::Size"), QString::number(file.size()));
    out.setText(QStringLiteral("Software"), QStringLiteral("Tavelo"));
    if (info.original.isValid()) {
        out.setText(QStringLiteral("Thumb::Image::Width"), QString::number(info.original.width()));
        out.setText(QStringLiteral("Thumb::Image::Height"), QString::number(info.original.height()));
    }
    // A unique temporary name in the same folder, so readers never see half a file.
    const QString temp = entryPath + QStringLiteral(".tavelo-%1-%2.tmp").arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->generate());
    {
        QImageWriter writer(temp, "png");
        writer.setCompression(1);  // small files, fast to write and read
        if (!writer.write(out)) {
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
