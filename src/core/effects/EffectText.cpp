// Text form, property access by name and the hash of the text form.
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/Text.h"

#include "core/base/EIEException.h"
#include "core/effects/EffectTextForm.h"
#include "core/effects/ImageEffect.h"
#include "core/effects/ValueText.h"

namespace tavelo {

namespace {

using namespace effectfields;

// The kind decides how the void* returned by Prop::field is cast. IntByte covers uint8_t fields
// (enums and bytes). The two float kinds differ only in how they are written, since both parse
// with ParseFloatLenient.
enum class Kind { Int, IntByte, Bool, FloatDot, FloatLocale, RGB, Color, Curve, Filter };

// One property: how to reach its field and what an unparsable value gives.
struct Prop {
    Kind kind;
    // The field is reached through a given effect, so one table serves every instance.
    std::function<void*(TIEImageEffect&)> field;
    int32_t defInt = 0;       // Int, IntByte, Bool
    double defFloat = 0;      // FloatDot, FloatLocale
};

template <typename T>
std::function<void*(TIEImageEffect&)> F(T TIEImageEffect::*member) {
    return [member](TIEImageEffect& e) -> void* { return &(e.*member); };
}

// One part of the text form: the field's property, and its name (empty for the
// kernel, which is written as one part and has no reader).
struct TextPart {
    std::string name;
    Prop prop;
};

struct Tables {
    std::unordered_map<std::string, Prop> byName;
    // Indexed by operation value; the peAll slot stays empty.
    std::vector<TextPart> text[kLastPreviewEffect + 1];  // per operation, in text order
};

// Second names that some properties answer to.
constexpr std::pair<const char*, const char*> kAliases[] = {
    {"EQUALIZATION_EQUALIZEBUTTON", "EQUALIZATION_AUTOEQUALIZE"},
    {"SMOOTH_RADIUS", "SMOOTH_STRENGTH"},
};

// The text form follows the stored order within each group, except for these
// two groups, whose text order differs from how the fields are stored.
const std::pair<TPreviewEffect, std::vector<const char*>> kTextOrder[] = {
    {peResize, {"RESIZE_WIDTH", "RESIZE_HEIGHT", "RESIZE_MAINTAINAR", "RESIZE_QUALITYFILTER", "RESIZE_BYPERCENT"}},
    {peColorCurve, {"COLORCURVE_CHANNEL", "COLORCURVE_POINTS"}},
};

// The crop text stops before the aspect-ratio lock; its reader still takes it.
constexpr const char* kReadOnlyInText = "CROP_LOCKASPECTRATIO";

// Builds the property names and the text form from the field list.
struct TableBuilder {
    Tables& t;
    // A field without a property name gets neither a name nor a text part. Fields of the peAll
    // group, or above the last operation, get only a name. A repeated name keeps the last Prop
    // added.
    void Add(const TFieldInfo& f, Prop p) {
        if (!f.property) return;
        t.byName[f.property] = p;
        if (f.group.op != peAll && f.group.op <= kLastPreviewEffect)
            t.text[f.group.op].push_back({f.property, std::move(p)});
    }
    template <class M, class D>
    void I32(const TFieldInfo& f, M m, const D&) {
        // The field list's unparsable value becomes the fallback that SetValue uses, converted to
        // int32_t.
        Add(f, Prop{Kind::Int, F(m), int32_t(f.unparsable), 0});
    }
    template <class M, class D>
    void Col(const TFieldInfo& f, M m, const D&) {
        // Colour and RGB parts have no fallback; whatever TextToColor or TextToRGB returns is
        // stored.
        Add(f, Prop{Kind::Color, F(m), 0, 0});
    }
    template <class M, class D>
    void Bool(const TFieldInfo& f, M m, const D&) {
        Add(f, Prop{Kind::Bool, F(m), int32_t(f.unparsable), 0});
    }
    template <class M, class D>
    void DblDot(const TFieldInfo& f, M m, const D&) {
        Add(f, Prop{Kind::FloatDot, F(m), 0, f.unparsable});
    }
    template <class M, class D>
    void DblLocale(const TFieldInfo& f, M m, const D&) {
        Add(f, Prop{Kind::FloatLocale, F(m), 0, f.unparsable});
    }
    template <class M, class D>
    void RGB(const TFieldInfo& f, M m, const D&) {
        Add(f, Prop{Kind::RGB, F(m), 0, 0});
    }
    template <class M, class D>
    void Enum(const TFieldInfo& f, M m, const D&) {
        Add(f, Prop{Kind::IntByte, F(m), int32_t(f.unparsable), 0});
    }
    // Bytes share Enum's IntByte kind, so both are read and written as uint8_t.
    template <class M, class D>
    void Byte(const TFieldInfo& f, M m, const D& d) {
        Enum(f, m, d);
    }
    // Each entry and the divisor have a name of their own; the text form has
    // the kernel as one part.
    template <class M, class D>
    void Filter(const TFieldInfo& f, M m, const D&) {
        // The names are the prefix followed by "VALUES" and then the row and column digits (row 1,
        // column 2 gives "VALUES12"), plus the prefix followed by "DIVISOR". Each of these names
        // points at one int32 inside the kernel.
        const std::string prefix = f.property;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                t.byName[prefix + "VALUES" + std::to_string(r) + std::to_string(c)] =
                    Prop{Kind::Int, [m, r, c](TIEImageEffect& e) -> void* { return &(e.*m).Values[r][c]; },
                         int32_t(f.unparsable), 0};
        t.byName[prefix + "DIVISOR"] =
            Prop{Kind::Int, [m](TIEImageEffect& e) -> void* { return &(e.*m).Divisor; }, int32_t(f.unparsable), 0};
        // Added directly rather than through Add, so the kernel joins the text form under an empty
        // name that byName never holds.
        t.text[f.group.op].push_back({std::string(), Prop{Kind::Filter, F(m), 0, 0}});
    }
    template <class M, class D>
    void Curve(const TFieldInfo& f, M m, const D&) {
        Add(f, Prop{Kind::Curve, F(m), 0, 0});
    }
    template <class M, class D>
    void Selection(const TFieldInfo&, M, const D&) {}  // no text
};

// Aliases are copied after the visit so that they reach the same field. at() throws if an alias
// names a missing property.
Tables BuildTables() {
    Tables t;
    TableBuilder b{t};
    TIEImageEffect::VisitFields(b);
    for (const auto& [alias, name] : kAliases) t.byName[alias] = t.byName.at(name);
    for (const auto& [op, names] : kTextOrder) {
        std::vector<TextPart>& parts = t.text[op];
        std::vector<TextPart> ordered;
        for (const char* n : names) {
            // Each name in the text order must exist, and no field of the group may be left out;
            // otherwise a logic_error is raised on the first use of the tables.
            auto it = std::find_if(parts.begin(), parts.end(), [&](const TextPart& p) { return p.name == n; });
            if (it == parts.end()) throw std::logic_error(std::string("text order names no field: ") + n);
            ordered.push_back(*it);
        }
        if (ordered.size() != parts.size()) throw std::logic_error("text order leaves out a field of its group");
        parts = std::move(ordered);
    }
    return t;
}

const Tables& TheTables() {
    // A function-local static is built once, on the first call. If BuildTables throws, the
    // exception reaches the caller and the next call tries again.
    static const Tables tables = BuildTables();
    return tables;
}

const std::unordered_map<std::string, Prop>& PropertyTable() { return TheTables().byName; }

// Drops bytes below 32 and byte 127, and keeps bytes of 128 and above, so multi-byte UTF-8
// survives: "A\tB" gives "AB".
std::string StripControls(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u != 127) r += c;
    }
    return r;
}

