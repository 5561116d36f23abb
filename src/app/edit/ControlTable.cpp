/*
 * Holds the table that ties each adjustment row to its slot, value kind, adjustable field, widget
 * names, caption, colon flag and slider page step. It also holds the helpers that convert between
 * field values, slider positions and box text. Panels take their rows through RowsOfSlot. Gamma
 * and angle values sit on sliders in tenths, and every other kind uses one step per unit. Angle
 * text is written with at most one decimal in the locale's separator and read back leniently.
 */
#include "app/edit/ControlTable.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "core/effects/ValueText.h"

namespace tavelo {

using K = TRowKind;
using A = TAdjustable;

// Rows of one slot must stay next to each other: RowsOfSlot returns only the first run, and
// BuildRows lays rows out in this order. Levels rows have no slider, label or caption, and crop
// rows have no slider. Captions that already end in a colon have the colon flag off.
static const TControlRow kRows[] = {
    // "Light"
    {slotLight, K::Integer, A::BrightnessContrastExposure_Exposure, "edtExposure", "trkExposure", "LabelExposure", "Exposure", true, 10},
    {slotLight, K::Integer, A::BrightnessContrastExposure_Contrast, "edtContrast", "trkContrast", "Label103", "Contrast", true, 10},
    {slotLight, K::Integer, A::BrightnessContrastExposure_Highlights, "edtHighlights", "trkHighlights", "LabelHighlights", "Highlights", true, 10},
    {slotLight, K::Integer, A::BrightnessContrastExposure_Midtones, "edtMidtones", "trkMidtones", "LabelMidtones", "Midtones", true, 10},
    {slotLight, K::Integer, A::BrightnessContrastExposure_Shadows, "edtShadows", "trkShadows", "LabelShadows", "Shadows", true, 10},
    {slotLight, K::Gamma, A::BrightnessContrastExposure_Gamma, "edtGamma2", "trkGamma2", "lblGammaHeading", "Gamma", true, 10},
    // "Levels"
    {slotLevels, K::Levels, A::Levels_Shadow_, "edtInputLow", nullptr, nullptr, nullptr, false, 10},
    {slotLevels, K::Levels, A::Levels_MidTone, "edtInputMid", nullptr, nullptr, nullptr, false, 10},
    {slotLevels, K::Levels, A::Levels_Highlight, "edtInputHigh", nullptr, nullptr, nullptr, false, 10},
    {slotLevels, K::Levels, A::Levels_OutShadow, "edtOutputLow", nullptr, nullptr, nullptr, false, 10},
    {slotLevels, K::Levels, A::Levels_OutHighlight, "edtOutputHigh", nullptr, nullptr, nullptr, false, 10},
    // "Tint"
    {slotTint, K::Integer, A::TempTintSat_Temp, "edtTemp", "trkTemp", "Label1", "Temp", true, 10},
    {slotTint, K::Integer, A::TempTintSat_Tint, "edtTint", "trkTint", "Label2", "Tint", true, 10},
    {slotTint, K::Integer, A::TempTintSat_Sat, "edtSat", "trkSat", "Label3", "Saturation", true, 10},
    // "Color Balance"
    {slotColorBalance, K::Integer, A::RGB_R_, "edtRed", "trkRed", "lblRed", "Red", true, 10},
    {slotColorBalance, K::Integer, A::RGB_G, "edtGreen", "trkGreen", "lblGreen", "Green", true, 10},
    {slotColorBalance, K::Integer, A::RGB_B, "edtBlue", "trkBlue", "lblBlue", "Blue", true, 10},
    // "Replace Color"
    {slotReplaceColor, K::Integer, A::HSL_H_, "edtHue", "trkHue", "Label4", "Hue", true, 10},
    {slotReplaceColor, K::Integer, A::HSL_S_, "edtSaturation", "trkSaturation", "Label5", "Saturation", true, 10},
    {slotReplaceColor, K::Integer, A::HSL_L_, "edtLuminosity", "trkLuminosity", "Label6", "Luminosity", true, 10},
    // "Sepia"
    {slotSepia, K::Integer, A::HSL_HCol, "edtHueSepia", "trkHueSepia", "Label7", "Hue", true, 10},
    {slotSepia, K::Integer, A::HSL_SCol, "edtSatSepia", "trkSaturationSepia", "Label8", "Saturation", true, 10},
    {slotSepia, K::Integer, A::HSL_LCol_, "edtLuminocitySepia", "trkLuminocitySepia", "Label9", "Luminosity", true, 10},
    // "Lens Corrections"
    {slotLens, K::Lens, A::EfValue1, "edtIntensityLens", "trkIntensityLens", "Label11", "Intensity:", false, 10},
    {slotLens, K::Lens, A::EfValue2, "edtScale1", "trkScale1", "Label12", "Scale", true, 10},
    // "Rotate"
    {slotStraighten, K::Angle, A::Rotate_Angle, "edtRotateAngle", "trkAngle", "Label13", "Angle", false, 10},
    // "Crop"
    {slotCrop, K::Crop, A::Crop_Left, "edtCropLeft", nullptr, "lbCropLeft", "Left:", false, 10},
    {slotCrop, K::Crop, A::Crop_Top, "edtCropTop", nullptr, "lbCropTop", "Top:", false, 10},
    {slotCrop, K::Crop, A::Crop_Right, "edtCropRight", nullptr, "lbCropRight", "Right:", false, 10},
    {slotCrop, K::Crop, A::Crop_Bottom, "edtCropBottom", nullptr, "lbCropBottom", "Bottom:", false, 10},
};

std::span<const TControlRow> AdjustmentRows() { return kRows; }

// Ten slider steps per unit for gamma and angle and one for every other kind, matching the
// division by 10 in SliderMoved.
static int SliderSteps(TRowKind kind) { return kind == K::Gamma || kind == K::Angle ? 10 : 1; }
// Field bounds are scaled by the steps, so a field range of -45 to 45 gives an angle slider of
// -450 to 450.
int TControlRow::SliderMin() const { return int(std::lround(Field().min * SliderSteps(kind))); }
int TControlRow::SliderMax() const { return int(std::lround(Field().max * SliderSteps(kind))); }

int TControlRow::SliderPosition(double value) const {
    switch (kind) {
    // The clamp keeps the value inside int's range before the cast. Gamma truncates and angle
    // rounds: 1.27 gives 12 and -3.46 gives -35. Other kinds are cast as they are, so 42.9 gives
    // 42.
    case K::Gamma: return int(std::trunc(std::clamp(value * 10.0, -2e9, 2e9)));
    case K::Angle: return int(std::clamp(std::round(value * 10.0), -2e9, 2e9));
    default: return int(std::clamp(value, -2e9, 2e9));
    }
}

std::span<const TControlRow> RowsOfSlot(TEffectSlot slot) {
    // first is the end when no row has the slot, giving an empty span; last stops at the first row
    // of another slot.
    const auto* first = std::find_if(std::begin(kRows), std::end(kRows), [&](const TControlRow& r) { return r.slot == slot; });
    const auto* last = std::find_if(first, std::end(kRows), [&](const TControlRow& r) { return r.slot != slot; });
    return {first, size_t(last - first)};
}

QString ShortestDecimal(double v) { return QString::fromStdString(FloatToTextLocale(v)); }

QString FormatAngle(double v) {
    // One decimal at most, trailing zero dropped; never "-0".
    double r = std::round(v * 10.0) / 10.0;
    // Rounding -0.04 gives -0.0, which compares equal to 0 and is replaced by +0, so the text
    // becomes "0" and not "-0".
    if (r == 0) r = 0;
    QString s = QString::number(r, 'f', 1);
    // 12.34 becomes "12.3", while 5 becomes "5.0" and then "5".
    if (s.endsWith(QLatin1String(".0"))) s.chop(2);
    // Formatted with '.' first, then the locale's separator is swapped in, so "12.3" becomes
    // "12,3" where the separator is a comma.
    s.replace(QLatin1Char('.'), QLatin1Char(DecimalSeparator()));
    return s;
}

double ReadAngle(const QString& text, double fallback) {
    // Text the lenient parse cannot read yields the fallback.
    return ParseFloatLenient(text.toStdString()).value_or(fallback);
}

}  // namespace tavelo
