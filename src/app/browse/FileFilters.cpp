/*
 * Builds the file-open dialog's filter list once, from a fixed table of format names and masks
 * plus the RAW extensions. The order is: the common entry, whose mask joins every format mask and
 * the RAW mask, then "All files", one entry per format in table order, and "Camera RAW" last.
 * FilterCaption then gives each entry its shown text.
 */
#include "app/browse/FileFilters.h"

#include <QStringList>

#include "app/i18n/Translate.h"
#include "core/io/ImageIO.h"

namespace tavelo {

const std::vector<TFileFilter>& OpenDialogFilters() {
    // The lambda runs only on the first call; every later call returns the same vector.
    static const std::vector<TFileFilter> list = [] {
        // Each readable format with the extensions the readers know it by.
        static const struct {
            const char* name;
            const char* mask;
        } kFormats[] = {
            {"JPEG Bitmap", "*.jpg;*.jpeg;*.jpe;*.jif;*.jfif"},
            {"Portable Network Graphics", "*.png"},
            {"TIFF Bitmap", "*.tif;*.tiff"},
            {"Windows Bitmap", "*.bmp;*.dib;*.rle"},
            {"CompuServe Bitmap", "*.gif"},
            {"PaintBrush", "*.pcx"},
            {"JPEG2000", "*.jp2"},
            {"JPEG2000 Code Stream", "*.j2k;*.j2c;*.jpc"},
            {"Targa Bitmap", "*.tga;*.targa;*.vda;*.icb;*.vst"},
            {"Photoshop PSD", "*.psd;*.psb"},
            {"Portable Pixmap, GrayMap, BitMap", "*.ppm;*.pgm;*.pbm;*.pnm"},
            {"Windows Icon", "*.ico"},
            {"Microsoft HD Photo", "*.hdp;*.wdp;*.jxr"},
            {"DICOM Bitmap", "*.dcm;*.dic;*.dicom"},
            {"Google WebP", "*.webp"},
            {"Adobe PDF", "*.pdf"},
            {"HEIF Image", "*.heic;*.heif;*.hif"},
            {"AV1 Image", "*.avif"},
            {"JPEG XL", "*.jxl"},
        };
        QString raw = QString::fromLatin1(kRawExtensions);
        // A trailing ';' is dropped so neither the joined common mask nor the RAW entry's mask
        // ends in an empty pattern.
        if (raw.endsWith(QLatin1Char(';'))) raw.chop(1);
        std::vector<TFileFilter> out;
        QStringList all;
        for (const auto& f : kFormats) all << QString::fromLatin1(f.mask);
        all << raw;
        // Format masks come first and the RAW mask last, each joined by ';'.
        const QString common = all.join(QLatin1Char(';'));
        out.push_back({QStringLiteral("Common graphics (%1)").arg(common), common, TFileFilter::fkCommon});
        out.push_back({QStringLiteral("All files (*.*)"), QStringLiteral("*.*"), TFileFilter::fkAll});
        // These entries leave kind at its default, fkFormat.
        for (const auto& f : kFormats)
            out.push_back({QStringLiteral("%1 (%2)").arg(QString::fromLatin1(f.name), QString::fromLatin1(f.mask)),
                           QString::fromLatin1(f.mask)});
        out.push_back({QStringLiteral("Camera RAW (%1)").arg(raw), raw, TFileFilter::fkRaw});
        return out;
    }();
    return list;
}

QString FilterCaption(const TFileFilter& f) {
    // The "All files" caption always shows "*.*"; the other entries show their own mask.
    const QString patterns = QStringLiteral(" (") + (f.kind == TFileFilter::fkAll ? QStringLiteral("*.*") : f.mask) +
                             QLatin1Char(')');
    switch (f.kind) {
        case TFileFilter::fkCommon: return TranslateText("Common graphics") + patterns;
        case TFileFilter::fkAll: return TranslateText("All files") + patterns;
        case TFileFilter::fkRaw: return TranslateText("Camera RAW") + patterns;
        case TFileFilter::fkFormat: break;
    }
    // Format entries keep the English caption built in OpenDialogFilters, untranslated.
    return f.caption;
}

}  // namespace tavelo
