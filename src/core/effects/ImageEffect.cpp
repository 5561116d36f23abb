#include "core/effects/ImageEffect.h"

#include "core/base/Stream.h"

namespace tavelo {

TIEGlobalSettings& IEGlobalSettings() {
    static TIEGlobalSettings settings;
    return settings;
}

void UseProgramDefaults() {
    IEGlobalSettings().DefaultResampleFilter = rfWICCubicHQ;
    IEGlobalSettings().DefaultRotateAntialias = ierBicubic;
}

TIEImageEffect::TIEImageEffect() { SetDefaultParams(); }

TIEImageEffect::~TIEImageEffect() = default;

void TIEImageEffect::SetDefaultParams() {
    fFFT_Left = fFFT_Top = fFFT_Right = fFFT_Bottom = -1;
    Enabled = true;
    Operation = peBrightnessContrastExposure;
    DialogHeight = DialogLeft = DialogTop = DialogWidth = -1;
    BrightnessContrastExposure_Contrast = 0;
    BrightnessContrastExposure_Exposure = 0;
    BrightnessContrastExposure_Gamma = 1.0;
    BrightnessContrastExposure_Highlights = 0;
    BrightnessContrastExposure_Midtones = 0;
    BrightnessContrastExposure_Shadows = 0;
    TempTintSat_Temp = TempTintSat_Tint = TempTintSat_Sat = 0;
    HSL_H_ = HSL_S_ = HSL_L_ = 0;
    HSL_MinHue = HSL_MaxHue = HSL_Range = 0;
    HSL_HCol = 181;
    HSL_SCol = 50;
    HSL_LCol_ = 102;
    HSL_Col_Enabled = false;
    REPLACECOLOR_H = REPLACECOLOR_S = REPLACECOLOR_L = 0;
    REPLACECOLOR_COLOR = CreateRGB(0, 0, 200);
    REPLACECOLOR_FUZZINESS = 20;
    GrayScaleBalance_Red = GrayScaleBalance_Green = GrayScaleBalance_Blue = 0;
    GrayScaleBalance_Yellow = GrayScaleBalance_Cyan = GrayScaleBalance_Magenta = 0;
    RGB_R_ = RGB_G = RGB_B = RGB_Range = 0;
    UserFilter_Values = TGraphFilter{};
    UserFilter_Values.Values[1][1] = 1;
    Equalization_ThresholdDown = CreateRGB(0, 0, 0);
    Equalization_ThresholdUp = CreateRGB(255, 255, 255);
    Equalization_EqDown = CreateRGB(0, 0, 0);
    Equalization_EqUp = CreateRGB(255, 255, 255);
    Equalization_AutoEqualize = false;
    Equalization_Gray = true;
    Equalization_Blue = Equalization_Green = Equalization_Red = false;
    BumpMap_Left = BumpMap_Top = 0;
    BumpMap_Width = BumpMap_Height = 150;
    BumpMap_Col = CreateRGB(255, 255, 255);
    BumpMap_Src = 0;
    BumpMap_Auto = true;
    GradientMap_Col1 = 0x0000FF;
    GradientMap_Col2 = 0xFF0000;
    GradientMap_ColorsNum = 256;
    Morph_Filter = 0;
    Morph_WinSize = 1;
    Rotate_Angle = 0.0;
    Rotate_AndCrop = false;
    Rotate_CropAlgorithm = iecaAngledPhoto;
    Rotate_BackgroundColor = 0xFFFFFF;
    Rotate_Antialias = IEGlobalSettings().DefaultRotateAntialias;
    Flip_Horz = Flip_Vert = false;
    Sharpen_Sharpen = 10;
    Sharpen_Size = 4;
    Sharpen_AutoSharp = false;
    Smooth_Method = 3;
    Smooth_Strength = 3;
    Resize_MaintainAR = true;
    Resize_QualityFilter = IEGlobalSettings().DefaultResampleFilter;
    Resize_Height = Resize_Width = 100.0;
    Resize_ByPercent = true;
    Shadow_Color = 0;
    Shadow_Position = iespBottomRight;
    Shadow_Radius = 3;
    Shadow_Offset = 3;
    AutoEnhance_Method = 1;
    AutoEnhance1_Slope = 20;
    AutoEnhance1_Range = 25;
    AutoEnhance1_Quality = 5;
    AutoEnhance3_Gamma = 0.35;
    AutoEnhance3_Saturation = 80;
    // Crop_Left/Top/Right/Bottom keep their values.
    Crop_BackgroundColor = 0xFFFFFF;
    Crop_LockAspectRatio = -1.0;
    ColorCurve_CurvePoints.clear();
    ColorCurve_Channel = ieccRGB;
    Levels_Shadow_ = 0;
    Levels_MidTone = 128;
    Levels_Highlight = 255;
    Levels_OutShadow = 0;
    Levels_OutHighlight = 255;
    Levels_Channel = 0;
    OtherEffect_Method = -1;
    EfValue1 = EfValue2 = EfValue3 = 0;
    // EfColor keeps its value.
    FFT_GrayScale = true;
    FFT_Selection.clear();
}

void TIEImageEffect::Assign(const TIEImageEffect& source) { AssignEx(source, TPreviewEffects{peAll}); }

void TIEImageEffect::AssignEx(const TIEImageEffect& s, TPreviewEffects effects) {
    if (&s == this) return;
    const bool all = effects.Contains(peAll);
    auto want = [&](TPreviewEffect e) { return all || effects.Contains(e); };
    if (all) {
        Operation = s.Operation;
        Enabled = s.Enabled;
        DialogHeight = s.DialogHeight;
        DialogLeft = s.DialogLeft;
        DialogTop = s.DialogTop;
        DialogWidth = s.DialogWidth;
    }
    if (want(peBrightnessContrastExposure)) {
        BrightnessContrastExposure_Contrast = s.BrightnessContrastExposure_Contrast;
        BrightnessContrastExposure_Exposure = s.BrightnessContrastExposure_Exposure;
        BrightnessContrastExposure_Gamma = s.BrightnessContrastExposure_Gamma;
        BrightnessContrastExposure_Highlights = s.BrightnessContrastExposure_Highlights;
        BrightnessContrastExposure_Midtones = s.BrightnessContrastExposure_Midtones;
        BrightnessContrastExposure_Shadows = s.BrightnessContrastExposure_Shadows;
    }
    if (want(peTempTintSat)) {
        TempTintSat_Temp = s.TempTintSat_Temp;
        TempTintSat_Tint = s.TempTintSat_Tint;
        TempTintSat_Sat = s.TempTintSat_Sat;
    }
    if (want(peHSL_)) {
        HSL_H_ = s.HSL_H_;
        HSL_S_ = s.HSL_S_;
        HSL_L_ = s.HSL_L_;
        HSL_MinHue = s.HSL_MinHue;
        HSL_MaxHue = s.HSL_MaxHue;
        HSL_Range = s.HSL_Range;
    }
    if (want(peRGB)) {
        RGB_R_ = s.RGB_R_;
        RGB_G = s.RGB_G;
        RGB_B = s.RGB_B;
        RGB_Range = s.RGB_Range;
    }
    if (want(peUserFilt)) UserFilter_Values = s.UserFilter_Values;
    if (want(peEqualize)) {
        Equalization_ThresholdDown = s.Equalization_ThresholdDown;
        Equalization_ThresholdUp = s.Equalization_ThresholdUp;
        Equalization_EqDown = s.Equalization_EqDown;
        Equalization_EqUp = s.Equalization_EqUp;
        Equalization_AutoEqualize = s.Equalization_AutoEqualize;
        Equalization_Gray = s.Equalization_Gray;
        Equalization_Blue = s.Equalization_Blue;
        Equalization_Green = s.Equalization_Green;
        Equalization_Red = s.Equalization_Red;
    }
    if (want(peBumpMap)) {
        BumpMap_Left = s.BumpMap_Left;
        BumpMap_Top = s.BumpMap_Top;
        BumpMap_Width = s.BumpMap_Width;
        BumpMap_Height = s.BumpMap_Height;
        BumpMap_Col = s.BumpMap_Col;
        BumpMap_Src = s.BumpMap_Src;
        if (all) BumpMap_Auto = s.BumpMap_Auto;  // only a full copy takes the automatic flag
    }
    if (want(peGradientMap)) {
        GradientMap_Col1 = s.GradientMap_Col1;
        GradientMap_Col2 = s.GradientMap_Col2;
        GradientMap_ColorsNum = s.GradientMap_ColorsNum;
    }
    if (want(peMorph)) {
        Morph_Filter = s.Morph_Filter;
        Morph_WinSize = s.Morph_WinSize;
    }
    if (want(peRotate)) {
        Rotate_Angle = s.Rotate_Angle;
        Rotate_AndCrop = s.Rotate_AndCrop;
        Rotate_CropAlgorithm = s.Rotate_CropAlgorithm;
        Rotate_BackgroundColor = s.Rotate_BackgroundColor;
        Rotate_Antialias = s.Rotate_Antialias;
        Flip_Horz = s.Flip_Horz;
        Flip_Vert = s.Flip_Vert;
    }
    if (want(peGrayScaleBalance)) {
        GrayScaleBalance_Red = s.GrayScaleBalance_Red;
        GrayScaleBalance_Green = s.GrayScaleBalance_Green;
        GrayScaleBalance_Blue = s.GrayScaleBalance_Blue;
        GrayScaleBalance_Yellow = s.GrayScaleBalance_Yellow;
        GrayScaleBalance_Cyan = s.GrayScaleBalance_Cyan;
        GrayScaleBalance_Magenta = s.GrayScaleBalance_Magenta;
    }
    if (want(peHSLCol)) {
        HSL_HCol = s.HSL_HCol;
        HSL_SCol = s.HSL_SCol;
        HSL_LCol_ = s.HSL_LCol_;
        HSL_Col_Enabled = s.HSL_Col_Enabled;
    }
    if (want(peSharpen)) {
        Sharpen_Sharpen = s.Sharpen_Sharpen;
        Sharpen_Size = s.Sharpen_Size;
        Sharpen_AutoSharp = s.Sharpen_AutoSharp;
    }
    if (want(peResize)) {
        Resize_Width = s.Resize_Width;
        Resize_Height = s.Resize_Height;
        Resize_MaintainAR = s.Resize_MaintainAR;
        Resize_QualityFilter = s.Resize_QualityFilter;
        Resize_ByPercent = s.Resize_ByPercent;
    }
    if (want(peSoftShadow)) {
        Shadow_Radius = s.Shadow_Radius;
        Shadow_Offset = s.Shadow_Offset;
        Shadow_Position = s.Shadow_Position;
        Shadow_Color = s.Shadow_Color;
    }
    if (want(peAutoEnhance)) {
        AutoEnhance_Method = s.AutoEnhance_Method;
        AutoEnhance1_Slope = s.AutoEnhance1_Slope;
        AutoEnhance1_Range = s.AutoEnhance1_Range;
        AutoEnhance1_Quality = s.AutoEnhance1_Quality;
        AutoEnhance3_Gamma = s.AutoEnhance3_Gamma;
        AutoEnhance3_Saturation = s.AutoEnhance3_Saturation;
    }
    if (want(peCrop)) {
        Crop_Left = s.Crop_Left;
        Crop_Top = s.Crop_Top;
        Crop_Right = s.Crop_Right;
        Crop_Bottom = s.Crop_Bottom;
        Crop_BackgroundColor = s.Crop_BackgroundColor;
        Crop_LockAspectRatio = s.Crop_LockAspectRatio;
    }
    if (want(peColorCurve)) {
        ColorCurve_CurvePoints = s.ColorCurve_CurvePoints;
        ColorCurve_Channel = s.ColorCurve_Channel;
    }
    if (want(peLevels)) {
        Levels_Shadow_ = s.Levels_Shadow_;
        Levels_MidTone = s.Levels_MidTone;
        Levels_Highlight = s.Levels_Highlight;
        Levels_OutShadow = s.Levels_OutShadow;
        Levels_OutHighlight = s.Levels_OutHighlight;
        Levels_Channel = s.Levels_Channel;
    }
    if (want(peSmoothing)) {
        Smooth_Method = s.Smooth_Method;
        Smooth_Strength = s.Smooth_Strength;
    }
    if (want(peReplaceColor)) {
        REPLACECOLOR_H = s.REPLACECOLOR_H;
        REPLACECOLOR_S = s.REPLACECOLOR_S;
        REPLACECOLOR_L = s.REPLACECOLOR_L;
        REPLACECOLOR_COLOR = s.REPLACECOLOR_COLOR;
        REPLACECOLOR_FUZZINESS = s.REPLACECOLOR_FUZZINESS;
    }
    if (want(peOtherEffects)) {
        OtherEffect_Method = s.OtherEffect_Method;
        EfValue1 = s.EfValue1;
        EfValue2 = s.EfValue2;
        EfValue3 = s.EfValue3;
        EfColor = s.EfColor;
    }
}

}  // namespace tavelo
