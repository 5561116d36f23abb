/*
 * Turns a loaded image's file facts, parameters and EXIF/IPTC tags into label-value rows for an
 * information view, and also estimates JPEG quality and counts distinct colours. The row builders
 * look up tags with Find and convert them with Value, which turns any numeric TIFF type into a
 * double. Text helpers decode ASCII, UTF-16LE or IPTC bytes to UTF-8. Numbers are shown with the
 * user's decimal and thousand separators. The JPEG estimate walks the markers to the first table 0
 * and matches it against scaled reference tables.
 */
#include "core/io/ImageInfo.h"

#include "core/base/ParallelFor.h"
#include "core/base/Rounding.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>

#include "core/effects/ValueText.h"
#include "core/i18n/LibraryMessages.h"
#include "core/io/ImageIO.h"
#include "core/io/TiffTags.h"

namespace tavelo {

namespace {

// Output longer than 63 characters is cut by snprintf, which suits the short number formats used
// here.
std::string Fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// The user's decimal separator in place of the point printf writes.
std::string LocalPoint(std::string s) {
    // Only the first point is replaced, which is enough for a single formatted number.
    if (const auto dot = s.find('.'); dot != std::string::npos) s[dot] = DecimalSeparator();
    return s;
}

// Shortest general form with up to 15 significant digits.
std::string Num(double v) { return LocalPoint(Fmt("%.15g", v)); }

std::string Grouped(int64_t v) {
    const std::string digits = std::to_string(v);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each position whose remaining digit count is a multiple of
        // three; for example, 65536 gives "65" + separator + "536".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ThousandSeparator();
        out += digits[i];
    }
    return out;
}

// A library text with its one "%s" or "%d" filled in.
std::string FillLibraryText(int n, const std::string& value) {
    // Only the first placeholder is filled, "%s" before "%d". A text without one comes back
    // unchanged.
    std::string t = LibraryText(n);
    for (const char* p : {"%s", "%d"})
        if (const auto at = t.find(p); at != std::string::npos) return t.replace(at, 2, value);
    return t;
}

// The first tag with the number wins; nullptr when none, which every caller below accepts.
const TIETiffTag* Find(const std::vector<TIETiffTag>& dir, uint16_t tag) {
    for (const auto& t : dir)
        if (t.Tag == tag) return &t;
    return nullptr;
}

// The i-th value of a tag as a number (any numeric TIFF type).
double Value(const TIETiffTag* t, size_t i = 0) {
    if (!t) return 0;
    const std::string& d = t->Data;
    switch (t->Type) {
        case 1: case 7: return i < d.size() ? uint8_t(d[i]) : 0;
        case 6: return i < d.size() ? int8_t(d[i]) : 0;
        case 3: return TiffUInt16(d, 2 * i);
        case 8: return int16_t(TiffUInt16(d, 2 * i));
        case 4: return TiffUInt32(d, 4 * i);
        case 9: return int32_t(TiffUInt32(d, 4 * i));
        case 5: {
            const double den = TiffUInt32(d, 8 * i + 4);
            return den == 0 ? 0 : TiffUInt32(d, 8 * i) / den;
        }
        case 10: {
            const double den = int32_t(TiffUInt32(d, 8 * i + 4));
            return den == 0 ? 0 : int32_t(TiffUInt32(d, 8 * i)) / den;
        }
        case 11: {
            float f;
            const uint32_t u = TiffUInt32(d, 4 * i);
            std::memcpy(&f, &u, 4);
            return f;
        }
        case 12: {
            // A double needs 8 bytes at 8 * i; a shorter buffer yields 0.
            if (8 * i + 8 > d.size()) return 0;
            double v;
            std::memcpy(&v, d.data() + 8 * i, 8);
            return v;
        }
        default: return 0;
    }
}

// The text is cut at the first NUL and trailing spaces are dropped, then it is converted from
// 8-bit text to UTF-8.
std::string Text(const TIETiffTag* t) {
    if (!t) return std::string();
    std::string s = t->Data;
    if (const auto z = s.find('\0'); z != std::string::npos) s.resize(z);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return AnsiToUtf8(s);
}

// UserComment: an 8-byte character code, then the text.
std::string UserComment(const TIETiffTag* t) {
    // Data under 8 bytes is read as plain text. A "UNICODE" code is decoded as 16-bit units, low
    // byte first, up to the first zero. Any other code has its body read as plain text.
    if (!t || t->Data.size() < 8) return Text(t);
    const std::string code = t->Data.substr(0, 8), body = t->Data.substr(8);
    if (code.compare(0, 7, "UNICODE") == 0) {
        std::u16string u;
        for (size_t i = 0; i + 1 < body.size(); i += 2) {
            const char16_t c = char16_t(uint8_t(body[i]) | (uint8_t(body[i + 1]) << 8));
            if (c == 0) break;
            u += c;
        }
        return Utf16ToUtf8(u);
    }
    TIETiffTag b = *t;
    b.Data = body;
    return Text(&b);
}

// Windows XP tags: UTF-16LE bytes, cut at the first NUL.
std::string XpText(const TIETiffTag* t) {
    if (!t) return std::string();
    std::u16string u;
    // A trailing odd byte is ignored.
    for (size_t i = 0; i + 1 < t->Data.size(); i += 2) {
        const char16_t c = char16_t(uint8_t(t->Data[i]) | (uint8_t(t->Data[i + 1]) << 8));
        if (c == 0) break;
        u += c;
    }
    return Utf16ToUtf8(u);
}

// EXIF version fields: four ASCII digits such as "0230".
std::string VersionText(const TIETiffTag* t) {
    if (!t) return std::string();
    // Shorter data gives a shorter string, because substr stops at the end.
    return t->Data.substr(0, 4);
}

// The value is truncated toward zero, so a missing tag shows as "0".
std::string Int(const TIETiffTag* t) { return std::to_string(int64_t(Value(t))); }

std::string GpsPos(const TIEExifData& e, uint16_t tag, uint16_t refTag) {
    const TIETiffTag* t = Find(e.Gps, tag);
    const std::string ref = Text(Find(e.Gps, refTag));
    // Degrees, minutes and seconds are the first three values, each with two decimals, followed by
    // the reference letter. For example, 48, 51, 29.6 and "N" give 48.00° 51.00' 29.60'' N.
    // Missing values show as 0.00.
    return LocalPoint(Fmt("%.2f", Value(t, 0))) + "\u00b0 " + LocalPoint(Fmt("%.2f", Value(t, 1))) + "' " +
           LocalPoint(Fmt("%.2f", Value(t, 2))) + "'' " + ref;
}

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        // The lead byte gives the number of continuation bytes: 0 for ASCII, 1 for 110xxxxx, 2 for
        // 1110xxxx, 3 for 11110xxx, and any other byte rejects the string.
        const int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // For a multi-byte lead, all of its continuation bytes must lie inside the string.
        if (n < 0 || i + size_t(n) >= s.size() + (n == 0 ? 1 : 0)) return false;
        for (int k = 1; k <= n; ++k)
            if ((uint8_t(s[i + size_t(k)]) & 0xC0) != 0x80) return false;
        i += size_t(n) + 1;
    }
    return true;
}

