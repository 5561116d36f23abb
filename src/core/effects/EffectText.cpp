// Text form, property access by name and the hash of the text form.
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/Text.h"

#include "core/base/EIEException.h"
#include "core/effects/ImageEffect.h"
#include "core/effects/ValueText.h"

namespace tavelo {

namespace {

enum class Kind { Int, IntByte, Bool, FloatDot, FloatLocale, RGB, Color, Curve };

// One property: how to reach its field and what an unparsable value gives.
struct Prop {
    Kind kind;
    std::function<void*(TIEImageEffect&)> field;
    int32_t defInt = 0;       // Int, IntByte, Bool
    double defFloat = 0;      // FloatDot, FloatLocale
};

template <typename T>
std::function<void*(TIEImageEffect&)> F(T TIEImageEffect::*member) {
    return [member](TIEImageEffect& e) -> void* { return &(e.*member); };
}

const std::unordered_map<std::string, Prop>& PropertyTable() {
    static const std::unordered_map<std::string, Prop> table = [] {
        std::unordered_map<std::string, Prop> t;
        auto I = [&](const char* n, int32_t TIEImageEffect::*m, int32_t d) { t[n] = Prop{Kind::Int, F(m), d, 0}; };
        auto IB = [&](const char* n, uint8_t TIEImageEffect::*m, int32_t d) { t[n] = Prop{Kind::IntByte, F(m), d, 0}; };
        auto B = [&](const char* n, bool TIEImageEffect::*m, bool d) { t[n] = Prop{Kind::Bool, F(m), d ? 1 : 0, 0}; };
        auto FD = [&](const char* n, double TIEImageEffect::*m, double d) { t[n] = Prop{Kind::FloatDot, F(m), 0, d}; };
        auto FL = [&](const char* n, double TIEImageEffect::*m, double d) { t[n] = Prop{Kind::FloatLocale, F(m), 0, d}; };
        auto RGBp = [&](const char* n, TRGB TIEImageEffect::*m) { t[n] = Prop{Kind::RGB, F(m), 0, 0}; };
        auto C = [&](const char* n, TColor TIEImageEffect::*m) { t[n] = Prop{Kind::Color, F(m), 0, 0}; };
        using E = TIEImageEffect;
        IB("OPERATION", &E::Operation, 1);
        B("ENABLED", &E::Enabled, true);
        I("DIALOGWIDTH", &E::DialogWidth, -1);
        I("DIALOGHEIGHT", &E::DialogHeight, -1);
        I("DIALOGLEFT", &E::DialogLeft, -1);
        I("DIALOGTOP", &E::DialogTop, -1);
        I("BRIGHTNESSCONTRASTEXPOSURE_CONTRAST", &E::BrightnessContrastExposure_Contrast, 0);
        I("BRIGHTNESSCONTRASTEXPOSURE_EXPOSURE", &E::BrightnessContrastExposure_Exposure, 0);
        FD("BRIGHTNESSCONTRASTEXPOSURE_GAMMA", &E::BrightnessContrastExposure_Gamma, 0);
        I("BRIGHTNESSCONTRASTEXPOSURE_HIGHLIGHTS", &E::BrightnessContrastExposure_Highlights, 0);
        I("BRIGHTNESSCONTRASTEXPOSURE_MIDTONES", &E::BrightnessContrastExposure_Midtones, 0);
        I("BRIGHTNESSCONTRASTEXPOSURE_SHADOWS", &E::BrightnessContrastExposure_Shadows, 0);
        I("TEMPTINTSAT_TEMP", &E::TempTintSat_Temp, 0);
        I("TEMPTINTSAT_TINT", &E::TempTintSat_Tint, 0);
        I("TEMPTINTSAT_SAT", &E::TempTintSat_Sat, 0);
        I("HSL_H", &E::HSL_H_, 0);
        I("HSL_S", &E::HSL_S_, 0);
        I("HSL_L", &E::HSL_L_, 0);
        I("HSL_R", &E::HSL_Range, 0);
        I("HSL_M", &E::HSL_MinHue, 0);
        I("HSL_X", &E::HSL_MaxHue, 0);
        I("HSL_HCOL", &E::HSL_HCol, 0);
        I("HSL_SCOL", &E::HSL_SCol, 0);
        I("HSL_LCOL", &E::HSL_LCol_, 0);
        B("HSL_COL_ENABLED", &E::HSL_Col_Enabled, false);
        I("RGB_R", &E::RGB_R_, 0);
        I("RGB_G", &E::RGB_G, 0);
        I("RGB_B", &E::RGB_B, 0);
        I("RGB_I", &E::RGB_Range, 0);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                std::string n = "USERFILTER_VALUES" + std::to_string(r) + std::to_string(c);
                t[n] = Prop{Kind::Int, [r, c](E& e) -> void* { return &e.UserFilter_Values.Values[r][c]; }, 0, 0};
            }
        t["USERFILTER_DIVISOR"] = Prop{Kind::Int, [](E& e) -> void* { return &e.UserFilter_Values.Divisor; }, 0, 0};
        RGBp("EQUALIZATION_THRESHOLDDOWN", &E::Equalization_ThresholdDown);
        RGBp("EQUALIZATION_THRESHOLDUP", &E::Equalization_ThresholdUp);
        RGBp("EQUALIZATION_EQDOWN", &E::Equalization_EqDown);
        RGBp("EQUALIZATION_EQUP", &E::Equalization_EqUp);
        B("EQUALIZATION_AUTOEQUALIZE", &E::Equalization_AutoEqualize, false);
        B("EQUALIZATION_EQUALIZEBUTTON", &E::Equalization_AutoEqualize, false);
        B("EQUALIZATION_GRAY", &E::Equalization_Gray, false);
        B("EQUALIZATION_BLUE", &E::Equalization_Blue, false);
        B("EQUALIZATION_GREEN", &E::Equalization_Green, false);
        B("EQUALIZATION_RED", &E::Equalization_Red, false);
        I("BUMPMAP_LEFT", &E::BumpMap_Left, 0);
        I("BUMPMAP_TOP", &E::BumpMap_Top, 0);
        I("BUMPMAP_WIDTH", &E::BumpMap_Width, 0);
        I("BUMPMAP_HEIGHT", &E::BumpMap_Height, 0);
        RGBp("BUMPMAP_COL", &E::BumpMap_Col);
        I("BUMPMAP_SRC", &E::BumpMap_Src, 0);
        B("BUMPMAP_AUTO", &E::BumpMap_Auto, false);
        C("GRADIENTMAP_COL1", &E::GradientMap_Col1);
        C("GRADIENTMAP_COL2", &E::GradientMap_Col2);
        I("GRADIENTMAP_COLORSNUM", &E::GradientMap_ColorsNum, 0);
        I("MORPH_FILTER", &E::Morph_Filter, 0);
        I("MORPH_WINSIZE", &E::Morph_WinSize, 0);
        FD("ROTATE_ANGLE", &E::Rotate_Angle, 0);
        B("ROTATE_ANDCROP", &E::Rotate_AndCrop, false);
        IB("ROTATE_CROPALGORITHM", &E::Rotate_CropAlgorithm, 1);
        C("ROTATE_BACKGROUNDCOLOR", &E::Rotate_BackgroundColor);
        IB("ROTATE_ANTIALIAS", &E::Rotate_Antialias, 1);
        B("FLIP_HORZ", &E::Flip_Horz, false);
        B("FLIP_VERT", &E::Flip_Vert, false);
        I("SHARPEN_SHARPEN", &E::Sharpen_Sharpen, 0);
        I("SHARPEN_SIZE", &E::Sharpen_Size, 0);
        B("SHARPEN_AUTOSHARP", &E::Sharpen_AutoSharp, false);
        I("SMOOTH_METHOD", &E::Smooth_Method, 0);
        I("SMOOTH_STRENGTH", &E::Smooth_Strength, 3);
        I("SMOOTH_RADIUS", &E::Smooth_Strength, 3);
        I("BW_R", &E::GrayScaleBalance_Red, 0);
        I("BW_G", &E::GrayScaleBalance_Green, 0);
        I("BW_B", &E::GrayScaleBalance_Blue, 0);
        I("BW_Y", &E::GrayScaleBalance_Yellow, 0);
        I("BW_C", &E::GrayScaleBalance_Cyan, 0);
        I("BW_M", &E::GrayScaleBalance_Magenta, 0);
        FL("RESIZE_WIDTH", &E::Resize_Width, 50);
        FL("RESIZE_HEIGHT", &E::Resize_Height, 50);
        B("RESIZE_MAINTAINAR", &E::Resize_MaintainAR, false);
        B("RESIZE_BYPERCENT", &E::Resize_ByPercent, false);
        IB("RESIZE_QUALITYFILTER", &E::Resize_QualityFilter, 1);
        I("SHADOW_RADIUS", &E::Shadow_Radius, 3);
        I("SHADOW_OFFSET", &E::Shadow_Offset, 3);
        IB("SHADOW_POSITION", &E::Shadow_Position, 3);
        C("SHADOW_COLOR", &E::Shadow_Color);
        I("AUTOENHANCE_METHOD", &E::AutoEnhance_Method, 0);
        I("AUTOENHANCE1_SLOPE", &E::AutoEnhance1_Slope, 20);
        I("AUTOENHANCE1_RANGE", &E::AutoEnhance1_Range, 25);
        I("AUTOENHANCE1_QUALITY", &E::AutoEnhance1_Quality, 5);
        FL("AUTOENHANCE3_GAMMA", &E::AutoEnhance3_Gamma, 0);
        I("AUTOENHANCE3_SATURATION", &E::AutoEnhance3_Saturation, 0);
        I("CROP_LEFT", &E::Crop_Left, 0);
        I("CROP_TOP", &E::Crop_Top, 0);
        I("CROP_RIGHT", &E::Crop_Right, 0);
        I("CROP_BOTTOM", &E::Crop_Bottom, 0);
        C("CROP_BACKGROUNDCOLOR", &E::Crop_BackgroundColor);
        FL("CROP_LOCKASPECTRATIO", &E::Crop_LockAspectRatio, 0);
        t["COLORCURVE_POINTS"] = Prop{Kind::Curve, F(&E::ColorCurve_CurvePoints), 0, 0};
        IB("COLORCURVE_CHANNEL", &E::ColorCurve_Channel, 0);
        IB("LEVELS_SHADOW", &E::Levels_Shadow_, 0);
        IB("LEVELS_MIDTONE", &E::Levels_MidTone, 128);
        IB("LEVELS_HIGHLIGHT", &E::Levels_Highlight, 255);
        IB("LEVELS_OUTSHADOW", &E::Levels_OutShadow, 0);
        IB("LEVELS_OUTHIGHLIGHT", &E::Levels_OutHighlight, 255);
        I("LEVELS_CHANNEL", &E::Levels_Channel, 0);
        I("REPLACECOLOR_H", &E::REPLACECOLOR_H, 0);
        I("REPLACECOLOR_S", &E::REPLACECOLOR_S, 0);
        I("REPLACECOLOR_L", &E::REPLACECOLOR_L, 0);
        RGBp("REPLACECOLOR_COLOR", &E::REPLACECOLOR_COLOR);
        I("REPLACECOLOR_FUZZINESS", &E::REPLACECOLOR_FUZZINESS, 0);
        I("OTHEREFFECT_METHOD", &E::OtherEffect_Method, 0);
        I("EF_VALUE1", &E::EfValue1, 0);
        I("EF_VALUE2", &E::EfValue2, 0);
        I("EF_VALUE3", &E::EfValue3, 0);
        C("EF_COLOR", &E::EfColor);
        return t;
    }();
    return table;
}

std::string StripControls(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u != 127) r += c;
    }
    return r;
}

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
    }
    return std::string();
}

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
    }
}

