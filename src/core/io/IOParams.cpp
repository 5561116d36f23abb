/*
 * Converts text between UTF-8, UTF-16 and stored Windows-1252 bytes, and serializes a TIOParams
 * set to and from a versioned binary stream. The stream starts with the magic string and an int32
 * version; ioparams::VisitFields then walks the fields in layout order, calling the same member
 * names on a Writer or a Reader, so one field list defines both directions. Reader checks lengths
 * against the bytes remaining and throws EIEException at the first damage. Saving builds the whole
 * stream in memory before writing, and loading fills a copy that replaces the set only after a
 * full read.
 */
#include "core/io/IOParams.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "core/base/AtomicFile.h"
#include "core/base/EIEException.h"
#include "core/base/Stream.h"
#include "core/base/Text.h"
#include "core/io/IOParamsFields.h"

namespace tavelo {

namespace {

// Windows-1252 0x80..0x9F; the five undefined bytes map to the C1 controls of
// the same value so that every byte survives a round trip.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes below 0x80 and from 0xA0 up equal their code points, e.g. 0xE9 gives U+00E9; only
// 0x80..0x9F go through the table.
char16_t AnsiCharToUnicode(uint8_t c) {
    if (c >= 0x80 && c < 0xA0) return kCp1252High[c - 0x80];
    return char16_t(c);
}

// Inverse of AnsiCharToUnicode: returns the byte value, or -1 when the code point has no
// single-byte form, found by a linear search of the 32 table entries.
int UnicodeToAnsiChar(char32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return int(u);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u) return 0x80 + i;
    return -1;
}

// Chooses 1 to 4 bytes by the code point's range, e.g. U+00E9 falls in the two-byte range: 0xC0 |
// (0xE9 >> 6) = 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3F));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

}  // namespace

// Each input byte yields one code point, so the output is at least the input's length; the reserve
// covers pure-ASCII text in one allocation.
std::string AnsiToUtf8(const std::string& ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (char c : ansi) AppendUtf8(out, AnsiCharToUnicode(uint8_t(c)));
    return out;
}

// Code points not found in the code page become '?', so text outside Windows-1252 does not
// survive.
std::string Utf8ToAnsi(const std::string& utf8) {
    std::string out;
    for (char32_t u : DecodeUtf8(utf8)) {
        int a = UnicodeToAnsiChar(u);
        out += a < 0 ? '?' : char(a);
    }
    return out;
}

// Code points above U+FFFF become surrogate pairs, e.g. U+1F600: 0x1F600 - 0x10000 = 0xF600, high
// unit 0xD800 + (0xF600 >> 10) = 0xD83D, low unit 0xDC00 + 0x200 = 0xDE00.
std::u16string Utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    for (char32_t u : DecodeUtf8(utf8)) {
        if (u >= 0x10000) {
            u -= 0x10000;
            out += char16_t(0xD800 + (u >> 10));
            out += char16_t(0xDC00 + (u & 0x3FF));
        } else {
            out += char16_t(u);
        }
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t u = s[i];
        // A high surrogate is combined only when the next unit is a low surrogate; the extra
        // increment skips the consumed low unit.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        AppendUtf8(out, u);
    }
    return out;
}

// Returns days with the time of day as the fraction. tm_gmtoff shifts the UTC seconds to local
// wall-clock seconds, the millisecond remainder adds back what time_t drops, and 25569 is the day
// count from 1899-12-30 to 1970-01-01, so the Unix epoch at UTC offset zero gives exactly 25569.0.
double NowAsDateTime() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    // Local wall-clock time counted from 1899-12-30.
    const double secs = double(t + local.tm_gmtoff) +
                        double(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000) / 1000.0;
    return 25569.0 + secs / 86400.0;
}

// Only TGA_Date needs code; every other field takes its in-class default.
TIOParams::TIOParams() {
    TGA_Date = NowAsDateTime();
}

// Assigning a fresh set also resets TGA_Date to the current time.
void TIOParams::SetDefaults() { *this = TIOParams(); }

