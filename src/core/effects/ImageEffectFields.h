#pragma once
// The fields of an effect, written once, in the order of the stored form.
// The declaration, the defaults, the copy by groups, the stored form, the
// property names and the text form are all driven from this list.
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/Color.h"
#include "core/effects/Types.h"

namespace tavelo::effectfields {

// Which copy takes a field along (AssignEx): the copy of its operation's group;
// only a full copy; no copy at all.
enum class TCopy : uint8_t { WithGroup, FullCopyOnly, Never };

// The operation whose parameter group holds a field. peAll marks the record's
// own fields (Operation, Enabled, the dialog fields), which only a full copy
// takes and which no group's part of the text form holds.
struct TGroup {
    TPreviewEffect op;
    TCopy copy = TCopy::WithGroup;
    constexpr TGroup(TPreviewEffect o, TCopy c = TCopy::WithGroup) : op(o), copy(c) {}
};
constexpr TGroup kRecord{peAll};
constexpr TGroup kNeverCopied{peAll, TCopy::Never};
constexpr TGroup FullCopyOnly(TPreviewEffect op) { return TGroup{op, TCopy::FullCopyOnly}; }

// What the reader does with a field that an older stream does not hold.
enum class TAbsent : uint8_t { Keep, Default, ResizeWidth };

// The version this program writes. Before it, the doubles of the resize size
// were held as int32 and the resample filter as one byte ("narrow").
constexpr int32_t kEffectVersion = 11300;

// Which stream versions hold a field, and in what width.
struct TStored {
    bool stored = true;
    bool always = false;  // every layout, the first version-less one too
    int32_t since = 0;
    bool narrow = false;
    TAbsent absent = TAbsent::Keep;

