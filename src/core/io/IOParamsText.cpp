// Text forms of the parameter-set fields, for the command line.
#include <charconv>
#include <stdexcept>

#include "core/io/IOParams.h"
#include "core/io/IOParamsFields.h"

namespace tavelo {

namespace {

// to_chars without a format gives the shortest text that reads back to the same double, for
// example 0.5 as "0.5".
std::string DoubleText(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// An empty string yields no items, while a trailing separator yields a final empty item: "a,b,"
// gives a, b and an empty string.
std::vector<std::string> Split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    if (s.empty()) return out;
    size_t start = 0;
    while (true) {
        const size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + sep.size();
    }
    return out;
}

// Joins items with " | ", the separator that Setter::List splits on, so printed lists read back.
// Example: a and b give "a | b".
std::string Join(const std::vector<std::string>& items) {
    std::string r;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) r += " | ";
        r += items[i];
    }
    return r;
}

// Strips only spaces and tabs, so an all-blank string becomes empty.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

[[noreturn]] void Bad(const std::string& name, const std::string& value) {
    throw std::invalid_argument("invalid value \"" + value + "\" for " + name);
}

// The whole trimmed text must parse: " 12 " gives 12, while "12a", "", "+5" or, for uint8_t, the
// out-of-range "300" all throw invalid_argument.
template <class T>
T ParseNumber(const std::string& name, const std::string& text) {
    const std::string t = Trim(text);
    T v{};
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) Bad(name, text);
    return v;
}

// Builds one name-and-text pair per visited field. Aggregate fields print only a size or count, so
// their text cannot be read back. The Printer never writes through the references it receives.
struct Printer {
    const TIOParams& p;
    std::vector<TIOParams::TFieldText> out;
    void Add(const char* n, std::string v) { out.push_back({n, std::move(v)}); }
    void I32(const char* n, int32_t& v) { Add(n, std::to_string(v)); }
    void I32Byte(const char* n, int32_t& v) { Add(n, std::to_string(v)); }
    void Bool(const char* n, bool& v) { Add(n, v ? "1" : "0"); }
    void Dbl(const char* n, double& v) { Add(n, DoubleText(v)); }
    void DblAsI32(const char* n, double& v) { Add(n, DoubleText(v)); }
    // Enums print as their number, because to_string promotes the uint8_t to an integer.
    void Enum(const char* n, uint8_t& v) { Add(n, std::to_string(v)); }
    void Col(const char* n, TRGB& c) {
        Add(n, std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b));
    }
    void Ansi(const char* n, std::string& v) { Add(n, v); }
    void Wide(const char* n, std::u16string& v) { Add(n, Utf16ToUtf8(v)); }
    void AnsiWide(const char* n, std::u16string& v) { Add(n, Utf16ToUtf8(v)); }
    void List(const char* n, std::vector<std::string>& v) { Add(n, Join(v)); }
    void Block(const char* n, std::string& v) { Add(n, std::to_string(v.size())); }
    void ColorMap(const char* n, std::vector<TRGB>& v) { Add(n, std::to_string(v.size())); }
    void Markers(const char* n, std::vector<TIEJpegMarker>& v) { Add(n, std::to_string(v.size())); }
    void Iptc(const char* n, std::vector<TIEIPTCItem>& v) { Add(n, std::to_string(v.size())); }
    void Dicom(const char* n, TIEDicomTags& v) { Add(n, std::to_string(v.Tags.size())); }
    void IcoSizes(const char* n, std::array<TIOParams::TIcoSize, 32>& v) {
        std::vector<std::string> items;
        for (const auto& e : v) items.push_back(std::to_string(e.cx) + "x" + std::to_string(e.cy));
        Add(n, Join(items));
    }
    void IcoBits(const char* n, std::array<int32_t, 32>& v) {
        std::vector<std::string> items;
        for (auto e : v) items.push_back(std::to_string(e));
        Add(n, Join(items));
    }
    void UserWB(const char* n, std::array<double, 4>& v) {
        std::vector<std::string> items;
        for (auto e : v) items.push_back(DoubleText(e));
        Add(n, Join(items));
    }
    void Skip(int) {}
    void Zero(int32_t&) {}
    // Builds the whole metadata block just to report its length in bytes.
    void Meta(TIOParams& q) { Add("MetaData", std::to_string(q.MetaDataBlock().size())); }
};

