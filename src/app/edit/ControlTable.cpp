#include "app/edit/ControlTable.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "core/effects/ValueText.h"

namespace tavelo {

#define TV_INT(f) \
    [](const TIEImageEffect& e) { return int32_t(e.f); }, [](TIEImageEffect& e, int32_t v) { e.f = decltype(e.f)(v); }, nullptr, nullptr
#define TV_REAL(f) \
    nullptr, nullptr, [](const TIEImageEffect& e) { return e.f; }, [](TIEImageEffect& e, double v) { e.f = v; }

using K = TRowKind;

static const TControlRow kRows[] = {
    // "Light"
    {slotLight, K::Integer, "edtExposure", "trkExposure", "LabelExposure", "Exposure", true, -100, 100, 0, "0", 10, TV_INT(BrightnessContrastExposure_Exposure)},
    {slotLight, K::Integer, "edtContrast", "trkContrast", "Label103", "Contrast", true, -100, 100, 0, "0", 10, TV_INT(BrightnessContrastExposure_Contrast)},
    {slotLight, K::Integer, "edtHighlights", "trkHighlights", "LabelHighlights", "Highlights", true, -100, 100, 0, "0", 10, TV_INT(BrightnessContrastExposure_Highlights)},
    {slotLight, K::Integer, "edtMidtones", "trkMidtones", "LabelMidtones", "Midtones", true, -100, 100, 0, "0", 10, TV_INT(BrightnessContrastExposure_Midtones)},
    {slotLight, K::Integer, "edtShadows", "trkShadows", "LabelShadows", "Shadows", true, -100, 100, 0, "0", 10, TV_INT(BrightnessContrastExposure_Shadows)},
    {slotLight, K::Gamma, "edtGamma2", "trkGamma2", "lblGammaHeading", "Gamma", true, 1, 100, 10, "1", 10, TV_REAL(BrightnessContrastExposure_Gamma)},
    // "Levels"
    {slotLevels, K::Levels, "edtInputLow", nullptr, nullptr, nullptr, false, 0, 255, 0, "0", 10, TV_INT(Levels_Shadow_)},
    {slotLevels, K::Levels, "edtInputMid", nullptr, nullptr, nullptr, false, 0, 255, 128, "128", 10, TV_INT(Levels_MidTone)},
    {slotLevels, K::Levels, "edtInputHigh", nullptr, nullptr, nullptr, false, 0, 255, 255, "255", 10, TV_INT(Levels_Highlight)},
    {slotLevels, K::Levels, "edtOutputLow", nullptr, nullptr, nullptr, false, 0, 255, 0, "0", 10, TV_INT(Levels_OutShadow)},
    {slotLevels, K::Levels, "edtOutputHigh", nullptr, nullptr, nullptr, false, 0, 255, 255, "255", 10, TV_INT(Levels_OutHighlight)},
    // "Tint"
    {slotTint, K::Integer, "edtTemp", "trkTemp", "Label1", "Temp", true, -100, 100, 0, "0", 10, TV_INT(TempTintSat_Temp)},
    {slotTint, K::Integer, "edtTint", "trkTint", "Label2", "Tint", true, -180, 180, 0, "0", 10, TV_INT(TempTintSat_Tint)},
    {slotTint, K::Integer, "edtSat", "trkSat", "Label3", "Saturation", true, -100, 100, 0, "0", 10, TV_INT(TempTintSat_Sat)},
    // "Color Balance"
    {slotColorBalance, K::Integer, "edtRed", "trkRed", "lblRed", "Red", true, -255, 255, 0, "0", 10, TV_INT(RGB_R_)},
    {slotColorBalance, K::Integer, "edtGreen", "trkGreen", "lblGreen", "Green", true, -255, 255, 0, "0", 10, TV_INT(RGB_G)},
    {slotColorBalance, K::Integer, "edtBlue", "trkBlue", "lblBlue", "Blue", true, -255, 255, 0, "0", 10, TV_INT(RGB_B)},
    // "Replace Color"
    {slotReplaceColor, K::Integer, "edtHue", "trkHue", "Label4", "Hue", true, -255, 255, 0, "0", 10, TV_INT(HSL_H_)},
    {slotReplaceColor, K::Integer, "edtSaturation", "trkSaturation", "Label5", "Saturation", true, -255, 255, 0, "0", 10, TV_INT(HSL_S_)},
    {slotReplaceColor, K::Integer, "edtLuminosity", "trkLuminosity", "Label6", "Luminosity", true, -255, 255, 0, "0", 10, TV_INT(HSL_L_)},
    // "Sepia"
    {slotSepia, K::Integer, "edtHueSepia", "trkHueSepia", "Label7", "Hue", true, 0, 359, 181, "181", 10, TV_INT(HSL_HCol)},
    {slotSepia, K::Integer, "edtSatSepia", "trkSaturationSepia", "Label8", "Saturation", true, 0, 99, 50, "50", 10, TV_INT(HSL_SCol)},
    {slotSepia, K::Integer, "edtLuminocitySepia", "trkLuminocitySepia", "Label9", "Luminosity", true, 1, 200, 102, "102", 10, TV_INT(HSL_LCol_)},
    // "Lens Corrections"
    {slotLens, K::Lens, "edtIntensityLens", "trkIntensityLens", "Label11", "Intensity:", false, -100, 100, 0, "0", 10, TV_INT(EfValue1)},
    {slotLens, K::Lens, "edtScale1", "trkScale1", "Label12", "Scale", true, 0, 100, 0, "0", 10, TV_INT(EfValue2)},
    // "Rotate"
    {slotStraighten, K::Angle, "edtRotateAngle", "trkAngle", "Label13", "Angle", false, -100, 100, 0, "0", 10, TV_REAL(Rotate_Angle)},
    // "Crop"
    {slotCrop, K::Crop, "edtCropLeft", nullptr, "lbCropLeft", "Left:", false, 0, 0, 0, "0", 10, TV_INT(Crop_Left)},
    {slotCrop, K::Crop, "edtCropTop", nullptr, "lbCropTop", "Top:", false, 0, 0, 0, "0", 10, TV_INT(Crop_Top)},
    {slotCrop, K::Crop, "edtCropRight", nullptr, "lbCropRight", "Right:", false, 0, 0, 0, "0", 10, TV_INT(Crop_Right)},
    {slotCrop, K::Crop, "edtCropBottom", nullptr, "lbCropBottom", "Bottom:", false, 0, 0, 0, "0", 10, TV_INT(Crop_Bottom)},
};

#undef TV_INT
#undef TV_REAL

std::span<const TControlRow> AdjustmentRows() { return kRows; }

std::span<const TControlRow> RowsOfSlot(TEffectSlot slot) {
    const auto* first = std::find_if(std::begin(kRows), std::end(kRows), [&](const TControlRow& r) { return r.slot == slot; });
    const auto* last = std::find_if(first, std::end(kRows), [&](const TControlRow& r) { return r.slot != slot; });
    return {first, size_t(last - first)};
}

QString ShortestDecimal(double v) { return QString::fromStdString(FloatToTextLocale(v)); }

QString FormatAngle(double v) {
    // One decimal at most, trailing zero dropped; never "-0".
    double r = std::round(v * 10.0) / 10.0;
    if (r == 0) r = 0;
    QString s = QString::number(r, 'f', 1);
    if (s.endsWith(QLatin1String(".0"))) s.chop(2);
    s.replace(QLatin1Char('.'), QLatin1Char(DecimalSeparator()));
    return s;
}

double ReadAngle(const QString& text) {
    const auto v = ParseFloatLenient(text.toStdString());
    return v ? *v : 0.0;
}

}  // namespace tavelo
