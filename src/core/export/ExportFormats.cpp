/*
 * Builds the export format table once, on first call, and derives each extension from its item
 * text, so a label and its extension cannot disagree. Lookups by extension then scan that table in
 * list order.
 */
#include "core/export/ExportFormats.h"

#include "core/base/Text.h"

namespace tavelo {

const std::vector<TExportFormat>& ExportFormats() {
    // Static local initialization runs the lambda once, even with concurrent first callers, who
    // all see the finished list.
    static const std::vector<TExportFormat> list = [] {
        const struct {
            const char* text;
            bool page, modern;
        } kItems[] = {
            {"JPG - JPG/JPEG Format(*.jpg)", true, false},
            {"PNG - Portable Network Graphics (*.png)", true, false},
            {"BMP - Windows Bitmap (*.bmp)", true, false},
            {"TIF - Tagged Image File (*.tif)", true, false},
            {"GIF - Compuserve GIF (*.gif)", true, false},
            {"TGA - Targa Image (*.tga)", true, false},
            {"PSD - Photoshop (*.psd)", false, false},
            {"ICO - Windows Icon (*.ico)", false, false},
            {"PDF - Adobe PDF (*.pdf)", true, false},
            {"JP2 - JPEG2000 (*.jp2)", false, false},
            {"J2K - JPEG2000 Code Stream (*.j2k)", true, false},
            {"HDP - Microsoft HD Photo (*.hdp)", false, false},
            {"PCX - PaintBrush (*.pcx)", true, false},
            {"PPM - Portable PixelMap (*.ppm)", false, false},
            {"PGM - Portable Graymap (*.pgm)", false, false},
            {"DICOM - Medical Image (*.dicom)", false, false},
            {"WEBP - WebP (*.webp)", false, true},
            {"AVIF - AV1 Image (*.avif)", false, true},
            {"JXL - JPEG XL (*.jxl)", false, true},
        };
        std::vector<TExportFormat> out;
        // The extension is cut from the item text: "PNG - Portable Network Graphics (*.png)" gives
        // ".png".
        for (const auto& i : kItems) out.push_back({i.text, ExportItemExtension(i.text), i.page, i.modern});
        return out;
    }();
    return list;
}

std::string ExportItemExtension(const std::string& itemText) {
    const size_t star = itemText.find('*');
    if (star == std::string::npos) return {};
    // The search for ")" starts at the star, so a parenthesis before it is never taken as the end.
    const size_t close = itemText.find(')', star);
    if (close == std::string::npos) return {};
    return LowerAscii(itemText.substr(star + 1, close - star - 1));
}

const TExportFormat* FindExportFormat(const std::string& extension) {
    // The comparison is exact, so ".JPG" or "jpg" without the dot finds nothing.
    for (const auto& f : ExportFormats())
        if (f.extension == extension) return &f;
    return nullptr;
}

}  // namespace tavelo