// The prefix is removed after upper-casing, so "ipp_resize_width" gives "RESIZE_WIDTH".
std::string NormalizeName(std::string_view prop) {
    std::string n = UpperAscii(StripControls(prop));
    if (n.rfind("IPP_", 0) == 0) n.erase(0, 4);
    return n;
}

const Prop& FindProp(std::string_view prop) {
    const auto& table = PropertyTable();
    auto it = table.find(NormalizeName(prop));
    if (it == table.end()) throw EIEException("Invalid Property");
    return it->second;
}

// Takes a non-const effect only because Prop::field does; here the field is only read.
std::string ValueText(const Prop& p, TIEImageEffect& e) {
    void* f = p.field(e);
    switch (p.kind) {
        case Kind::Int: return std::to_string(*static_cast<int32_t*>(f));
        case Kind::IntByte: return std::to_string(*static_cast<uint8_t*>(f));
        case Kind::Bool: return *static_cast<bool*>(f) ? "1" : "0";
        case Kind::FloatDot: return FloatToTextDot(*static_cast<double*>(f));
        case Kind::FloatLocale: return FloatToTextLocale(*static_cast<double*>(f));
        case Kind::RGB: return RGBToText(*static_cast<TRGB*>(f));
        case Kind::Color: return ColorToText(*static_cast<TColor*>(f));
        case Kind::Curve: return *static_cast<std::string*>(f);
        case Kind::Filter: return UserFilterText(*static_cast<TGraphFilter*>(f));
    }
    return std::string();
}

// An unparsable number takes the Prop's fallback. IntByte keeps only the low byte of the parsed
// value, so "300" stores 44. Bool falls back to whether defInt is nonzero.
void SetValue(const Prop& p, TIEImageEffect& e, const std::string& v) {
    void* f = p.field(e);
    switch (p.kind) {
        case Kind::Int: *static_cast<int32_t*>(f) = ParseInt32(v).value_or(p.defInt); break;
        case Kind::IntByte: *static_cast<uint8_t*>(f) = uint8_t(ParseInt32(v).value_or(p.defInt)); break;
        case Kind::Bool: *static_cast<bool*>(f) = ParseBool(v).value_or(p.defInt != 0); break;
        case Kind::FloatDot:
        case Kind::FloatLocale: *static_cast<double*>(f) = ParseFloatLenient(v).value_or(p.defFloat); break;
        case Kind::RGB: *static_cast<TRGB*>(f) = TextToRGB(v); break;
        case Kind::Color: *static_cast<TColor*>(f) = TextToColor(v); break;
        case Kind::Curve: *static_cast<std::string*>(f) = v; break;
        case Kind::Filter: break;  // the kernel's text has no reader
    }
}

}  // namespace