// IPTC text is UTF-8 when the file says so and mostly 8-bit Windows text otherwise.
std::string IptcText(std::string s) {
    while (!s.empty() && s.back() == '\0') s.pop_back();
    // Carriage returns become spaces so that a value stays on one row.
    for (char& c : s)
        if (c == '\r') c = ' ';
    // Valid UTF-8 is kept as it is; anything else is treated as 8-bit text and converted.
    return ValidUtf8(s) ? s : AnsiToUtf8(s);
}

}  // namespace

std::string SizeText(int64_t bytes) {
    static const char* const kUnits[] = {"", "KB", "MB", "GB", "TB", "PB", "EB", "ZB"};
    // k starts at 1, so the smallest unit shown is KB. For example, 3000000 bytes exceeds 1024^2,
    // k becomes 2 and the result is "2.86 MB"; 1536 bytes gives "1.5 KB" after trailing zeros are
    // trimmed.
    int k = 1;
    const double size = double(bytes);
    while (k < 7 && size > std::pow(1024.0, k + 1)) ++k;
    std::string s = Fmt("%.2f", size / std::pow(1024.0, k));
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return LocalPoint(s) + " " + kUnits[k];
}

// Up to 8 bits the count is 2^bits, for example 256. 12 bits and 15 or 16 bits give fixed grouped
// counts. Other depths, such as 24, pass the bit count to text 887.
std::string ColorDepthText(int bits) {
    if (bits <= 0) return std::string();
    if (bits == 1) return LibraryText(200);
    if (bits <= 8) return FillLibraryText(886, std::to_string(1 << bits));
    if (bits == 12) return FillLibraryText(886, Grouped(4096));
    if (bits == 15 || bits == 16) return FillLibraryText(886, Grouped(65536));
    return FillLibraryText(887, std::to_string(bits));
}

