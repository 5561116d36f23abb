// The metadata block of a parameter stream: a little TIFF byte stream that
// carries only directories (no image data).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/EIEException.h"
#include "core/io/IOParams.h"
#include "core/io/TiffTags.h"

namespace tavelo {

namespace {

// These tags hold an offset to a nested directory instead of data. Dir returns them apart from the
// tag list, and MetaDataBlock rebuilds them when writing.
constexpr uint16_t kTagExifIFD = 34665;
constexpr uint16_t kTagGpsIFD = 34853;
constexpr uint16_t kTagInteropIFD = 40965;

// Writes little-endian into a buffer the caller has already sized. operator[] does not grow the
// string, so at plus 2 (or plus 4 for Put32) must lie within b.
void Put16(std::string& b, size_t at, uint16_t v) {
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}
void Put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (8 * i));
}

// Builds a LONG pointer entry whose four zero bytes setPointer patches with the real offset once
// the layout is known.
TIETiffTag PointerTag(uint16_t tag) {
    TIETiffTag t;
    t.Tag = tag;
    t.Type = 4;
    t.Count = 1;
    t.Data.assign(4, '\0');
    return t;
}

// Counts the bytes a directory takes: the entry count, 12 bytes per entry, the next link, and
// out-of-line data rounded up to even. Example: three tags, one holding 9 bytes, give 2 + 36 + 4 +
// 10 = 52.
size_t DirSize(const std::vector<TIETiffTag>& tags) {
    size_t n = 2 + 12 * tags.size() + 4;
    for (const auto& t : tags)
        if (t.Data.size() > 4) n += (t.Data.size() + 1) & ~size_t(1);
    return n;
}

// Writes one directory at 'at' (next-directory link 0); pointer tags get their
// targets from 'targets'.
void WriteDir(std::string& b, size_t at, std::vector<TIETiffTag> tags) {
    // Sorting the copy by tag keeps equal tags in input order. The out-of-line data then starts
    // right after the entries, which matches the space DirSize reserved.
    std::stable_sort(tags.begin(), tags.end(), [](const auto& x, const auto& y) { return x.Tag < y.Tag; });
    Put16(b, at, uint16_t(tags.size()));
    size_t data = at + 2 + 12 * tags.size() + 4;
    for (size_t i = 0; i < tags.size(); ++i) {
        const auto& t = tags[i];
        const size_t e = at + 2 + 12 * i;
        Put16(b, e, t.Tag);
        Put16(b, e + 2, t.Type);
        Put32(b, e + 4, t.Count);
        // Values of up to four bytes go left-aligned into the offset field, and the unused bytes
        // keep the zeros of the freshly made buffer.
        if (t.Data.size() <= 4) {
            std::memcpy(&b[e + 8], t.Data.data(), t.Data.size());
        } else {
            Put32(b, e + 8, uint32_t(data));
            std::memcpy(&b[data], t.Data.data(), t.Data.size());
            data += (t.Data.size() + 1) & ~size_t(1);
        }
    }
    Put32(b, at + 2 + 12 * tags.size(), 0);
}

// Negative input is stored as 0/1. Example: 300 gives 300/1.
std::string Rational(int32_t v) {
    std::string d(8, '\0');
    Put32(d, 0, uint32_t(v < 0 ? 0 : v));
    Put32(d, 4, 1);
    return d;
}

