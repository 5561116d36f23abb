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
// "0.49 KB", "Monochrome", "65,536 colors" and the numbers of the rows use the
// user's separators (ValueText.h) and the library texts their language; both
// stay "." / "," and English unless the window sets them.

// Distinct colours of an image (alpha ignored), counted in parallel over rows.
int64_t CountUniqueColors(const TIEBitmap& bmp);
// Quality (1..100) of a JPEG file estimated from its luminance table; -1 when
// the file has none or is no JPEG.
int EstimateJpegQuality(const std::string& fileName);
// The same from a luminance table in zigzag order: the nearest IJG quality.
int EstimateJpegQualityFromTable(const int table[64]);

// Whether the image library reads files of this name's extension (the EXIF
// tab stays empty otherwise).
bool IsReadableFileName(const std::string& fileName);
// Whether a format (a file type of ImageIO) can carry IPTC data.
bool FormatCarriesIptc(int32_t fileType);
// The GPS position in signed decimal degrees (south and west negative); false
// when the set holds no latitude or no longitude.
bool GpsDecimalPosition(const TIOParams& p, double& latitude, double& longitude);

// The general rows (file facts; "Estimated Quality:" for .jpg/.jpeg only).
// Throws std::runtime_error when the file's times cannot be read.
std::vector<TInfoRow> GeneralInfoRows(const std::string& fileName, const TIOParams& p, const TIEBitmap& bmp);
// The 61 EXIF rows; every value empty when the set holds no EXIF data.
std::vector<TInfoRow> ExifInfoRows(const TIOParams& p);
// The 31 Photoshop IPTC rows, or (raw view) one row per item named "(record, dataset)".
std::vector<TInfoRow> IptcInfoRows(const TIOParams& p, bool rawView);

}  // namespace tavelo
