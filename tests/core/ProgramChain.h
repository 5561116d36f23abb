/*
 * Fills the given chain in a fixed order through a helper that turns the index Add returns into a
 * reference to the new item, then sets fields on that reference. There are two rotate slots: the
 * first turns by 90, and the second turns by straighten with Rotate_AndCrop set, so callers can
 * vary only that angle.
 */
#pragma once
// The program's twelve-slot chain with typical values, every slot active
// except auto-enhance. Shared by the byte pins and the benchmarks so both
// measure the same work.
#include "core/effects/EffectsList.h"
#include "core/effects/ImageEffect.h"

namespace tavelo::test {

inline void BuildProgramChain(TIEImageEffectsList& chain, double straighten = 1.5) {
    auto add = [&](TPreviewEffect op) -> TIEImageEffect& { return chain.Items(chain.Add(op)); };
    // Added but disabled, so it still takes its slot in the chain.
    add(peAutoEnhance).Enabled = false;
    add(peRotate).Rotate_Angle = 90;
    TIEImageEffect& bce = add(peBrightnessContrastExposure);
    bce.BrightnessContrastExposure_Exposure = 10;
    bce.BrightnessContrastExposure_Contrast = 15;
    bce.BrightnessContrastExposure_Highlights = -20;
    bce.BrightnessContrastExposure_Shadows = 25;
    bce.BrightnessContrastExposure_Midtones = 10;
    bce.BrightnessContrastExposure_Gamma = 1.1;
    TIEImageEffect& lev = add(peLevels);
    lev.Levels_Shadow_ = 5;
    lev.Levels_Highlight = 250;
    TIEImageEffect& tts = add(peTempTintSat);
    tts.TempTintSat_Temp = 10;
    tts.TempTintSat_Tint = 5;
    tts.TempTintSat_Sat = 15;
    TIEImageEffect& rgb = add(peRGB);
    rgb.RGB_R_ = 5;
    rgb.RGB_G = -3;
    rgb.RGB_B = 2;
    TIEImageEffect& hsl = add(peHSL_);
    hsl.HSL_S_ = 10;
    hsl.HSL_L_ = 3;
    add(peColorCurve).ColorCurve_CurvePoints = "0,0,64,56,192,200,255,255|0,0,255,255|0,0,255,255|0,0,255,255";
    add(peHSLCol).HSL_Col_Enabled = true;
    TIEImageEffect& lens = add(peOtherEffects);
    lens.OtherEffect_Method = 23;
    lens.EfValue1 = 20;
    lens.EfValue2 = 5;
    TIEImageEffect& straight = add(peRotate);
    straight.Rotate_Angle = straighten;
    straight.Rotate_AndCrop = true;
    straight.Rotate_Antialias = ierBicubic;
    TIEImageEffect& crop = add(peCrop);
    // All four sides take the same 40.
    crop.Crop_Left = crop.Crop_Top = crop.Crop_Right = crop.Crop_Bottom = 40;
}

}  // namespace tavelo::test