// Property names read by the text form, per operation (index = operation).
const std::vector<std::vector<const char*>>& TextFormProps() {
    static const std::vector<std::vector<const char*>> props = {
        {},
        {"BRIGHTNESSCONTRASTEXPOSURE_HIGHLIGHTS", "BRIGHTNESSCONTRASTEXPOSURE_MIDTONES",
         "BRIGHTNESSCONTRASTEXPOSURE_SHADOWS", "BRIGHTNESSCONTRASTEXPOSURE_CONTRAST",
         "BRIGHTNESSCONTRASTEXPOSURE_EXPOSURE", "BRIGHTNESSCONTRASTEXPOSURE_GAMMA"},
        {"TEMPTINTSAT_TEMP", "TEMPTINTSAT_TINT", "TEMPTINTSAT_SAT"},
        {"HSL_H", "HSL_S", "HSL_L", "HSL_R", "HSL_M", "HSL_X"},
        {"RGB_R", "RGB_G", "RGB_B", "RGB_I"},
        {},  // the user filter's text has no reader
        {"EQUALIZATION_THRESHOLDDOWN", "EQUALIZATION_THRESHOLDUP", "EQUALIZATION_EQDOWN", "EQUALIZATION_EQUP",
         "EQUALIZATION_AUTOEQUALIZE", "EQUALIZATION_GRAY", "EQUALIZATION_BLUE", "EQUALIZATION_GREEN",
         "EQUALIZATION_RED"},
        {"BUMPMAP_LEFT", "BUMPMAP_TOP", "BUMPMAP_WIDTH", "BUMPMAP_HEIGHT", "BUMPMAP_COL", "BUMPMAP_SRC",
         "BUMPMAP_AUTO"},
        {"GRADIENTMAP_COL1", "GRADIENTMAP_COL2", "GRADIENTMAP_COLORSNUM"},
        {"MORPH_FILTER", "MORPH_WINSIZE"},
        {"ROTATE_ANGLE", "ROTATE_ANDCROP", "ROTATE_CROPALGORITHM", "ROTATE_BACKGROUNDCOLOR", "ROTATE_ANTIALIAS",
         "FLIP_HORZ", "FLIP_VERT"},
        {"BW_R", "BW_G", "BW_B", "BW_Y", "BW_C", "BW_M"},
        {"HSL_HCOL", "HSL_SCOL", "HSL_LCOL", "HSL_COL_ENABLED"},
        {"SHARPEN_SHARPEN", "SHARPEN_SIZE", "SHARPEN_AUTOSHARP"},
        {"RESIZE_WIDTH", "RESIZE_HEIGHT", "RESIZE_MAINTAINAR", "RESIZE_QUALITYFILTER", "RESIZE_BYPERCENT"},
        {"SHADOW_RADIUS", "SHADOW_OFFSET", "SHADOW_POSITION", "SHADOW_COLOR"},
        {"AUTOENHANCE_METHOD", "AUTOENHANCE1_SLOPE", "AUTOENHANCE1_RANGE", "AUTOENHANCE1_QUALITY",
         "AUTOENHANCE3_GAMMA", "AUTOENHANCE3_SATURATION"},
        {"CROP_LEFT", "CROP_TOP", "CROP_RIGHT", "CROP_BOTTOM", "CROP_BACKGROUNDCOLOR", "CROP_LOCKASPECTRATIO"},
        {"COLORCURVE_CHANNEL", "COLORCURVE_POINTS"},
        {"LEVELS_SHADOW", "LEVELS_MIDTONE", "LEVELS_HIGHLIGHT", "LEVELS_OUTSHADOW", "LEVELS_OUTHIGHLIGHT",
         "LEVELS_CHANNEL"},
        {"SMOOTH_METHOD", "SMOOTH_STRENGTH"},
        {"REPLACECOLOR_H", "REPLACECOLOR_S", "REPLACECOLOR_L", "REPLACECOLOR_COLOR", "REPLACECOLOR_FUZZINESS"},
        {"OTHEREFFECT_METHOD", "EF_VALUE1", "EF_VALUE2", "EF_VALUE3", "EF_COLOR"},
    };
    return props;
}