namespace {

// Bound on nested DICOM sequence levels while reading, so deeply nested input fails with
// EIEException instead of recursing without limit.
constexpr int kMaxDicomDepth = 32;

// Writes each field in its stored form; the name argument exists only so Writer offers the same
// members as Reader, which puts names into its error messages.
struct Writer {
    TStream& s;
    // int32 size, then the bytes; an empty string is just the zero size.
    void Bytes(const std::string& b) {
        s.WriteInt32(int32_t(b.size()));
        if (!b.empty()) s.Write(b.data(), b.size());
    }
    void I32(const char*, int32_t& v) { s.WriteInt32(v); }
    // Only the low byte is stored, so values outside 0..255 do not survive; Reader widens the byte
    // back to int32.
    void I32Byte(const char*, int32_t& v) { s.WriteByte(uint8_t(v)); }
    void Bool(const char*, bool& v) { s.WriteBool(v); }
    void Dbl(const char*, double& v) { s.WriteDouble(v); }
    // The int32 conversion drops any fraction.
    void DblAsI32(const char*, double& v) { s.WriteInt32(int32_t(v)); }
    void Enum(const char*, uint8_t& v) { s.WriteByte(v); }
    void Col(const char*, TRGB& c) { s.Write(&c, 3); }
    void Ansi(const char*, std::string& v) { Bytes(Utf8ToAnsi(v)); }
    // int32 unit count, then each UTF-16 unit as int16; Reader assembles units low byte first.
    void Wide(const char*, std::u16string& v) {
        s.WriteInt32(int32_t(v.size()));
        for (char16_t c : v) s.WriteInt16(int16_t(c));
    }
    // A UTF-16 field stored the ANSI way: UTF-16 to UTF-8 to Windows-1252.
    void AnsiWide(const char* n, std::u16string& v) {
        std::string u = Utf16ToUtf8(v);
        Ansi(n, u);
    }
    void List(const char* n, std::vector<std::string>& v) {
        s.WriteInt32(int32_t(v.size()));
        for (auto& e : v) Ansi(n, e);
    }
    void Block(const char*, std::string& v) { Bytes(v); }
    // int32 entry count, then three bytes per entry in one write.
    void ColorMap(const char*, std::vector<TRGB>& v) {
        s.WriteInt32(int32_t(v.size()));
        if (!v.empty()) s.Write(v.data(), v.size() * 3);
    }
    // A leading zero byte, an int32 count, then per marker its type byte and length-prefixed data;
    // Reader discards the leading byte.
    void Markers(const char*, std::vector<TIEJpegMarker>& v) {
        s.WriteByte(0);
        s.WriteInt32(int32_t(v.size()));
        for (auto& m : v) {
            s.WriteByte(m.Type);
            Bytes(m.Data);
        }
    }
    // A leading int32 zero, a count, then record, dataset and length-prefixed data per item;
    // Reader discards the leading int32.
    void Iptc(const char*, std::vector<TIEIPTCItem>& v) {
        s.WriteInt32(0);
        s.WriteInt32(int32_t(v.size()));
        for (auto& it : v) {
            s.WriteInt32(it.Record);
            s.WriteInt32(it.DataSet);
            Bytes(it.Data);
        }
    }
    void Dicom(const char*, TIEDicomTags& t) { DicomBlock(t); }
    // Writes layout 3: a version byte, an int32 tag count, then per tag a 32-byte header (group
    // and element little-endian in bytes 0-3, type in byte 4, data length little-endian in bytes
    // 16-19, the rest zero), the data, an int32 child count and each child list recursively.
    void DicomBlock(const TIEDicomTags& t) {
        s.WriteByte(3);
        s.WriteInt32(int32_t(t.Tags.size()));
        for (const auto& tag : t.Tags) {
            uint8_t head[32] = {};
            head[0] = uint8_t(tag.Group);
            head[1] = uint8_t(tag.Group >> 8);
            head[2] = uint8_t(tag.Element);
            head[3] = uint8_t(tag.Element >> 8);
            head[4] = tag.DataType;
            const uint32_t n = uint32_t(tag.Data.size());
            head[16] = uint8_t(n);
            head[17] = uint8_t(n >> 8);
            head[18] = uint8_t(n >> 16);
            head[19] = uint8_t(n >> 24);
            s.Write(head, 32);
            if (n > 0) s.Write(tag.Data.data(), n);
            s.WriteInt32(int32_t(tag.Children.size()));
            for (const auto& c : tag.Children) DicomBlock(c);
        }
    }
    void IcoSizes(const char*, std::array<TIOParams::TIcoSize, 32>& v) {
        for (auto& e : v) {
            s.WriteInt32(e.cx);
            s.WriteInt32(e.cy);
        }
    }
    void IcoBits(const char*, std::array<int32_t, 32>& v) {
        for (auto e : v) s.WriteInt32(e);
    }
    void UserWB(const char*, std::array<double, 4>& v) {
        for (auto e : v) s.WriteDouble(e);
    }
    void Skip(int count) {  // gaps exist only in older layouts
        for (int i = 0; i < count; ++i) s.WriteByte(0);
    }
    // Writes nothing; the matching Reader member sets the field to 0 without consuming bytes.
    void Zero(int32_t&) {}
    // The EXIF data goes out as the length-prefixed TIFF block built by MetaDataBlock.
    void Meta(TIOParams& p) { Bytes(p.MetaDataBlock()); }
};

// Reads fields in the same order and encoding as Writer; every failed read or implausible length
// calls Fail, and LoadFromStream reads into a copy, so a damaged stream leaves no half-filled set
// behind.
struct Reader {
    TStream& s;