// The entries are not separated from each other: values 1 to 9 with divisor 9 give
// "1/92/93/9…9/9".
std::string UserFilterText(const TGraphFilter& f) {
    std::string s;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) s += std::to_string(f.Values[r][c]) + "/" + std::to_string(f.Divisor);
    return s;
}

std::string TIEImageEffect::GetProperty(const std::string& prop) const {
    const Prop& p = FindProp(prop);
    // The const is cast away only because ValueText needs a non-const effect; ValueText only reads
    // the field.
    return ValueText(p, const_cast<TIEImageEffect&>(*this));
}

void TIEImageEffect::SetProperty(const std::string& prop, const std::string& value) {
    const Prop& p = FindProp(prop);
    // The name is normalized by FindProp and the value is stripped of control bytes, so "1\r" sets
    // a Bool the same way "1" does.
    SetValue(p, *this, StripControls(value));
}

// The comparison is on text and ignores ASCII case, so a true Bool matches "1" but not "true". An
// unknown property makes GetProperty throw, and that gives false here.
bool TIEImageEffect::MatchesProperty(const std::string& prop, const std::string& val) const {
    try {
        return UpperAscii(GetProperty(prop)) == UpperAscii(val);
    } catch (const std::exception&) {
        return false;
    }
}

// Each part is preceded by the separator, so the output begins with one. The kernel part is
// included; the crop lock is left out.
void AppendTextFormValues(const TIEImageEffect& e, TPreviewEffect op, char separator, std::string& out) {
    if (op == peAll || op > kLastPreviewEffect) return;
    auto& self = const_cast<TIEImageEffect&>(e);
    for (const TextPart& p : TheTables().text[op]) {
        if (p.name == kReadOnlyInText) continue;
        out += separator;
        out += ValueText(p.prop, self);
    }
}

// For example, "<operation>/1/<part>/<part>…", where the operation is its number.
std::string TIEImageEffect::AsString() const {
    std::string s = std::to_string(Operation) + "/" + (Enabled ? "1" : "0");
    AppendTextFormValues(*this, Operation, '/', s);
    return s;
}

// Splits on every '/' and keeps empty pieces, so "a//b/" gives "a", "", "b" and "". A part past
// the end reads as empty text, which parses to the field's fallback.
void TIEImageEffect::SetAsString(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t slash = text.find('/', start);
        if (slash == std::string::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
    // The operation field is parsed as a plain number: unlike a property value it keeps
    // its control characters, so "19\x01" is not a number and gives 1.
    Operation = static_cast<TPreviewEffect>(ParseInt32(part(0)).value_or(1));
    // Goes through SetProperty, so ENABLED is parsed and falls back in the same way as any other
    // Bool property.
    SetProperty("ENABLED", part(1));
    if (Operation > kLastPreviewEffect) return;
    size_t i = 2;
    // Unlike AppendTextFormValues, this loop reads the crop lock, so the lock takes whatever part
    // falls at its place, or an empty one past the end. The kernel is skipped without using up a
    // part.
    for (const TextPart& p : TheTables().text[Operation]) {
        if (p.prop.kind == Kind::Filter) continue;  // no reader
        SetValue(p.prop, *this, StripControls(part(i++)));
    }
}

// Each code point is fed as UTF-16 code units by a shift-and-add hash. "A" gives 0x41 = 65, and
// "AB" gives (0x41 << 4) + 0x42 = 1106.
int32_t IEHashText(const std::string& utf8) {
    uint32_t h = 0;
    auto feed = [&h](uint32_t u) {
        h = (h << 4) + u;
        // The top nibble is folded back into bits 4–7 and then cleared, so h stays below 2^28
        // after every step.
        uint32_t g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
            h &= ~g;
        }
    };
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        // A byte that does not start a valid sequence stands for itself (an 8-bit character).
        uint32_t cp = NextCodePoint(p, n, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            feed(0xD800 + (cp >> 10));
            feed(0xDC00 + (cp & 0x3FF));
        } else {
            feed(cp);
        }
    }
    // Because h is always below 2^28, the modulo leaves it unchanged, and the result is never
    // negative.
    return int32_t(h % 0x7FFFFFFFu);
}

// Effects with equal text forms get equal hashes; ChangeState compares these hashes.
int32_t TIEImageEffect::AsHash() const { return IEHashText(AsString()); }

}  // namespace tavelo