// The same, resolved to the table's entries once.
const std::vector<std::vector<const Prop*>>& TextFormPropRefs() {
    static const std::vector<std::vector<const Prop*>> refs = [] {
        std::vector<std::vector<const Prop*>> r;
        for (const auto& names : TextFormProps()) {
            r.emplace_back();
            for (const char* n : names) r.back().push_back(&PropertyTable().at(n));
        }
        return r;
    }();
    return refs;
}

}  // namespace

std::string UserFilterText(const TGraphFilter& f) {
    std::string s;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) s += std::to_string(f.Values[r][c]) + "/" + std::to_string(f.Divisor);
    return s;
}

std::string TIEImageEffect::GetProperty(const std::string& prop) const {
    const Prop& p = FindProp(prop);
    return ValueText(p, const_cast<TIEImageEffect&>(*this));
}

void TIEImageEffect::SetProperty(const std::string& prop, const std::string& value) {
    const Prop& p = FindProp(prop);
    SetValue(p, *this, StripControls(value));
}

bool TIEImageEffect::MatchesProperty(const std::string& prop, const std::string& val) const {
    try {
        return UpperAscii(GetProperty(prop)) == UpperAscii(val);
    } catch (const std::exception&) {
        return false;
    }
}

std::string TIEImageEffect::AsString() const {
    // The writer uses the reader's property order and value kinds, with two
    // exceptions: the user filter has its own text, and the crop text stops
    // before the aspect-ratio lock.
    std::string s = std::to_string(Operation) + "/" + (Enabled ? "1" : "0");
    if (Operation == peUserFilt) return s + "/" + UserFilterText(UserFilter_Values);
    if (Operation > kLastPreviewEffect) return s;
    const auto& names = TextFormProps()[Operation];
    const size_t count = Operation == peCrop ? names.size() - 1 : names.size();
    auto& self = const_cast<TIEImageEffect&>(*this);
    for (size_t i = 0; i < count; ++i) s += "/" + ValueText(*TextFormPropRefs()[Operation][i], self);
    return s;
}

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
    SetProperty("ENABLED", part(1));
    if (Operation > kLastPreviewEffect) return;
    const auto& names = TextFormProps()[Operation];
    for (size_t i = 0; i < names.size(); ++i) SetProperty(names[i], part(2 + i));
}

int32_t IEHashText(const std::string& utf8) {
    uint32_t h = 0;
    auto feed = [&h](uint32_t u) {
        h = (h << 4) + u;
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
    return int32_t(h % 0x7FFFFFFFu);
}

int32_t TIEImageEffect::AsHash() const { return IEHashText(AsString()); }

}  // namespace tavelo