    // Static so LoadFromStream can also report a bad version; the name tells which field broke.
    [[noreturn]] static void Fail(const char* name) {
        throw EIEException(std::string("File stream is corrupt: the parameter set is damaged at ") + name);
    }
    int32_t RI32(const char* n) {
        int32_t v;
        if (!s.ReadInt32(v)) Fail(n);
        return v;
    }
    uint8_t RU8(const char* n) {
        uint8_t v;
        if (!s.ReadByte(v)) Fail(n);
        return v;
    }
    double RDbl(const char* n) {
        double v;
        if (!s.ReadDouble(v)) Fail(n);
        return v;
    }
    // A count of items of at least minItemBytes each; checked against what remains.
    int32_t Count(const char* n, int64_t minItemBytes) {
        const int32_t c = RI32(n);
        // The int64 product cannot overflow, e.g. 600,000,000 items of 12 bytes is 7.2e9;
        // rejecting before any loop bounds the work by the stream's size.
        if (c < 0 || int64_t(c) * minItemBytes > s.Remaining()) Fail(n);
        return c;
    }
    std::string RBytes(const char* n, int32_t len) {
        // The string is sized first; a zero length returns it empty without touching the stream.
        std::string out(size_t(len), '\0');
        if (len > 0 && s.Read(out.data(), size_t(len)) != size_t(len)) Fail(n);
        return out;
    }
    // Minimum item size 1, so the block length can never exceed the bytes that remain.
    std::string RBlock(const char* n) { return RBytes(n, Count(n, 1)); }