std::string ExposureTimeText(double seconds) {
    // Microseconds are reduced by every factor from 10 down to 2 until none divides both. For
    // example, 0.004 s gives 4000/1000000, which becomes 1/250. 1/3 s stays 333333/1000000,
    // because the denominator has no factor 3.
    int64_t num = int64_t(seconds * 1000000.0), den = 1000000;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int n = 10; n >= 2; --n)
            if (num % n == 0 && den % n == 0) {
                num /= n;
                den /= n;
                changed = true;
            }
    }
    return std::to_string(num) + "/" + std::to_string(den);
}

int64_t CountUniqueColors(const TIEBitmap& bmp) {
    if (bmp.IsEmpty()) return 0;
    // One bit per 24-bit colour (2 MB), filled by every thread at once. Most
    // pixels repeat a colour seen before, so a plain read finds the bit set and
    // only a colour's first sighting pays for the atomic OR.
    std::vector<uint64_t> seen((1u << 24) / 64, 0);
    ParallelFor(0, bmp.Height(), [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const TRGB* c = bmp.Row(int32_t(y));
            for (int32_t x = 0; x < bmp.Width(); ++x) {
                // r, g and b are packed into a 24-bit key; word k >> 6 and bit k & 63 mark it. For
                // example, r=1, g=0, b=0 sets bit 1 of word 0. Alpha plays no part.
                const uint32_t k = uint32_t(c[x].r) | (uint32_t(c[x].g) << 8) | (uint32_t(c[x].b) << 16);
                std::atomic_ref<uint64_t> w(seen[k >> 6]);
                const uint64_t bit = uint64_t(1) << (k & 63);
                if (!(w.load(std::memory_order_relaxed) & bit)) w.fetch_or(bit, std::memory_order_relaxed);
            }
        }
    }, 64);
    int64_t n = 0;
    // The bits are counted after ParallelFor has returned, so relaxed ordering is enough for the
    // marks.
    for (uint64_t w : seen) n += std::popcount(w);
    return n;
}

namespace {

// The IJG luminance table at quality 50, in zigzag order as DQT stores it.
const int kStdLuminance[64] = {16, 11, 12, 14, 12, 10, 16, 14, 13, 14, 18, 17, 16, 19, 24, 40,
                               26, 24, 22, 22, 24, 49, 35, 37, 29, 40, 58, 51, 61, 60, 57, 51,
                               56, 55, 64, 72, 92, 78, 64, 68, 87, 69, 55, 56, 80, 109, 81, 87,
                               95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};

}  // namespace

int EstimateJpegQualityFromTable(const int table[64]) {
    // The quality whose IJG-scaled table lies nearest (sum of absolute
    // differences; the higher quality on a tie): exact for every file the
    // IJG code wrote, and the closest match for other encoders' tables.
    int best = -1;
    int64_t bestDistance = INT64_MAX;
    for (int q = 100; q >= 1; --q) {
        // Scaling follows the IJG rule: 5000/q below 50 and 200 - 2q from 50 up. For example, q=75
        // gives a scale of 50, so an entry of 16 becomes (800 + 50) / 100 = 8. q=100 gives a scale
        // of 0, and every entry clamps to 1.
        const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
        int64_t distance = 0;
        for (int k = 0; k < 64; ++k) {
            const int v = std::clamp((kStdLuminance[k] * scale + 50) / 100, 1, 32767);
            // Baseline files clamp to 255; tables above it are 16-bit ones.
            const int baseline = std::min(v, 255);
            // Each entry counts the smaller distance to the unclamped and the 255-clamped value,
            // so both baseline and 16-bit tables can match.
            distance += std::min(std::abs(table[k] - v), std::abs(table[k] - baseline));
        }
        // The loop runs from 100 down and replaces only on a strictly smaller distance, so ties
        // keep the higher quality. The result is never -1, because every distance is below
        // INT64_MAX.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = q;
        }
    }
    return best;
}