    constexpr bool Holds(int32_t version) const { return stored && (always || version >= since); }
    constexpr bool NarrowIn(int32_t version) const { return narrow && version < kEffectVersion; }
    constexpr TStored Narrow() const { TStored r = *this; r.narrow = true; return r; }
    constexpr TStored DefaultWhenAbsent() const { TStored r = *this; r.absent = TAbsent::Default; return r; }
    constexpr TStored ResizeWidthWhenAbsent() const { TStored r = *this; r.absent = TAbsent::ResizeWidth; return r; }
};
constexpr TStored kAlways{true, true};
constexpr TStored kNotStored{false};
constexpr TStored Since(int32_t version) { return TStored{true, false, version}; }

// The default of a field that SetDefaultParams leaves alone.
struct TKeep {};
constexpr TKeep kKeep{};

// Gives a field its default; a field whose default is kKeep keeps its value.
template <class T, class D>
void TakeDefault(T& field, const D& def) {
    field = static_cast<T>(def);
}
template <class T>
void TakeDefault(T&, const TKeep&) {}

inline constexpr TGraphFilter kIdentityFilter{{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0};

// What a walk over the fields is told about each one.
struct TFieldInfo {
    const char* name;
    TGroup group;
    TStored stored;
    const char* property;  // nullptr: no property name; for the kernel, the prefix of its ten names
    double unparsable;     // the property's value for a text that does not parse
};

}  // namespace tavelo::effectfields

// X(Kind, Type, Name, Default, Group, Stored, Property, Unparsable), one row a field, in
// stored order; H(...) the same for a field kept behind accessors.
// Kind says how the field is stored and written as text:
//   I32 int32 | Col colour, int32 | Bool | DblDot / DblLocale double, text with "." / the
//   user's separator | RGB three bytes | Enum one-byte enumeration, int32 in the stream |
//   Byte one byte | Filter the 3x3 kernel | Curve 8-bit text | Selection owned bytes.
// The fields not stored sit at the end; their place decides only the text order.
#define TAVELO_EFFECT_FIELDS(X, H)                                                                                     \
    X(Enum, TPreviewEffect, Operation, peBrightnessContrastExposure, kRecord, Since(11300).DefaultWhenAbsent(),        \
      "OPERATION", 1)                                                                                                  \
    X(Bool, bool, Enabled, true, kRecord, Since(11300), "ENABLED", 1)                                                  \
    X(I32, int32_t, DialogWidth, -1, kRecord, Since(10001), "DIALOGWIDTH", -1)                                         \
    X(I32, int32_t, DialogHeight, -1, kRecord, Since(10001), "DIALOGHEIGHT", -1)                                       \
    X(DblLocale, double, Resize_Width, 100.0, peResize, Since(10001).Narrow(), "RESIZE_WIDTH", 50)                     \
    X(DblLocale, double, Resize_Height, 100.0, peResize, Since(10004).Narrow().ResizeWidthWhenAbsent(),                \
      "RESIZE_HEIGHT", 50)                                                                                             \
    X(Bool, bool, Resize_MaintainAR, true, peResize, Since(10004).DefaultWhenAbsent(), "RESIZE_MAINTAINAR", 0)         \
    X(Bool, bool, Resize_ByPercent, true, peResize, Since(10004).DefaultWhenAbsent(), "RESIZE_BYPERCENT", 0)           \
    X(I32, int32_t, DialogLeft, -1, kRecord, Since(11000), "DIALOGLEFT", -1)                                           \
    X(I32, int32_t, DialogTop, -1, kRecord, Since(11000), "DIALOGTOP", -1)                                             \
    X(Enum, TResampleFilter, Resize_QualityFilter, IEGlobalSettings().DefaultResampleFilter, peResize,                 \
      Since(10008).Narrow(), "RESIZE_QUALITYFILTER", 1)                                                                \
    X(I32, int32_t, Shadow_Radius, 3, peSoftShadow, Since(10002), "SHADOW_RADIUS", 3)                                  \
    X(I32, int32_t, Shadow_Offset, 3, peSoftShadow, Since(10002), "SHADOW_OFFSET", 3)                                  \
    X(Enum, TIEShadowPosition, Shadow_Position, iespBottomRight, peSoftShadow, Since(10004), "SHADOW_POSITION", 3)     \
    X(Col, TColor, Shadow_Color, 0, peSoftShadow, Since(10004), "SHADOW_COLOR", 0)                                     \
    X(I32, int32_t, BrightnessContrastExposure_Highlights, 0, peBrightnessContrastExposure, kAlways,                   \
      "BRIGHTNESSCONTRASTEXPOSURE_HIGHLIGHTS", 0)                                                                      \
    X(I32, int32_t, BrightnessContrastExposure_Midtones, 0, peBrightnessContrastExposure, kAlways,                     \
      "BRIGHTNESSCONTRASTEXPOSURE_MIDTONES", 0)                                                                        \
    X(I32, int32_t, BrightnessContrastExposure_Shadows, 0, peBrightnessContrastExposure, kAlways,                      \
      "BRIGHTNESSCONTRASTEXPOSURE_SHADOWS", 0)                                                                         \
    X(I32, int32_t, BrightnessContrastExposure_Contrast, 0, peBrightnessContrastExposure, kAlways,                     \
      "BRIGHTNESSCONTRASTEXPOSURE_CONTRAST", 0)                                                                        \
    X(I32, int32_t, BrightnessContrastExposure_Exposure, 0, peBrightnessContrastExposure, kAlways,                     \
      "BRIGHTNESSCONTRASTEXPOSURE_EXPOSURE", 0)                                                                        \
    X(DblDot, double, BrightnessContrastExposure_Gamma, 1.0, peBrightnessContrastExposure, kAlways,                    \
      "BRIGHTNESSCONTRASTEXPOSURE_GAMMA", 0)                                                                           \
    X(I32, int32_t, TempTintSat_Temp, 0, peTempTintSat, kAlways, "TEMPTINTSAT_TEMP", 0)                                \
    X(I32, int32_t, TempTintSat_Tint, 0, peTempTintSat, kAlways, "TEMPTINTSAT_TINT", 0)                                \
    X(I32, int32_t, TempTintSat_Sat, 0, peTempTintSat, kAlways, "TEMPTINTSAT_SAT", 0)                                  \
    X(I32, int32_t, HSL_H_, 0, peHSL_, kAlways, "HSL_H", 0)                                                            \
    X(I32, int32_t, HSL_S_, 0, peHSL_, kAlways, "HSL_S", 0)                                                            \
    X(I32, int32_t, HSL_L_, 0, peHSL_, kAlways, "HSL_L", 0)                                                            \
    X(I32, int32_t, HSL_Range, 0, peHSL_, kAlways, "HSL_R", 0)                                                         \
    X(I32, int32_t, HSL_MinHue, 0, peHSL_, kAlways, "HSL_M", 0)                                                        \
    X(I32, int32_t, HSL_MaxHue, 0, peHSL_, kAlways, "HSL_X", 0)                                                        \
    X(I32, int32_t, HSL_HCol, 181, peHSLCol, kAlways, "HSL_HCOL", 0)                                                   \
    X(I32, int32_t, HSL_SCol, 50, peHSLCol, kAlways, "HSL_SCOL", 0)                                                    \
    X(I32, int32_t, HSL_LCol_, 102, peHSLCol, kAlways, "HSL_LCOL", 0)                                                  \
    X(Bool, bool, HSL_Col_Enabled, false, peHSLCol, kAlways, "HSL_COL_ENABLED", 0)                                     \
    X(I32, int32_t, RGB_R_, 0, peRGB, kAlways, "RGB_R", 0)                                                             \
    X(I32, int32_t, RGB_G, 0, peRGB, kAlways, "RGB_G", 0)                                                              \
    X(I32, int32_t, RGB_B, 0, peRGB, kAlways, "RGB_B", 0)                                                              \
    X(I32, int32_t, RGB_Range, 0, peRGB, kAlways, "RGB_I", 0)                                                          \
    X(Filter, TGraphFilter, UserFilter_Values, kIdentityFilter, peUserFilt, kAlways, "USERFILTER_", 0)                 \
    X(RGB, TRGB, Equalization_ThresholdDown, CreateRGB(0, 0, 0), peEqualize, kAlways, "EQUALIZATION_THRESHOLDDOWN", 0) \
    X(RGB, TRGB, Equalization_ThresholdUp, CreateRGB(255, 255, 255), peEqualize, kAlways, "EQUALIZATION_THRESHOLDUP",  \
      0)                                                                                                               \
    X(RGB, TRGB, Equalization_EqDown, CreateRGB(0, 0, 0), peEqualize, kAlways, "EQUALIZATION_EQDOWN", 0)               \
    X(RGB, TRGB, Equalization_EqUp, CreateRGB(255, 255, 255), peEqualize, kAlways, "EQUALIZATION_EQUP", 0)             \
    X(Bool, bool, Equalization_AutoEqualize, false, peEqualize, Since(10000), "EQUALIZATION_AUTOEQUALIZE", 0)          \
    X(Bool, bool, Equalization_Gray, true, peEqualize, Since(10004), "EQUALIZATION_GRAY", 0)                           \
    X(Bool, bool, Equalization_Blue, false, peEqualize, Since(10004), "EQUALIZATION_BLUE", 0)                          \
    X(Bool, bool, Equalization_Green, false, peEqualize, Since(10004), "EQUALIZATION_GREEN", 0)                        \
    X(Bool, bool, Equalization_Red, false, peEqualize, Since(10004), "EQUALIZATION_RED", 0)                            \
    X(I32, int32_t, BumpMap_Left, 0, peBumpMap, kAlways, "BUMPMAP_LEFT", 0)                                            \
    X(I32, int32_t, BumpMap_Top, 0, peBumpMap, kAlways, "BUMPMAP_TOP", 0)                                              \
    X(I32, int32_t, BumpMap_Width, 150, peBumpMap, kAlways, "BUMPMAP_WIDTH", 0)                                        \
    X(I32, int32_t, BumpMap_Height, 150, peBumpMap, kAlways, "BUMPMAP_HEIGHT", 0)                                      \
    X(RGB, TRGB, BumpMap_Col, CreateRGB(255, 255, 255), peBumpMap, kAlways, "BUMPMAP_COL", 0)                          \
    X(I32, int32_t, BumpMap_Src, 0, peBumpMap, kAlways, "BUMPMAP_SRC", 0)                                              \
    X(Bool, bool, BumpMap_Auto, true, FullCopyOnly(peBumpMap), kAlways, "BUMPMAP_AUTO", 0)                             \
    X(Col, TColor, GradientMap_Col1, 0x0000FF, peGradientMap, kAlways, "GRADIENTMAP_COL1", 0)                          \
    X(Col, TColor, GradientMap_Col2, 0xFF0000, peGradientMap, kAlways, "GRADIENTMAP_COL2", 0)                          \
    X(I32, int32_t, GradientMap_ColorsNum, 256, peGradientMap, kAlways, "GRADIENTMAP_COLORSNUM", 0)                    \
    X(I32, int32_t, OtherEffect_Method, -1, peOtherEffects, Since(11300), "OTHEREFFECT_METHOD", 0)                     \
    X(I32, int32_t, EfValue1, 0, peOtherEffects, kAlways, "EF_VALUE1", 0)                                              \
    X(I32, int32_t, EfValue2, 0, peOtherEffects, kAlways, "EF_VALUE2", 0)                                              \
    X(I32, int32_t, EfValue3, 0, peOtherEffects, kAlways, "EF_VALUE3", 0)                                              \
    X(Col, TColor, EfColor, kKeep, peOtherEffects, kAlways, "EF_COLOR", 0)                                             \
    X(I32, int32_t, Morph_Filter, 0, peMorph, kAlways, "MORPH_FILTER", 0)                                              \
    X(I32, int32_t, Morph_WinSize, 1, peMorph, kAlways, "MORPH_WINSIZE", 0)                                            \
    X(DblDot, double, Rotate_Angle, 0.0, peRotate, kAlways, "ROTATE_ANGLE", 0)                                         \
    X(Bool, bool, Rotate_AndCrop, false, peRotate, Since(10300), "ROTATE_ANDCROP", 0)                                  \
    X(Enum, TIECropAlgorithm, Rotate_CropAlgorithm, iecaAngledPhoto, peRotate, Since(10300),                           \
      "ROTATE_CROPALGORITHM", 1)                                                                                       \
    X(Col, TColor, Rotate_BackgroundColor, 0xFFFFFF, peRotate, Since(11300), "ROTATE_BACKGROUNDCOLOR", 0)              \
    X(Enum, TIEAntialiasMode, Rotate_Antialias, IEGlobalSettings().DefaultRotateAntialias, peRotate, Since(11300),     \
      "ROTATE_ANTIALIAS", 1)                                                                                           \
    X(Bool, bool, Flip_Horz, false, peRotate, Since(10003), "FLIP_HORZ", 0)                                            \
    X(Bool, bool, Flip_Vert, false, peRotate, Since(10003), "FLIP_VERT", 0)                                            \
    X(I32, int32_t, Sharpen_Sharpen, 10, peSharpen, kAlways, "SHARPEN_SHARPEN", 0)                                     \
    X(I32, int32_t, Sharpen_Size, 4, peSharpen, kAlways, "SHARPEN_SIZE", 0)                                            \
    X(Bool, bool, Sharpen_AutoSharp, false, peSharpen, Since(11300), "SHARPEN_AUTOSHARP", 0)                           \
    X(I32, int32_t, Smooth_Method, 3, peSmoothing, Since(11300), "SMOOTH_METHOD", 0)                                   \
    X(I32, int32_t, Smooth_Strength, 3, peSmoothing, Since(10300), "SMOOTH_STRENGTH", 3)                               \
    H(I32, int32_t, fFFT_Left, -1, kNeverCopied, kAlways, nullptr, 0)                                                  \
    H(I32, int32_t, fFFT_Top, -1, kNeverCopied, kAlways, nullptr, 0)                                                   \
    H(I32, int32_t, fFFT_Right, -1, kNeverCopied, kAlways, nullptr, 0)                                                 \
    H(I32, int32_t, fFFT_Bottom, -1, kNeverCopied, kAlways, nullptr, 0)                                                \
    X(Bool, bool, FFT_GrayScale, true, kNeverCopied, kAlways, nullptr, 0)                                              \
    X(Selection, std::vector<uint8_t>, FFT_Selection, std::vector<uint8_t>(), kNeverCopied, kAlways, nullptr, 0)       \
    X(I32, int32_t, AutoEnhance_Method, 1, peAutoEnhance, Since(11300), "AUTOENHANCE_METHOD", 0)                       \
    X(I32, int32_t, AutoEnhance1_Slope, 20, peAutoEnhance, Since(10004), "AUTOENHANCE1_SLOPE", 20)                     \
    X(I32, int32_t, AutoEnhance1_Range, 25, peAutoEnhance, Since(10004), "AUTOENHANCE1_RANGE", 25)                     \
    X(I32, int32_t, AutoEnhance1_Quality, 5, peAutoEnhance, Since(10006), "AUTOENHANCE1_QUALITY", 5)                   \
    X(DblLocale, double, AutoEnhance3_Gamma, 0.35, peAutoEnhance, Since(10004), "AUTOENHANCE3_GAMMA", 0)               \
    X(I32, int32_t, AutoEnhance3_Saturation, 80, peAutoEnhance, Since(10004), "AUTOENHANCE3_SATURATION", 0)            \
    X(I32, int32_t, Crop_Left, kKeep, peCrop, Since(10004), "CROP_LEFT", 0)                                            \
    X(I32, int32_t, Crop_Top, kKeep, peCrop, Since(10004), "CROP_TOP", 0)                                              \
    X(I32, int32_t, Crop_Right, kKeep, peCrop, Since(10004), "CROP_RIGHT", 0)                                          \
    X(I32, int32_t, Crop_Bottom, kKeep, peCrop, Since(10004), "CROP_BOTTOM", 0)                                        \
    X(Col, TColor, Crop_BackgroundColor, 0xFFFFFF, peCrop, Since(10004), "CROP_BACKGROUNDCOLOR", 0)                    \
    X(Curve, std::string, ColorCurve_CurvePoints, std::string(), peColorCurve, Since(10005), "COLORCURVE_POINTS", 0)   \
    X(Enum, TIECurveChannel, ColorCurve_Channel, ieccRGB, peColorCurve, Since(10005), "COLORCURVE_CHANNEL", 0)         \
    X(Byte, uint8_t, Levels_Shadow_, 0, peLevels, Since(10007), "LEVELS_SHADOW", 0)                                    \
    X(Byte, uint8_t, Levels_MidTone, 128, peLevels, Since(10007), "LEVELS_MIDTONE", 128)                               \
    X(Byte, uint8_t, Levels_Highlight, 255, peLevels, Since(10007), "LEVELS_HIGHLIGHT", 255)                           \
    X(Byte, uint8_t, Levels_OutShadow, 0, peLevels, Since(10007), "LEVELS_OUTSHADOW", 0)                               \
    X(Byte, uint8_t, Levels_OutHighlight, 255, peLevels, Since(10007), "LEVELS_OUTHIGHLIGHT", 255)                     \
    X(I32, int32_t, Levels_Channel, 0, peLevels, Since(10007), "LEVELS_CHANNEL", 0)                                    \
    X(I32, int32_t, REPLACECOLOR_H, 0, peReplaceColor, Since(10300), "REPLACECOLOR_H", 0)                              \
    X(I32, int32_t, REPLACECOLOR_S, 0, peReplaceColor, Since(10300), "REPLACECOLOR_S", 0)                              \
    X(I32, int32_t, REPLACECOLOR_L, 0, peReplaceColor, Since(10300), "REPLACECOLOR_L", 0)                              \
    X(RGB, TRGB, REPLACECOLOR_COLOR, CreateRGB(0, 0, 200), peReplaceColor, Since(10300), "REPLACECOLOR_COLOR", 0)      \
    X(I32, int32_t, REPLACECOLOR_FUZZINESS, 20, peReplaceColor, Since(10300), "REPLACECOLOR_FUZZINESS", 0)             \
    X(DblLocale, double, Crop_LockAspectRatio, -1.0, peCrop, kNotStored, "CROP_LOCKASPECTRATIO", 0)                    \
    X(I32, int32_t, GrayScaleBalance_Red, 0, peGrayScaleBalance, kNotStored, "BW_R", 0)                                \
    X(I32, int32_t, GrayScaleBalance_Green, 0, peGrayScaleBalance, kNotStored, "BW_G", 0)                              \
    X(I32, int32_t, GrayScaleBalance_Blue, 0, peGrayScaleBalance, kNotStored, "BW_B", 0)                               \
    X(I32, int32_t, GrayScaleBalance_Yellow, 0, peGrayScaleBalance, kNotStored, "BW_Y", 0)                             \
    X(I32, int32_t, GrayScaleBalance_Cyan, 0, peGrayScaleBalance, kNotStored, "BW_C", 0)                               \
    X(I32, int32_t, GrayScaleBalance_Magenta, 0, peGrayScaleBalance, kNotStored, "BW_M", 0)

// The fields the adjustment column edits, one row a field, in the column's
// order: A(Field, Min, Max, Fallback, Neutral).
//   Min, Max: the range a slider offers, in the field's own units; 0, 0 for a
//     field edited by its box alone. A box takes values outside the range.
//   Fallback: the value a typed text that is no number stands for.
//   Neutral: the text that leaves the operation out of the photo's chain.
// AdjustableField.h gives each row its accessors and a lookup by field.
#define TAVELO_ADJUSTABLE_FIELDS(A)                               \
    A(BrightnessContrastExposure_Exposure, -100, 100, 0, "0")     \
    A(BrightnessContrastExposure_Contrast, -100, 100, 0, "0")     \
    A(BrightnessContrastExposure_Highlights, -100, 100, 0, "0")   \
    A(BrightnessContrastExposure_Midtones, -100, 100, 0, "0")     \
    A(BrightnessContrastExposure_Shadows, -100, 100, 0, "0")      \
    A(BrightnessContrastExposure_Gamma, 0.1, 10.0, 1.0, "1")      \
    A(Levels_Shadow_, 0, 255, 0, "0")                             \
    A(Levels_MidTone, 0, 255, 128, "128")                         \
    A(Levels_Highlight, 0, 255, 255, "255")                       \
    A(Levels_OutShadow, 0, 255, 0, "0")                           \
    A(Levels_OutHighlight, 0, 255, 255, "255")                    \
    A(TempTintSat_Temp, -100, 100, 0, "0")                        \
    A(TempTintSat_Tint, -180, 180, 0, "0")                        \
    A(TempTintSat_Sat, -100, 100, 0, "0")                         \
    A(RGB_R_, -255, 255, 0, "0")                                  \
    A(RGB_G, -255, 255, 0, "0")                                   \
    A(RGB_B, -255, 255, 0, "0")                                   \
    A(HSL_H_, -255, 255, 0, "0")                                  \
    A(HSL_S_, -255, 255, 0, "0")                                  \
    A(HSL_L_, -255, 255, 0, "0")                                  \
    A(HSL_HCol, 0, 359, 181, "181")                               \
    A(HSL_SCol, 0, 99, 50, "50")                                  \
    A(HSL_LCol_, 1, 200, 102, "102")                              \
    A(EfValue1, -100, 100, 0, "0")                                \
    A(EfValue2, 0, 100, 0, "0")                                   \
    A(Rotate_Angle, -10.0, 10.0, 0.0, "0")                        \
    A(Crop_Left, 0, 0, 0, "0")                                    \
    A(Crop_Top, 0, 0, 0, "0")                                     \
    A(Crop_Right, 0, 0, 0, "0")                                   \
    A(Crop_Bottom, 0, 0, 0, "0")

// The kinds of the list above, for walks that treat every kind alike.
#define TAVELO_EFFECT_FIELD_KINDS(K) \
    K(I32) K(Col) K(Bool) K(DblDot) K(DblLocale) K(RGB) K(Enum) K(Byte) K(Filter) K(Curve) K(Selection)

namespace tavelo::effectfields {

// Base of a walk that does the same for every kind: forwards each to Field.
template <class Derived>
struct TEveryKind {
#define TAVELO_FORWARD_KIND(K)                                         \
    template <class M, class D>                                       \
    void K(const TFieldInfo& info, M member, const D& def) {          \
        static_cast<Derived&>(*this).Field(info, member, def);        \
    }
    TAVELO_EFFECT_FIELD_KINDS(TAVELO_FORWARD_KIND)
#undef TAVELO_FORWARD_KIND
};

}  // namespace tavelo::effectfields