    void I32(const char* n, int32_t& v) { v = RI32(n); }
    void I32Byte(const char* n, int32_t& v) { v = RU8(n); }
    void Bool(const char* n, bool& v) { v = RU8(n) != 0; }
    void Dbl(const char* n, double& v) { v = RDbl(n); }
    void DblAsI32(const char* n, double& v) { v = RI32(n); }
    void Enum(const char* n, uint8_t& v) { v = RU8(n); }
    void Col(const char* n, TRGB& c) {
        TRGB t;
        if (s.Read(&t, 3) != 3) Fail(n);
        c = t;
    }
    // Windows-1252 bytes in the stream become UTF-8 in memory.
    void Ansi(const char* n, std::string& v) { v = AnsiToUtf8(RBlock(n)); }
    void Wide(const char* n, std::u16string& v) {
        // Count checks two bytes per unit; each unit is then assembled low byte first.
        const int32_t c = Count(n, 2);
        std::string raw = RBytes(n, c * 2);
        std::u16string out(size_t(c), u'\0');
        for (int32_t i = 0; i < c; ++i)
            out[size_t(i)] = char16_t(uint8_t(raw[size_t(2 * i)]) | (uint8_t(raw[size_t(2 * i + 1)]) << 8));
        v = std::move(out);
    }
    // Windows-1252 to UTF-8 to UTF-16, the reverse of Writer::AnsiWide.
    void AnsiWide(const char* n, std::u16string& v) { v = Utf8ToUtf16(AnsiToUtf8(RBlock(n))); }
    void List(const char* n, std::vector<std::string>& v) {
        // Each item needs at least its 4-byte length prefix.
        const int32_t c = Count(n, 4);
        std::vector<std::string> out;
        for (int32_t i = 0; i < c; ++i) out.push_back(AnsiToUtf8(RBlock(n)));
        v = std::move(out);
    }
    void Block(const char* n, std::string& v) { v = RBlock(n); }
    // Unlike Count, a negative count just yields an empty map instead of failing.
    void ColorMap(const char* n, std::vector<TRGB>& v) {
        const int32_t c = RI32(n);
        v.clear();
        if (c <= 0) return;
        if (int64_t(c) * 3 > s.Remaining()) Fail(n);
        v.resize(size_t(c));
        if (s.Read(v.data(), size_t(c) * 3) != size_t(c) * 3) Fail(n);
    }
    // Discards the leading byte; each marker needs at least 5 bytes, its type plus the length
    // prefix.
    void Markers(const char* n, std::vector<TIEJpegMarker>& v) {
        RU8(n);
        const int32_t c = Count(n, 5);
        std::vector<TIEJpegMarker> out;
        for (int32_t i = 0; i < c; ++i) {
            TIEJpegMarker m;
            m.Type = RU8(n);
            m.Data = RBlock(n);
            out.push_back(std::move(m));
        }
        v = std::move(out);
    }
    // Discards the leading int32; each item needs at least 12 bytes: record, dataset and length
    // prefix.
    void Iptc(const char* n, std::vector<TIEIPTCItem>& v) {
        RI32(n);
        const int32_t c = Count(n, 12);
        std::vector<TIEIPTCItem> out;
        for (int32_t i = 0; i < c; ++i) {
            TIEIPTCItem it;
            it.Record = RI32(n);
            it.DataSet = RI32(n);
            it.Data = RBlock(n);
            out.push_back(std::move(it));
        }
        v = std::move(out);
    }
    // Accepts versions 0 to 3: 0 is an empty list, 1 has tags without children, 2 stores each
    // tag's child count in one byte, 3 in an int32. Depth counts from 0 at the top list, and going
    // past kMaxDicomDepth fails.
    TIEDicomTags DicomBlock(const char* n, int depth) {
        if (depth > kMaxDicomDepth) Fail(n);
        TIEDicomTags t;
        const uint8_t ver = RU8(n);
        if (ver == 0) return t;
        const int32_t c = Count(n, 32);
        for (int32_t i = 0; i < c; ++i) {
            uint8_t head[32];
            if (s.Read(head, 32) != 32) Fail(n);
            TIEDicomTag tag;
            tag.Group = uint16_t(head[0] | (head[1] << 8));
            tag.Element = uint16_t(head[2] | (head[3] << 8));
            tag.DataType = TIEDicomTagType(head[4]);
            // Little-endian from header bytes 16-19; a length with the top bit set turns negative
            // as int32 and is rejected below.
            const int32_t len = int32_t(uint32_t(head[16]) | (uint32_t(head[17]) << 8) |
                                        (uint32_t(head[18]) << 16) | (uint32_t(head[19]) << 24));
            if (len < 0 || len > s.Remaining()) Fail(n);
            tag.Data = RBytes(n, len);
            if (ver >= 2) {
                int32_t children;
                if (ver == 2) children = RU8(n);
                else children = Count(n, 1);
                // Each child list takes at least its version byte, so more children than remaining
                // bytes means damage.
                if (children > s.Remaining()) Fail(n);
                for (int32_t k = 0; k < children; ++k) tag.Children.push_back(DicomBlock(n, depth + 1));
            }
            t.Tags.push_back(std::move(tag));
        }
        return t;
    }
    void Dicom(const char* n, TIEDicomTags& t) { t = DicomBlock(n, 0); }
    // Fixed 32 entries with no count in the stream: 256 bytes of cx, cy int32 pairs.
    void IcoSizes(const char* n, std::array<TIOParams::TIcoSize, 32>& v) {
        for (auto& e : v) {
            e.cx = RI32(n);
            e.cy = RI32(n);
        }
    }
    void IcoBits(const char* n, std::array<int32_t, 32>& v) {
        for (auto& e : v) e = RI32(n);
    }
    void UserWB(const char* n, std::array<double, 4>& v) {
        for (auto& e : v) e = RDbl(n);
    }
    // Consumes and ignores the gap bytes that Writer::Skip fills with zeros.
    void Skip(int count) {
        for (int i = 0; i < count; ++i) RU8("a skipped field");
    }
    void Zero(int32_t& v) { v = 0; }
    void Meta(TIOParams& p) {
        const std::string block = RBlock("the metadata block");
        // An empty block clears EXIF_Data instead of being parsed.
        if (block.empty()) p.EXIF_Data.Clear();
        else p.ReadMetaDataBlock(block);
    }
};

}  // namespace

