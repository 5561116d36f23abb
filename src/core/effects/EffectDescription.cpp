// One-line descriptions of effects, as shown in undo captions and chain listings.
#include <cstdio>

#include "core/base/EIEException.h"
#include "core/base/Rounding.h"
#include "core/effects/EffectTextForm.h"
#include "core/effects/ImageEffect.h"
#include "core/effects/Messages.h"
#include "core/effects/ValueText.h"

namespace tavelo {

// Display name of an operation; throws for an operation outside 0..22.
std::string EffectDisplayName(TPreviewEffect op) {
    // Most names pass through IEMessage, while the Exposure part and the Temp / Tint / Sat,
    // Gradient Map and Replace Color texts are used exactly as written.
    switch (op) {
        case peAll: return IEMessage("All");
        case peBrightnessContrastExposure:
            return IEMessage("Brightness") + " / " + IEMessage("Contrast") + " / " + "Exposure";
        case peTempTintSat: return "Temp / Tint / Sat";
        case peHSL_: return IEMessage("Adjust HSL");
        case peRGB: return IEMessage("Adjust RGB");
        case peUserFilt: return IEMessage("Convolution Filter");
        case peEqualize: return IEMessage("Adjust Histogram");
        case peBumpMap: return IEMessage("Bump Map");
        case peGradientMap: return "Gradient Map";
        case peMorph: return IEMessage("Morphing Filter");
        case peRotate: return IEMessage("Rotate");
        case peGrayScaleBalance: return IEMessage("Grayscale Balance");
        case peHSLCol: return IEMessage("Colorize");
        case peSharpen: return IEMessage("Sharpen");
        case peResize: return IEMessage("Resize");
        case peSoftShadow: return IEMessage("Add Soft Shadow");
        case peAutoEnhance: return IEMessage("Auto-Enhance");
        case peCrop: return IEMessage("Crop");
        case peColorCurve: return IEMessage("Color Curve");
        case peLevels: return IEMessage("Levels");
        case peSmoothing: return IEMessage("Smoothing");
        case peReplaceColor: return "Replace Color";
        case peOtherEffects: return IEMessage("Image Filter");
        // Description calls this before anything else, so an effect whose Operation is not listed
        // above throws from Description too, even if it would have had its own caption.
        default: throw EIEException("Unexpected Error (#11025)");
    }
}

namespace {
// Every integer field is printed through this, so uint8_t fields widen to a number instead of
// being appended as a character.
std::string I(int64_t v) { return std::to_string(v); }
// Items are separated by single spaces, with none at either end: {"1", "2", "3"} gives "1 2 3",
// and an empty list gives an empty string.
std::string Join(std::initializer_list<std::string> items) {
    std::string s;
    bool first = true;
    for (const auto& it : items) {
        if (!first) s += ' ';
        s += it;
        first = false;
    }
    return s;
}

// Operations described by a caption and the parts of their text form, joined by spaces.
constexpr std::pair<TPreviewEffect, const char*> kCaptioned[] = {
    {peHSL_, "HSL"},
    {peRGB, "RGB"},
    {peUserFilt, "Filter"},
    {peGradientMap, "Gradientmap"},
    {peGrayScaleBalance, "GrayScaleBalance"},
    {peHSLCol, "Colorization"},
    {peReplaceColor, "Replace Color"},
};

// Rounded to the nearest integer (ties to even), kept in a printable range.
int64_t RoundForText(double v) {
    // NaN is the only value that compares unequal to itself; it prints as 0.
    if (!(v == v)) return 0;
    // Values beyond about ±9.2e18 (just inside the int64 range of ±2^63) are clamped before Round
    // sees them, so the conversion never leaves the int64 range.
    if (v > 9.2e18) return INT64_MAX;
    if (v < -9.2e18) return INT64_MIN;
    return Round(v);
}
}  // namespace

// Captioned operations get their caption and then their text-form values, separated by spaces
// instead of the '/' that AsString uses. All other operations are built by the switch.
std::string TIEImageEffect::Description() const {
    // Computed even when it goes unused, so an unknown operation throws here before any caption is
    // looked up.
    const std::string name = EffectDisplayName(Operation);
    for (const auto& [op, caption] : kCaptioned) {
        if (op != Operation) continue;
        std::string s = caption;
        AppendTextFormValues(*this, op, ' ', s);
        return s;
    }
    switch (Operation) {
        case peAll: return name;
        case peBrightnessContrastExposure:
            // Only Gamma is printed as a decimal in locale form; the other five values are
            // integers.
            return "Contrast " + I(BrightnessContrastExposure_Contrast) + " Exposure " +
                   I(BrightnessContrastExposure_Exposure) + " GammaCorrection " +
                   FloatToTextLocale(BrightnessContrastExposure_Gamma) + " " + "Highlights " +
                   I(BrightnessContrastExposure_Highlights) + " " + "Midtones " +
                   I(BrightnessContrastExposure_Midtones) + " " + "Shadows " + I(BrightnessContrastExposure_Shadows);
        case peTempTintSat:
            return "Temp " + I(TempTintSat_Temp) + " Tint " + I(TempTintSat_Tint) + " Saturation " + I(TempTintSat_Sat);
        case peEqualize: {
            // The two threshold colours come first, then the two equalization bounds, each as RGB
            // text; " (Equalize)" is added when the automatic mode is on.
            std::string s = "Threshold " + RGBToText(Equalization_ThresholdDown) + " " +
                            RGBToText(Equalization_ThresholdUp) + " HistEqualize " + RGBToText(Equalization_EqDown) +
                            " " + RGBToText(Equalization_EqUp);
            if (Equalization_AutoEqualize) s += " (Equalize)";
            return s;
        }
        case peBumpMap:
            return "Bumpmap " + Join({I(BumpMap_Left), I(BumpMap_Top), I(BumpMap_Width), I(BumpMap_Height),
                                      I(BumpMap_Src), RGBToText(BumpMap_Col)});
        case peMorph: return "Morph " + I(Morph_WinSize) + " " + I(Morph_Filter);
        case peRotate: {
            std::string s = "Rotate " + FloatToTextLocale(Rotate_Angle);
            if (Flip_Horz) s += " Flip Horizontal";
            if (Flip_Vert) s += " Flip Vertical";
            return s;
        }
        case peSharpen:
            // In automatic mode the amount and the size are left out.
            if (Sharpen_AutoSharp) return IEMessage("Auto Sharpen");
            return "Sharpen " + I(Sharpen_Sharpen) + " " + I(Sharpen_Size);
        case peResize: {
            // Both sizes are rounded only for display: with ties to even, 99.5 gives 100 and 100.5
            // also gives 100.
            const int64_t w = RoundForText(Resize_Width), h = RoundForText(Resize_Height);
            // This test uses the unrounded values. Width 50.2 and height 49.8 both print as 50,
            // but they still give "Resize - 50% / 50%" unless the aspect ratio is kept.
            if (Resize_ByPercent && (Resize_MaintainAR || Resize_Width == Resize_Height))
                return "Resize - " + I(w) + "%";
            if (Resize_ByPercent) return "Resize - " + I(w) + "% / " + I(h) + "%";
            // Pixel sizes, such as "Resize - 640x480".
            return "Resize - " + I(w) + "x" + I(h);
        }
        case peSoftShadow:
            if (Shadow_Position == iespInner) return "Add Inner Shadow " + I(Shadow_Radius) + " " + I(Shadow_Offset);
            return "Add Soft Shadow " + I(Shadow_Radius) + " " + I(Shadow_Offset);
        case peAutoEnhance:
            // Methods 0 and 1 share one fixed caption. Methods 2 to 4 add a sub-name after the
            // display name, and any other value gives the display name alone.
            switch (AutoEnhance_Method) {
                case 0:
                case 1: return "Auto-Enhancement";
                case 2: return name + " - " + IEMessage("Stretch Colors");
                case 3: return name + " - " + IEMessage("Enhance Contrast");
                case 4: return name + " - " + IEMessage("White Balance");
                default: return name;
            }
        case peCrop:
            // The four edges are separated by commas with no spaces, in the order left, top,
            // right, bottom.
            return "Crop " + I(Crop_Left) + "," + I(Crop_Top) + "," + I(Crop_Right) + "," + I(Crop_Bottom);
        case peColorCurve: return "Color curve adjustment";
        case peLevels:
            return "AdjustLevels, In " + I(Levels_Shadow_) + " " + I(Levels_MidTone) + " " + I(Levels_Highlight) +
                   ", Out " + I(Levels_OutShadow) + " " + I(Levels_OutHighlight) + ", Channel " + I(Levels_Channel);
        case peSmoothing: return "Smoothing " + I(Smooth_Strength);
        case peOtherEffects: return "Effect";
    }
    return name;
}

}  // namespace tavelo
