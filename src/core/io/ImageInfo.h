#pragma once
#include <string>
#include <vector>

#include "core/base/Bitmap.h"
#include "core/io/IOParams.h"

namespace tavelo {

// One row of the image information window: a name and its value text.
struct TInfoRow {
    std::string Name;
    std::string Value;
};

// "0.49 KB" etc.: sizes up to 1 MB in KB, two decimals at most.
std::string SizeText(int64_t bytes);
// "Monochrome", "256 colors", "65,536 colors", "24 bit color" ...
std::string ColorDepthText(int bits);
// "1/250": the exposure time as a reduced fraction of a millionth.
std::string ExposureTimeText(double seconds);
// Distinct colours of an image.
int64_t CountUniqueColors(const TIEBitmap& bmp);
// Quality (1..100) of a JPEG file estimated from its luminance table; -1 when unknown.
int EstimateJpegQuality(const std::string& fileName);

// The general rows (file facts; "Estimated Quality:" for .jpg/.jpeg only).
// Throws std::runtime_error when the file's times cannot be read.
std::vector<TInfoRow> GeneralInfoRows(const std::string& fileName, const TIOParams& p, const TIEBitmap& bmp);
// The 61 EXIF rows; every value empty when the set holds no EXIF data.
std::vector<TInfoRow> ExifInfoRows(const TIOParams& p);
// The 31 Photoshop IPTC rows, or (raw view) one row per item named "(record, dataset)".
std::vector<TInfoRow> IptcInfoRows(const TIOParams& p, bool rawView);

}  // namespace tavelo