// Reads a TIFF byte stream in either byte order and fails through EIEException on any read outside
// the buffer. It keeps a reference to the string, so the string must outlive the reader.
class TiffReader {
public:
    explicit TiffReader(const std::string& b) : fB(b) {
        if (b.size() < 8) Fail();
        if (b[0] == 'I' && b[1] == 'I') fBig = false;
        else if (b[0] == 'M' && b[1] == 'M') fBig = true;
        else Fail();
        if (U16(2) != 42) Fail();
    }
    [[noreturn]] static void Fail() {
        throw EIEException("File stream is corrupt: the parameter set's metadata block is not a valid TIFF stream");
    }
    uint32_t FirstDir() const { return U32(4); }
    uint16_t U16(size_t at) const {
        if (at + 2 > fB.size()) Fail();
        const uint8_t a = uint8_t(fB[at]), c = uint8_t(fB[at + 1]);
        return fBig ? uint16_t((a << 8) | c) : uint16_t(a | (c << 8));
    }
    uint32_t U32(size_t at) const {
        if (at + 4 > fB.size()) Fail();
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint32_t byte = uint8_t(fB[at + size_t(i)]);
            v |= fBig ? byte << (8 * (3 - i)) : byte << (8 * i);
        }
        return v;
    }
    // Reads the directory at 'at'; sub-directory pointers are returned apart.
    std::vector<TIETiffTag> Dir(uint32_t at, std::vector<std::pair<uint16_t, uint32_t>>& pointers) const {
        std::vector<TIETiffTag> out;
        const uint16_t n = U16(at);
        // The entry count is at most 65535 and the sum is taken in 64 bits, so it cannot wrap
        // before the size check.
        if (uint64_t(at) + 2 + 12ull * n + 4 > fB.size()) Fail();
        for (uint32_t i = 0; i < n; ++i) {
            const size_t e = size_t(at) + 2 + 12 * i;
            TIETiffTag t;
            t.Tag = U16(e);
            t.Type = U16(e + 2);
            t.Count = U32(e + 4);
            if (t.Tag == kTagExifIFD || t.Tag == kTagGpsIFD || t.Tag == kTagInteropIFD) {
                pointers.emplace_back(t.Tag, U32(e + 8));
                continue;
            }
            const int unit = TiffTypeSize(t.Type);
            if (unit == 0) continue;  // unknown field types are skipped, as TIFF readers must
            const uint64_t total = uint64_t(t.Count) * uint64_t(unit);
            size_t src = e + 8;
            if (total > 4) {
                // Larger values sit at the offset stored in the entry, and the whole span is
                // checked before copying.
                src = U32(e + 8);
                if (uint64_t(src) + total > fB.size()) Fail();
            }
            t.Data.assign(fB, src, size_t(total));
            // Data is kept little-endian whatever the source order, so a parsed big-endian block
            // writes back correctly through WriteDir.
            if (fBig) SwapToLittle(t.Data, t.Type);
            out.push_back(std::move(t));
        }
        return out;
    }

private:
    static void SwapToLittle(std::string& d, uint16_t type) {
        int elem = TiffTypeSize(type);
        if (type == 5 || type == 10) elem = 4;  // a rational is two longs
        if (elem <= 1) return;
        for (size_t i = 0; i + size_t(elem) <= d.size(); i += size_t(elem)) std::reverse(&d[i], &d[i] + elem);
    }
    const std::string& fB;
    bool fBig = false;
};

}  // namespace

// Lays out the header, then the main directory at offset 8, then the Exif, Interop and GPS
// directories back to back. Each start is found by summing DirSize before any byte is written.
// Without EXIF data, the main directory holds just the description, both resolutions and tag 296.
// With EXIF data, an Exif directory is written whenever Exif or Interop tags exist, because the
// Interop pointer lives inside it.
std::string TIOParams::MetaDataBlock() const {
    std::vector<TIETiffTag> main, exif = EXIF_Data.Exif;
    if (EXIF_HasEXIFData()) {
        main = EXIF_Data.Main;
        if (!EXIF_Data.Exif.empty() || !EXIF_Data.Interop.empty()) main.push_back(PointerTag(kTagExifIFD));
        if (!EXIF_Data.Gps.empty()) main.push_back(PointerTag(kTagGpsIFD));
        if (!EXIF_Data.Interop.empty()) exif.push_back(PointerTag(kTagInteropIFD));
    } else {
        TIETiffTag desc;
        desc.Tag = 270;
        desc.Type = 2;
        desc.Data = Utf8ToAnsi(TIFF_ImageDescription);
        desc.Data += '\0';
        // The count includes the terminating zero byte.
        desc.Count = uint32_t(desc.Data.size());
        main.push_back(desc);
        main.push_back(TIETiffTag{282, 5, 1, Rational(DpiX)});
        main.push_back(TIETiffTag{283, 5, 1, Rational(DpiY)});
        main.push_back(TIETiffTag{296, 3, 1, std::string("\x02\x00", 2)});
    }
    // These flags must match the pointer tags pushed above, or a pointer would aim at a directory
    // that is never written.
    const bool hasExifDir = EXIF_HasEXIFData() && (!EXIF_Data.Exif.empty() || !EXIF_Data.Interop.empty());
    const bool hasInterop = EXIF_HasEXIFData() && !EXIF_Data.Interop.empty();
    const bool hasGps = EXIF_HasEXIFData() && !EXIF_Data.Gps.empty();

    const size_t off0 = 8;
    const size_t offExif = off0 + DirSize(main);
    const size_t offInterop = offExif + (hasExifDir ? DirSize(exif) : 0);
    const size_t offGps = offInterop + (hasInterop ? DirSize(EXIF_Data.Interop) : 0);
    const size_t total = offGps + (hasGps ? DirSize(EXIF_Data.Gps) : 0);

    // A list without the tag is left alone, so the calls below do nothing for absent directories.
    auto setPointer = [](std::vector<TIETiffTag>& tags, uint16_t tag, size_t offset) {
        for (auto& t : tags)
            if (t.Tag == tag) Put32(t.Data, 0, uint32_t(offset));
    };
    setPointer(main, kTagExifIFD, offExif);
    setPointer(main, kTagGpsIFD, offGps);
    setPointer(exif, kTagInteropIFD, offInterop);

    std::string b(total, '\0');
    b[0] = 'I';
    b[1] = 'I';
    Put16(b, 2, 42);
    Put32(b, 4, uint32_t(off0));
    WriteDir(b, off0, main);
    if (hasExifDir) WriteDir(b, offExif, exif);
    if (hasInterop) WriteDir(b, offInterop, EXIF_Data.Interop);
    if (hasGps) WriteDir(b, offGps, EXIF_Data.Gps);
    return b;
}