void TIOParams::SaveToStream(TStream& stream) const { SaveToStreamAsVersion(stream, kCurrentVersion); }

void TIOParams::SaveToStreamAsVersion(TStream& stream, int32_t version) const {
    // Versions outside 0..kCurrentVersion are rejected before anything is written.
    if (version < 0 || version > kCurrentVersion) throw std::invalid_argument("unsupported parameter stream version");
    // Built in memory first so that a failing conversion writes nothing half-way.
    TMemoryStream mem;
    // Magic string, then the int32 version, then the fields of that version's layout.
    mem.WriteShortString(kMagic);
    mem.WriteInt32(version);
    Writer w{mem};
    // The const_cast is needed because VisitFields takes a mutable set shared with Reader; the
    // Writer members only read fields.
    ioparams::VisitFields(const_cast<TIOParams&>(*this), version, w);
    stream.Write(mem.Data().data(), mem.Data().size());
}

// With checkMagicString false the stream must start at the int32 version.
void TIOParams::LoadFromStream(TStream& stream, bool checkMagicString) {
    Reader r{stream};
    if (checkMagicString) {
        int32_t len = 0;
        // The magic must be an int32 length of 15 followed by the 15 characters of kMagic.
        bool ok = stream.ReadInt32(len) && len == 15;
        if (ok) {
            char buf[15];
            ok = stream.Read(buf, 15) == 15 && std::string(buf, 15) == kMagic;
        }
        if (!ok)
            throw EIEException(
                "Invalid TIOParams stream. Do not use TIOParams.LoadFromStream or LoadFromFile to load "
                "parameters from image files");
    }
    int32_t version = r.RI32("the version");
    if (version < 0) Reader::Fail("the version");
    // A version newer than this program is read with the current layout.
    if (version > kCurrentVersion) version = kCurrentVersion;
    // Read into a copy: a damaged stream leaves this set as it was.
    auto tmp = std::make_unique<TIOParams>(*this);
    // Reset so that a layout which does not visit Dictionary yields {} rather than the value
    // copied from this set.
    tmp->Dictionary = u"{}";
    ioparams::VisitFields(*tmp, version, r);
    *this = std::move(*tmp);
}

// Serializes in memory first, then hands the finished bytes to WriteFileAtomic.
void TIOParams::SaveToFile(const std::string& fileName) const {
    TMemoryStream mem;
    SaveToStream(mem);
    WriteFileAtomic(fileName, mem.Data());
}

// Reads one stream from the start of the file; LoadFromStream's exceptions pass through unchanged.
void TIOParams::LoadFromFile(const std::string& fileName, bool checkMagicString) {
    TFileStream f(fileName, TFileStream::fmOpenRead);
    LoadFromStream(f, checkMagicString);
}

}  // namespace tavelo
