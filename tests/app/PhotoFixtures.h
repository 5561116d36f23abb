#pragma once
// Small photo files the window tests write for themselves: JPEGs with an
// orientation tag and an embedded colour profile, and a camera-RAW DNG.
#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QString>

#include "../common/DngFixture.h"

namespace tavelo::test {

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray Be16(int v) { return QByteArray(1, char(v >> 8)) + char(v & 0xFF); }

// A JPEG of the image, with an EXIF orientation tag (0: none) and an ICC
// profile in APP2 (empty: none) placed right after the start marker.
inline QByteArray MakeJpeg(const QImage& image, int orientation = 0, const QByteArray& icc = QByteArray(),
                           int quality = 95) {
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    QImage plain = image.convertToFormat(QImage::Format_RGB32);
    plain.setColorSpace(QColorSpace());
    plain.save(&buf, "JPEG", quality);
    QByteArray segments;
    if (orientation > 0) {
        QByteArray tiff("II*\0\x08\0\0\0", 8);
        tiff += QByteArray("\x01\0", 2);                          // one entry
        tiff += QByteArray("\x12\x01\x03\0\x01\0\0\0", 8);        // 0x0112 SHORT x1
        tiff += char(orientation) + QByteArray("\0\0\0", 3);      // value, padded
        tiff += QByteArray("\0\0\0\0", 4);                        // no next IFD
        const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
        segments += QByteArray("\xFF\xE1", 2) + Be16(int(body.size()) + 2) + body;
    }
    if (!icc.isEmpty()) {
        const QByteArray body = QByteArray("ICC_PROFILE\0", 12) + char(1) + char(1) + icc;
        segments += QByteArray("\xFF\xE2", 2) + Be16(int(body.size()) + 2) + body;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// A w x h picture with a red block in its top-left corner, the rest grey-blue.
inline QImage CornerMarked(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(60, 90, 140));
    for (int y = 0; y < h / 4; ++y)
        for (int x = 0; x < w / 4; ++x) img.setPixelColor(x, y, QColor(250, 10, 10));
    return img;
}

inline QByteArray MakeDngBytes(int w, int h) {
    const std::string s = fixture::MakeDng(w, h);
    return QByteArray(s.data(), qsizetype(s.size()));
}

}  // namespace tavelo::test