// Follows only the first main directory and, for each kind, the first Exif and the first GPS
// pointer. Interop is read only through the Exif directory, and pointers found inside GPS or
// Interop are dropped.
TIEExifData ParseExifTiff(const std::string& block) {
    TiffReader r(block);
    TIEExifData data;
    std::vector<std::pair<uint16_t, uint32_t>> pointers, exifPointers, ignored;
    data.Main = r.Dir(r.FirstDir(), pointers);
    for (const auto& [tag, offset] : pointers) {
        if (tag == kTagExifIFD && data.Exif.empty()) {
            data.Exif = r.Dir(offset, exifPointers);
            for (const auto& [t2, o2] : exifPointers)
                if (t2 == kTagInteropIFD && data.Interop.empty()) data.Interop = r.Dir(o2, ignored);
        } else if (tag == kTagGpsIFD && data.Gps.empty()) {
            data.Gps = r.Dir(offset, ignored);
        }
    }
    // Directories are kept in tag order, the order a writer must use.
    for (auto* dir : {&data.Main, &data.Exif, &data.Gps, &data.Interop})
        std::stable_sort(dir->begin(), dir->end(), [](const auto& a, const auto& b) { return a.Tag < b.Tag; });
    return data;
}

void TIOParams::ReadMetaDataBlock(const std::string& block) {
    TIEExifData data = ParseExifTiff(block);
    bool plain = data.Exif.empty() && data.Gps.empty() && data.Interop.empty();
    for (const auto& t : data.Main)
        if (t.Tag != 270 && t.Tag != 282 && t.Tag != 283 && t.Tag != 296) plain = false;
    // Any tag beyond the four that MetaDataBlock writes for a set without EXIF makes the whole
    // parse the new EXIF_Data, leaving the description and DPI as they were. Example: a main
    // directory holding tags 270 and 282 alone counts as plain.
    if (!plain) {
        EXIF_Data = std::move(data);
        return;
    }
    // Only the description and resolution: no EXIF data in this set.
    EXIF_Data.Clear();
    for (const auto& t : data.Main) {
        if (t.Tag == 270 && t.Type == 2) {
            std::string s = t.Data;
            // The description ends at the first zero byte.
            if (const auto z = s.find('\0'); z != std::string::npos) s.resize(z);
            TIFF_ImageDescription = AnsiToUtf8(s);
        } else if ((t.Tag == 282 || t.Tag == 283) && t.Type == 5 && t.Data.size() >= 8) {
            const double num = TiffUInt32(t.Data, 0), den = TiffUInt32(t.Data, 4);
            // Example: 720/7 gives 102.857..., which rounds to 103. A zero denominator gives 0,
            // and the quotient is capped at the int32 maximum before conversion.
            const int32_t dpi = den == 0 ? 0 : int32_t(std::nearbyint(std::min(num / den, 2147483647.0)));
            (t.Tag == 282 ? DpiX : DpiY) = dpi;
        }
    }
}

}  // namespace tavelo
