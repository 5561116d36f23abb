#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/Color.h"
#include "core/base/Object.h"
#include "core/effects/Types.h"

namespace tavelo {

class TStream;

// One non-destructive adjustment: its operation, whether it takes part, and the
// parameters of every operation (only its own operation's group is applied,
// hashed and written as text). Fields are in their declared order.
class TIEImageEffect : public TObject {
public:
    TIEImageEffect();
    ~TIEImageEffect() override;
    TIEImageEffect(const TIEImageEffect&) = delete;
    TIEImageEffect& operator=(const TIEImageEffect&) = delete;

    // Frequency-domain selection rectangle; writing any edge empties FFT_Selection.
    int32_t FFT_Left() const { return fFFT_Left; }
    int32_t FFT_Top() const { return fFFT_Top; }
    int32_t FFT_Right() const { return fFFT_Right; }
    int32_t FFT_Bottom() const { return fFFT_Bottom; }
    void SetFFT_Left(int32_t v) { fFFT_Left = v; FFT_Selection.clear(); }
    void SetFFT_Top(int32_t v) { fFFT_Top = v; FFT_Selection.clear(); }
    void SetFFT_Right(int32_t v) { fFFT_Right = v; FFT_Selection.clear(); }
    void SetFFT_Bottom(int32_t v) { fFFT_Bottom = v; FFT_Selection.clear(); }

private:
    int32_t fFFT_Left = -1;
    int32_t fFFT_Top = -1;
    int32_t fFFT_Right = -1;
    int32_t fFFT_Bottom = -1;

public:
    bool Enabled = true;
    TPreviewEffect Operation = peBrightnessContrastExposure;
    int32_t DialogHeight = -1;
    int32_t DialogLeft = -1;
    int32_t DialogTop = -1;
    int32_t DialogWidth = -1;
    int32_t BrightnessContrastExposure_Contrast = 0;
    int32_t BrightnessContrastExposure_Exposure = 0;
    double BrightnessContrastExposure_Gamma = 1.0;
    int32_t BrightnessContrastExposure_Highlights = 0;
    int32_t BrightnessContrastExposure_Midtones = 0;
    int32_t BrightnessContrastExposure_Shadows = 0;
    int32_t TempTintSat_Temp = 0;
    int32_t TempTintSat_Tint = 0;
    int32_t TempTintSat_Sat = 0;
    int32_t HSL_H_ = 0;
    int32_t HSL_S_ = 0;
    int32_t HSL_L_ = 0;
    int32_t HSL_MinHue = 0;
    int32_t HSL_MaxHue = 0;
    int32_t HSL_Range = 0;
    int32_t HSL_HCol = 181;
    int32_t HSL_SCol = 50;
    int32_t HSL_LCol_ = 102;
    bool HSL_Col_Enabled = false;
    int32_t REPLACECOLOR_H = 0;
    int32_t REPLACECOLOR_S = 0;
    int32_t REPLACECOLOR_L = 0;
    TRGB REPLACECOLOR_COLOR{200, 0, 0};  // b 200, g 0, r 0
    int32_t REPLACECOLOR_FUZZINESS = 20;
    int32_t GrayScaleBalance_Red = 0;
    int32_t GrayScaleBalance_Green = 0;
    int32_t GrayScaleBalance_Blue = 0;
    int32_t GrayScaleBalance_Yellow = 0;
    int32_t GrayScaleBalance_Cyan = 0;
    int32_t GrayScaleBalance_Magenta = 0;
    int32_t RGB_R_ = 0;
    int32_t RGB_G = 0;
    int32_t RGB_B = 0;
    int32_t RGB_Range = 0;
    TGraphFilter UserFilter_Values{};
    TRGB Equalization_ThresholdDown{0, 0, 0};
    TRGB Equalization_ThresholdUp{255, 255, 255};
    TRGB Equalization_EqDown{0, 0, 0};
    TRGB Equalization_EqUp{255, 255, 255};
    bool Equalization_AutoEqualize = false;
    bool Equalization_Gray = true;
    bool Equalization_Blue = false;
    bool Equalization_Green = false;
    bool Equalization_Red = false;
    int32_t BumpMap_Left = 0;
    int32_t BumpMap_Top = 0;
    int32_t BumpMap_Width = 150;
    int32_t BumpMap_Height = 150;
    TRGB BumpMap_Col{255, 255, 255};
    int32_t BumpMap_Src = 0;
    bool BumpMap_Auto = true;
    TColor GradientMap_Col1 = 0x0000FF;
    TColor GradientMap_Col2 = 0xFF0000;
    int32_t GradientMap_ColorsNum = 256;
    int32_t Morph_Filter = 0;
    int32_t Morph_WinSize = 1;
    double Rotate_Angle = 0.0;
    bool Rotate_AndCrop = false;
    TIECropAlgorithm Rotate_CropAlgorithm = iecaAngledPhoto;
    TColor Rotate_BackgroundColor = 0xFFFFFF;
    TIEAntialiasMode Rotate_Antialias = ierFast;
    bool Flip_Horz = false;
    bool Flip_Vert = false;
    int32_t Sharpen_Sharpen = 10;
    int32_t Sharpen_Size = 4;
    bool Sharpen_AutoSharp = false;
    int32_t Smooth_Method = 3;
    int32_t Smooth_Strength = 3;
    bool Resize_MaintainAR = true;
    TResampleFilter Resize_QualityFilter = rfFastLinear;
    double Resize_Height = 100.0;
    double Resize_Width = 100.0;
    bool Resize_ByPercent = true;
    TColor Shadow_Color = 0;
    TIEShadowPosition Shadow_Position = iespBottomRight;
    int32_t Shadow_Radius = 3;
    int32_t Shadow_Offset = 3;
    int32_t AutoEnhance_Method = 1;
    int32_t AutoEnhance1_Slope = 20;
    int32_t AutoEnhance1_Range = 25;
    int32_t AutoEnhance1_Quality = 5;
    double AutoEnhance3_Gamma = 0.35;
    int32_t AutoEnhance3_Saturation = 80;
    int32_t Crop_Left = 0;
    int32_t Crop_Top = 0;
    int32_t Crop_Right = 0;
    int32_t Crop_Bottom = 0;
    TColor Crop_BackgroundColor = 0xFFFFFF;
    double Crop_LockAspectRatio = -1.0;
    std::string ColorCurve_CurvePoints;  // 8-bit characters
    TIECurveChannel ColorCurve_Channel = ieccRGB;
    uint8_t Levels_Shadow_ = 0;
    uint8_t Levels_MidTone = 128;
    uint8_t Levels_Highlight = 255;
    uint8_t Levels_OutShadow = 0;
    uint8_t Levels_OutHighlight = 255;
    int32_t Levels_Channel = 0;
    int32_t OtherEffect_Method = -1;
    int32_t EfValue1 = 0;
    int32_t EfValue2 = 0;
    int32_t EfValue3 = 0;
    TColor EfColor = 0;
    bool FFT_GrayScale = true;
    std::vector<uint8_t> FFT_Selection;  // owned selection data

    // Every field with a default returns to it; crop edges and EfColor are kept.
    void SetDefaultParams();
    void Assign(const TIEImageEffect& source);
    void AssignEx(const TIEImageEffect& source, TPreviewEffects effects);

    // Binary form of one effect (writes version 11300, reads every older one).
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);
    void SaveToFile(const std::string& fileName) const;
    void LoadFromFile(const std::string& fileName);

    // Text form and properties.
    std::string AsString() const;
    void SetAsString(const std::string& text);
    int32_t AsHash() const;
    std::string GetProperty(const std::string& prop) const;
    void SetProperty(const std::string& prop, const std::string& value);
    bool MatchesProperty(const std::string& prop, const std::string& val) const;

    // One line describing the effect and its parameters.
    std::string Description() const;
};

// ELF hash over the UTF-16 code units of a UTF-8 text, modulo 0x7FFFFFFF.
int32_t IEHashText(const std::string& utf8);

}  // namespace tavelo