int EstimateJpegQuality(const std::string& fileName) {
    std::ifstream f(fileName, std::ios::binary);
    unsigned char m[2];
    // The file must start with the SOI marker FF D8; anything else gives -1.
    if (!f.read(reinterpret_cast<char*>(m), 2) || m[0] != 0xFF || m[1] != 0xD8) return -1;
    while (f.read(reinterpret_cast<char*>(m), 2)) {
        if (m[0] != 0xFF) return -1;
        // A second 0xFF is padding. Stepping back one byte lets it begin the next marker pair.
        if (m[1] == 0xFF) {  // fill byte before a marker
            f.seekg(-1, std::ios::cur);
            continue;
        }
        // EOI or the start of scan ends the search, so tables placed after the first scan are not
        // considered.
        if (m[1] == 0xD9 || m[1] == 0xDA) return -1;
        unsigned char l[2];
        if (!f.read(reinterpret_cast<char*>(l), 2)) return -1;
        // The length is big-endian and counts its own two bytes, so the body is len - 2 bytes.
        const int len = (l[0] << 8) | l[1];
        if (len < 2) return -1;
        if (m[1] != 0xDB) {
            f.seekg(len - 2, std::ios::cur);
            continue;
        }
        std::string seg(size_t(len - 2), '\0');
        if (!f.read(seg.data(), len - 2)) return -1;
        size_t i = 0;
        while (i < seg.size()) {
            // Each table has a byte with the precision in the high nibble and the table id in the
            // low nibble. Then follow 64 entries of one byte, or of two big-endian bytes when the
            // precision is nonzero.
            const int pq = uint8_t(seg[i]) >> 4, tq = uint8_t(seg[i]) & 15;
            const size_t n = pq ? 128 : 64;
            if (i + 1 + n > seg.size()) return -1;
            // Only table 0 is estimated, and the first one found is used. Other tables are stepped
            // over.
            if (tq == 0) {
                int table[64];
                for (int k = 0; k < 64; ++k)
                    table[k] = pq ? (uint8_t(seg[i + 1 + 2 * k]) << 8) | uint8_t(seg[i + 2 + 2 * k])
                                  : uint8_t(seg[i + 1 + k]);
                return EstimateJpegQualityFromTable(table);
            }
            i += 1 + n;
        }
    }
    return -1;
}

bool IsReadableFileName(const std::string& fileName) {
    return FileTypeFromExtension(fileName) != ioUnknown || IsRawFileName(fileName);
}

bool FormatCarriesIptc(int32_t fileType) {
    return fileType == ioJPEG || fileType == ioTIFF || fileType == ioPSD || fileType == ioRAW;
}

bool GpsDecimalPosition(const TIOParams& p, double& latitude, double& longitude) {
    const auto& gps = p.EXIF_Data.Gps;
    // The value is degrees plus minutes/60 plus seconds/3600, negated for an upper- or lower-case
    // 'S' or 'W'. For example, 48, 51, 29.6 gives 48.858222. Fewer than 3 values fail.
    auto degrees = [&](uint16_t tag, uint16_t refTag, char negative, double& out) {
        const TIETiffTag* t = Find(gps, tag);
        if (!t || t->Count < 3) return false;
        out = Value(t, 0) + Value(t, 1) / 60.0 + Value(t, 2) / 3600.0;
        const std::string ref = Text(Find(gps, refTag));
        if (!ref.empty() && (ref[0] == negative || ref[0] == negative + ('a' - 'A'))) out = -out;
        return true;
    };
    // Latitude is tags 2 and 1, longitude tags 4 and 3. A missing latitude returns false before
    // the longitude is touched.
    return degrees(2, 1, 'S', latitude) && degrees(4, 3, 'W', longitude);
}