// Parses the text into the one field whose name matches exactly, records in found that a match
// happened, and passes over every other field. Aggregate fields and MetaData throw rather than
// take text.
struct Setter {
    const std::string& name;
    const std::string& value;
    bool found = false;
    bool Is(const char* n) {
        if (name != n) return false;
        found = true;
        return true;
    }
    [[noreturn]] void NoText() { throw std::invalid_argument("the field " + name + " cannot be set as text"); }
    void I32(const char* n, int32_t& v) {
        if (Is(n)) v = ParseNumber<int32_t>(name, value);
    }
    void I32Byte(const char* n, int32_t& v) { I32(n, v); }
    void Bool(const char* n, bool& v) {
        if (!Is(n)) return;
        const std::string t = Trim(value);
        // Accepts only 1, 0, true and false, in exactly that case, after trimming.
        if (t == "1" || t == "true") v = true;
        else if (t == "0" || t == "false") v = false;
        else Bad(name, value);
    }
    void Dbl(const char* n, double& v) {
        if (Is(n)) v = ParseNumber<double>(name, value);
    }
    void DblAsI32(const char* n, double& v) { Dbl(n, v); }
    void Enum(const char* n, uint8_t& v) {
        if (Is(n)) v = ParseNumber<uint8_t>(name, value);
    }
    void Col(const char* n, TRGB& c) {
        if (!Is(n)) return;
        // Expects three comma-separated parts, each trimmed and between 0 and 255: "10, 20, 30"
        // works, while "10,20" throws.
        const auto parts = Split(value, ",");
        if (parts.size() != 3) Bad(name, value);
        c = CreateRGB(ParseNumber<uint8_t>(name, parts[0]), ParseNumber<uint8_t>(name, parts[1]),
                      ParseNumber<uint8_t>(name, parts[2]));
    }
    void Ansi(const char* n, std::string& v) {
        if (Is(n)) v = value;
    }
    void Wide(const char* n, std::u16string& v) {
        if (Is(n)) v = Utf8ToUtf16(value);
    }
    void AnsiWide(const char* n, std::u16string& v) { Wide(n, v); }
    void List(const char* n, std::vector<std::string>& v) {
        // Splits on " | " with the spaces, matching Join, so "a|b" stays one item and an empty
        // value clears the list.
        if (Is(n)) v = Split(value, " | ");
    }
    void Block(const char* n, std::string&) {
        if (Is(n)) NoText();
    }
    void ColorMap(const char* n, std::vector<TRGB>&) {
        if (Is(n)) NoText();
    }
    void Markers(const char* n, std::vector<TIEJpegMarker>&) {
        if (Is(n)) NoText();
    }
    void Iptc(const char* n, std::vector<TIEIPTCItem>&) {
        if (Is(n)) NoText();
    }
    void Dicom(const char* n, TIEDicomTags&) {
        if (Is(n)) NoText();
    }
    void IcoSizes(const char* n, std::array<TIOParams::TIcoSize, 32>& v) {
        if (!Is(n)) return;
        // Accepts up to 32 "WxH" items, split on "|" and trimmed, so the Printer's output reads
        // back. Slots not named become 0x0. Example: "16x16 | 32x32" fills the first two slots and
        // zeroes the other thirty.
        const auto items = Split(value, "|");
        if (items.size() > 32) Bad(name, value);
        std::array<TIOParams::TIcoSize, 32> out{};
        for (size_t i = 0; i < items.size(); ++i) {
            const auto wh = Split(Trim(items[i]), "x");
            if (wh.size() != 2) Bad(name, value);
            out[i] = {ParseNumber<int32_t>(name, wh[0]), ParseNumber<int32_t>(name, wh[1])};
        }
        v = out;
    }
    void IcoBits(const char* n, std::array<int32_t, 32>& v) {
        if (!Is(n)) return;
        const auto items = Split(value, "|");
        if (items.size() > 32) Bad(name, value);
        // As in IcoSizes, entries not given become zero.
        std::array<int32_t, 32> out{};
        for (size_t i = 0; i < items.size(); ++i) out[i] = ParseNumber<int32_t>(name, items[i]);
        v = out;
    }
    void UserWB(const char* n, std::array<double, 4>& v) {
        if (!Is(n)) return;
        const auto items = Split(value, "|");
        // Unlike the ICO arrays, exactly four numbers are required, and they replace all four
        // entries.
        if (items.size() != 4) Bad(name, value);
        for (size_t i = 0; i < 4; ++i) v[i] = ParseNumber<double>(name, items[i]);
    }
    void Skip(int) {}
    void Zero(int32_t&) {}
    void Meta(TIOParams&) {
        if (Is("MetaData")) NoText();
    }
};

}  // namespace

std::vector<TIOParams::TFieldText> TIOParams::FieldTexts() const {
    Printer pr{*this, {}};
    // VisitFields takes a non-const set, but the Printer only reads through it, so the cast leaves
    // *this unchanged.
    ioparams::VisitFields(const_cast<TIOParams&>(*this), kCurrentVersion, pr);
    return std::move(pr.out);
}

void TIOParams::SetFieldText(const std::string& name, const std::string& value) {
    // Works on a copy and assigns it back only after the visit succeeds, so a parse error or an
    // unknown name leaves *this untouched. Only fields present at kCurrentVersion can be set.
    TIOParams tmp(*this);
    Setter st{name, value};
    ioparams::VisitFields(tmp, kCurrentVersion, st);
    if (!st.found) throw std::invalid_argument("unknown parameter field \"" + name + "\"");
    *this = std::move(tmp);
}

}  // namespace tavelo