std::vector<TInfoRow> GeneralInfoRows(const std::string& fileName, const TIOParams& p, const TIEBitmap& bmp) {
    namespace fs = std::filesystem;
    std::vector<TInfoRow> rows;
    const fs::path path(fileName);
    rows.push_back({"File Name:", path.filename().string()});
    std::string dir = path.parent_path().string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    rows.push_back({"Directory:", dir});
    rows.push_back({"Full Path:", fileName});
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // An unreadable size is passed to SizeText as -1.
    rows.push_back({"File Size:", SizeText(ec ? -1 : int64_t(size))});
    struct stat st {};
    // A failing stat throws std::runtime_error, not EIEException.
    if (::stat(fileName.c_str(), &st) != 0) throw std::runtime_error("Cannot read the file times of \"" + fileName + "\"");
    auto timeText = [](time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[64];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
        return std::string(buf);
    };
    // The birth time where the file system keeps one, else the status-change
    // time, the nearest the older interfaces know.
    time_t created = st.st_ctime;
    struct statx sx {};
    // The birth time is used only when statx reports STATX_BTIME in stx_mask; otherwise the
    // status-change time stays.
    if (::statx(AT_FDCWD, fileName.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        created = time_t(sx.stx_btime.tv_sec);
    rows.push_back({"Creation Time:", timeText(created)});
    rows.push_back({"Last Modification Time:", timeText(st.st_mtime)});
    rows.push_back({"Resolution:", std::to_string(p.DpiX) + " x " + std::to_string(p.DpiY) + " DPI"});
    rows.push_back({"Original Size:",
                    std::to_string(p.OriginalWidth) + " x " + std::to_string(p.OriginalHeight) + " pixels"});
    rows.push_back({"Current Size:", std::to_string(p.Width) + " x " + std::to_string(p.Height) + " pixels"});
    // The depth is bits per sample times samples; for example, 8 x 3 gives 24.
    rows.push_back({"Color Depth:", ColorDepthText(p.BitsPerSample * p.SamplesPerPixel)});
    // This scans every pixel of bmp, which may differ from the file when the image has been
    // edited.
    rows.push_back({"Number of Unique Colors:", std::to_string(CountUniqueColors(bmp))});
    const std::string ext = LowerExtension(fileName);
    if (ext == ".jpg" || ext == ".jpeg") {
        const int q = EstimateJpegQuality(fileName);
        // A failed estimate leaves the value empty but keeps the row.
        rows.push_back({"Estimated Quality:", q < 0 ? std::string() : std::to_string(q) + "%"});
    }
    return rows;
}

std::vector<TInfoRow> ExifInfoRows(const TIOParams& p) {
    const TIEExifData& e = p.EXIF_Data;
    // m, x and g look in the main, Exif and GPS directories. A missing tag yields an empty text or
    // "0" rather than dropping the row.
    auto m = [&](uint16_t tag) { return Find(e.Main, tag); };
    auto x = [&](uint16_t tag) { return Find(e.Exif, tag); };
    auto g = [&](uint16_t tag) { return Find(e.Gps, tag); };
    const TIETiffTag* area = x(37396);
    const TIETiffTag* loc = x(41492);
    const TIETiffTag* gpsVer = g(0);
    std::string version;
    if (gpsVer)
        for (size_t i = 0; i < 4; ++i) version += (i ? "." : "") + std::to_string(int(Value(gpsVer, i)));
    std::vector<TInfoRow> rows = {
        {"Image Description", Text(m(270))},
        {"Make", Text(m(271))},
        {"Model", Text(m(272))},
        {"Orientation", Int(m(274))},
        {"X Resolution", Num(Value(m(282)))},
        {"Y Resolution", Num(Value(m(283)))},
        {"Software", Text(m(305))},
        {"Date/Time", Text(m(306))},
        {"Copyright", Text(m(33432))},
        {"Exposure Time", ExposureTimeText(Value(x(33434))) + " sec"},
        {"F-Number", Num(Value(x(33437)))},
        {"Exposure Program", Int(x(34850))},
        {"Exif Version", VersionText(x(36864))},
        {"Date/Time Original", Text(x(36867))},
        {"Date/Time Digitized", Text(x(36868))},
        {"Compressed Bits Per Pixel", Num(Value(x(37122)))},
        {"Shutter Speed Value", Num(Value(x(37377)))},
        {"Aperture Value", Num(Value(x(37378)))},
        {"Brightness Value", Num(Value(x(37379)))},
        {"Exposure Bias Value", Num(Value(x(37380)))},
        {"Max Aperture Value", Num(Value(x(37381)))},
        {"Subject Distance", Num(Value(x(37382)))},
        {"Metering Mode", Int(x(37383))},
        {"Light Source", Int(x(37384))},
        {"Flash", Int(x(37385))},
        {"Focal Length", Num(Value(x(37386)))},
        {"Subsec Time", Text(x(37520))},
        {"Subsec Time Original", Text(x(37521))},
        {"Subsec Time Digitized", Text(x(37522))},
        {"FlashPix Version", VersionText(x(40960))},
        {"Color Space", Int(x(40961))},
        {"Exif Image Width", Int(x(40962))},
        {"Exif Image Height", Int(x(40963))},
        {"Related Sound File", Text(x(40964))},
        {"FocalPlane X Resolution", Num(Value(x(41486)))},
        {"FocalPlane Y Resolution", Num(Value(x(41487)))},
        {"FocalPlane Resolution Unit", Int(x(41488))},
        {"Exposure Index", Num(Value(x(41493)))},
        {"Sensing Method", Int(x(41495))},
        {"File Source", Int(x(41728))},
        {"Scene Type", Int(x(41729))},
        {"User Comment", UserComment(x(37510))},
        {"Camera Owner Name", Text(x(42032))},
        {"Body Serial Number", Text(x(42033))},
        {"Lens Make", Text(x(42035))},
        {"Lens Model", Text(x(42036))},
        {"Lens Serial Number", Text(x(42037))},
        {"Gamma", Num(Value(x(42240)))},
        {"Subject Area", Int(area) + ", " + std::to_string(int64_t(Value(area, 1))) + ", " +
                             std::to_string(int64_t(Value(area, 2))) + ", " + std::to_string(int64_t(Value(area, 3)))},
        {"Subject Location X", Int(loc)},
        {"Subject Location Y", std::to_string(int64_t(Value(loc, 1)))},
        {"XP Title", XpText(m(40091))},
        {"XP Comment", XpText(m(40092))},
        {"XP Author", XpText(m(40093))},
        {"XP Keywords", XpText(m(40094))},
        {"XP Subject", XpText(m(40095))},
        {"GPS Version ID", version},
        {"GPS Datestamp", Text(g(29))},
        {"GPS Altitude", Num(Value(g(6)))},
        {"GPS Latitude", GpsPos(e, 2, 1)},
        {"GPS Longitude", GpsPos(e, 4, 3)},
    };
    // Without EXIF data every value is cleared but the labels stay, so the row list keeps the same
    // length and order.
    if (!p.EXIF_HasEXIFData())
        for (auto& r : rows) r.Value.clear();
    return rows;
}

std::vector<TInfoRow> IptcInfoRows(const TIOParams& p, bool rawView) {
    std::vector<TInfoRow> rows;
    // The raw view lists every item as "(record, dataset)" in file order, whatever its record.
    if (rawView) {
        for (const auto& it : p.IPTC_Info)
            rows.push_back({"(" + std::to_string(it.Record) + ", " + std::to_string(it.DataSet) + ")",
                            IptcText(it.Data)});
        return rows;
    }
    static const struct {
        int dataset;
        const char* name;
    } kFields[] = {{5, "Title"},
                   {120, "Caption"},
                   {25, "Keywords"},
                   {40, "Special Instructions"},
                   {55, "Date Created"},
                   {60, "Time Created"},
                   {80, "By-line 1"},
                   {85, "By-line 2"},
                   {90, "City"},
                   {95, "State/Province"},
                   {100, "Country Code"},
                   {101, "Country Name"},
                   {103, "Original Transmission Reference"},
                   {110, "Credit"},
                   {115, "Source"},
                   {122, "Writer/Editor"},
                   {7, "Edit status"},
                   {10, "Urgency"},
                   {15, "Category"},
                   {20, "Supplemental Category"},
                   {22, "Fixture Identifier"},
                   {30, "Release Date"},
                   {35, "Release Time"},
                   {45, "Reference Service"},
                   {47, "Reference Date"},
                   {50, "Reference Number"},
                   {65, "Originating Program"},
                   {70, "Program Version"},
                   {75, "Object Cycle"},
                   {116, "Copyright Notice"},
                   {130, "Image Type"}};
    for (const auto& f : kFields) {
        std::string value;
        bool first = true;
        for (const auto& it : p.IPTC_Info) {
            // Only record 2 is shown here. Keywords (dataset 25) collect every occurrence, joined
            // with ", "; the other fields take the first occurrence. A field with no item still
            // gets a row with an empty value.
            if (it.Record != 2 || it.DataSet != f.dataset) continue;
            if (f.dataset != 25) {
                value = IptcText(it.Data);
                break;
            }
            value += (first ? "" : ", ") + IptcText(it.Data);
            first = false;
        }
        rows.push_back({f.name, value});
    }
    return rows;
}

}  // namespace tavelo
