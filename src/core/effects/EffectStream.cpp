// Binary form of one effect. Always written as version 11300; every older
// layout is read field by field under its version conditions.
#include <algorithm>

#include "core/base/AtomicFile.h"
#include "core/base/EIEException.h"
#include "core/base/Stream.h"
#include "core/effects/ImageEffect.h"
#include "core/effects/StreamHelpers.h"

namespace tavelo {

namespace {

constexpr int32_t kEffectVersion = 11300;
constexpr int32_t kTrailer = 42;

void WriteRGB(TStream& s, TRGB c) {
    uint8_t b[3] = {c.b, c.g, c.r};
    s.Write(b, 3);
}

// Reads what the stream holds; a short read leaves the target unchanged.
void ReadRGB(TStream& s, TRGB& c) {
    uint8_t b[3];
    if (s.Read(b, 3) == 3) c = TRGB{b[0], b[1], b[2]};
}
void Rd(TStream& s, int32_t& v) { s.ReadInt32(v); }
void Rd(TStream& s, bool& v) { s.ReadBool(v); }
void Rd(TStream& s, double& v) { s.ReadDouble(v); }
void Rd(TStream& s, TRGB& v) { ReadRGB(s, v); }
// A one-byte enumeration stored as int32: the low byte is kept.
void RdEnum32(TStream& s, uint8_t& v) {
    int32_t x;
    if (s.ReadInt32(x)) v = uint8_t(x);
}
void RdByte(TStream& s, uint8_t& v) { s.ReadByte(v); }

}  // namespace

void TIEImageEffect::SaveToStream(TStream& s) const {
    s.WriteInt32(kEffectVersion);
    s.WriteShortString("IEPREVS");
    s.WriteInt32(Operation);
    s.WriteBool(Enabled);
    s.WriteInt32(DialogWidth);
    s.WriteInt32(DialogHeight);
    s.WriteDouble(Resize_Width);
    s.WriteDouble(Resize_Height);
    s.WriteBool(Resize_MaintainAR);
    s.WriteBool(Resize_ByPercent);
    s.WriteInt32(DialogLeft);
    s.WriteInt32(DialogTop);
    s.WriteInt32(Resize_QualityFilter);
    s.WriteInt32(Shadow_Radius);
    s.WriteInt32(Shadow_Offset);
    s.WriteInt32(Shadow_Position);
    s.WriteInt32(Shadow_Color);
    s.WriteInt32(BrightnessContrastExposure_Highlights);
    s.WriteInt32(BrightnessContrastExposure_Midtones);
    s.WriteInt32(BrightnessContrastExposure_Shadows);
    s.WriteInt32(BrightnessContrastExposure_Contrast);
    s.WriteInt32(BrightnessContrastExposure_Exposure);
    s.WriteDouble(BrightnessContrastExposure_Gamma);
    s.WriteInt32(TempTintSat_Temp);
    s.WriteInt32(TempTintSat_Tint);
    s.WriteInt32(TempTintSat_Sat);
    s.WriteInt32(HSL_H_);
    s.WriteInt32(HSL_S_);
    s.WriteInt32(HSL_L_);
    s.WriteInt32(HSL_Range);
    s.WriteInt32(HSL_MinHue);
    s.WriteInt32(HSL_MaxHue);
    s.WriteInt32(HSL_HCol);
    s.WriteInt32(HSL_SCol);
    s.WriteInt32(HSL_LCol_);
    s.WriteBool(HSL_Col_Enabled);
    s.WriteInt32(RGB_R_);
    s.WriteInt32(RGB_G);
    s.WriteInt32(RGB_B);
    s.WriteInt32(RGB_Range);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) s.WriteInt32(UserFilter_Values.Values[r][c]);
    s.WriteInt32(UserFilter_Values.Divisor);
    WriteRGB(s, Equalization_ThresholdDown);
    WriteRGB(s, Equalization_ThresholdUp);
    WriteRGB(s, Equalization_EqDown);
    WriteRGB(s, Equalization_EqUp);
    s.WriteBool(Equalization_AutoEqualize);
    s.WriteBool(Equalization_Gray);
    s.WriteBool(Equalization_Blue);
    s.WriteBool(Equalization_Green);
    s.WriteBool(Equalization_Red);
    s.WriteInt32(BumpMap_Left);
    s.WriteInt32(BumpMap_Top);
    s.WriteInt32(BumpMap_Width);
    s.WriteInt32(BumpMap_Height);
    WriteRGB(s, BumpMap_Col);
    s.WriteInt32(BumpMap_Src);
    s.WriteBool(BumpMap_Auto);
    s.WriteInt32(GradientMap_Col1);
    s.WriteInt32(GradientMap_Col2);
    s.WriteInt32(GradientMap_ColorsNum);
    s.WriteInt32(OtherEffect_Method);
    s.WriteInt32(EfValue1);
    s.WriteInt32(EfValue2);
    s.WriteInt32(EfValue3);
    s.WriteInt32(EfColor);
    s.WriteInt32(Morph_Filter);
    s.WriteInt32(Morph_WinSize);
    s.WriteDouble(Rotate_Angle);
    s.WriteBool(Rotate_AndCrop);
    s.WriteInt32(Rotate_CropAlgorithm);
    s.WriteInt32(Rotate_BackgroundColor);
    s.WriteInt32(Rotate_Antialias);
    s.WriteBool(Flip_Horz);
    s.WriteBool(Flip_Vert);
    s.WriteInt32(Sharpen_Sharpen);
    s.WriteInt32(Sharpen_Size);
    s.WriteBool(Sharpen_AutoSharp);
    s.WriteInt32(Smooth_Method);
    s.WriteInt32(Smooth_Strength);
    s.WriteInt32(fFFT_Left);
    s.WriteInt32(fFFT_Top);
    s.WriteInt32(fFFT_Right);
    s.WriteInt32(fFFT_Bottom);
    s.WriteBool(FFT_GrayScale);
    s.WriteInt32(int32_t(FFT_Selection.size()));
    if (!FFT_Selection.empty()) s.Write(FFT_Selection.data(), FFT_Selection.size());
    s.WriteInt32(AutoEnhance_Method);
    s.WriteInt32(AutoEnhance1_Slope);
    s.WriteInt32(AutoEnhance1_Range);
    s.WriteInt32(AutoEnhance1_Quality);
    s.WriteDouble(AutoEnhance3_Gamma);
    s.WriteInt32(AutoEnhance3_Saturation);
    s.WriteInt32(Crop_Left);
    s.WriteInt32(Crop_Top);
    s.WriteInt32(Crop_Right);
    s.WriteInt32(Crop_Bottom);
    s.WriteInt32(Crop_BackgroundColor);
    s.WriteShortString(ColorCurve_CurvePoints);
    s.WriteInt32(ColorCurve_Channel);
    s.WriteByte(Levels_Shadow_);
    s.WriteByte(Levels_MidTone);
    s.WriteByte(Levels_Highlight);
    s.WriteByte(Levels_OutShadow);
    s.WriteByte(Levels_OutHighlight);
    s.WriteInt32(Levels_Channel);
    s.WriteInt32(REPLACECOLOR_H);
    s.WriteInt32(REPLACECOLOR_S);
    s.WriteInt32(REPLACECOLOR_L);
    WriteRGB(s, REPLACECOLOR_COLOR);
    s.WriteInt32(REPLACECOLOR_FUZZINESS);
    s.WriteInt32(kTrailer);
}

void TIEImageEffect::LoadFromStream(TStream& s) {
    const int64_t start = s.Position();
    int32_t V = 0;
    s.ReadInt32(V);
    if (V < 10000) {
        // The first, version-less layout: what was read is already the first
        // field. Go back to the start of this effect (not of the whole stream,
        // so that such an effect can sit inside a chain).
        s.SetPosition(start);
    }
    if (V >= 11300) {
        if (ReadShortString(s) != "IEPREVS") throw EIEException("Invalid TIEImageEffect stream");
    }
    if (V >= 11300) {
        RdEnum32(s, Operation);
        Rd(s, Enabled);
    } else {
        Operation = peBrightnessContrastExposure;
    }
    if (V >= 10001) {
        Rd(s, DialogWidth);
        Rd(s, DialogHeight);
        if (V >= 11300) {
            Rd(s, Resize_Width);
        } else {
            int32_t w;
            if (s.ReadInt32(w)) Resize_Width = w;
        }
    }
    if (V >= 10004) {
        if (V >= 11300) {
            Rd(s, Resize_Height);
        } else {
            int32_t h;
            if (s.ReadInt32(h)) Resize_Height = h;
        }
        Rd(s, Resize_MaintainAR);
        Rd(s, Resize_ByPercent);
    } else {
        Resize_Height = Resize_Width;
        Resize_MaintainAR = true;
        Resize_ByPercent = true;
    }
    if (V >= 11000) {
        Rd(s, DialogLeft);
        Rd(s, DialogTop);
    }
    if (V >= 10008) {
        if (V >= 11300) RdEnum32(s, Resize_QualityFilter);
        else RdByte(s, Resize_QualityFilter);
    }
    if (V >= 10002) {
        Rd(s, Shadow_Radius);
        Rd(s, Shadow_Offset);
    }
    if (V >= 10004) {
        RdEnum32(s, Shadow_Position);
        Rd(s, Shadow_Color);
    }
    Rd(s, BrightnessContrastExposure_Highlights);
    Rd(s, BrightnessContrastExposure_Midtones);
    Rd(s, BrightnessContrastExposure_Shadows);
    Rd(s, BrightnessContrastExposure_Contrast);
    Rd(s, BrightnessContrastExposure_Exposure);
    Rd(s, BrightnessContrastExposure_Gamma);
    Rd(s, TempTintSat_Temp);
    Rd(s, TempTintSat_Tint);
    Rd(s, TempTintSat_Sat);
    Rd(s, HSL_H_);
    Rd(s, HSL_S_);
    Rd(s, HSL_L_);
    Rd(s, HSL_Range);
    Rd(s, HSL_MinHue);
    Rd(s, HSL_MaxHue);
    Rd(s, HSL_HCol);
    Rd(s, HSL_SCol);
    Rd(s, HSL_LCol_);
    Rd(s, HSL_Col_Enabled);
    Rd(s, RGB_R_);
    Rd(s, RGB_G);
    Rd(s, RGB_B);
    Rd(s, RGB_Range);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) Rd(s, UserFilter_Values.Values[r][c]);
    Rd(s, UserFilter_Values.Divisor);
    Rd(s, Equalization_ThresholdDown);
    Rd(s, Equalization_ThresholdUp);
    Rd(s, Equalization_EqDown);
    Rd(s, Equalization_EqUp);
    if (V >= 10000) Rd(s, Equalization_AutoEqualize);
    if (V >= 10004) {
        Rd(s, Equalization_Gray);
        Rd(s, Equalization_Blue);
        Rd(s, Equalization_Green);
        Rd(s, Equalization_Red);
    }
    Rd(s, BumpMap_Left);
    Rd(s, BumpMap_Top);
    Rd(s, BumpMap_Width);
    Rd(s, BumpMap_Height);
    Rd(s, BumpMap_Col);
    Rd(s, BumpMap_Src);
    Rd(s, BumpMap_Auto);
    Rd(s, GradientMap_Col1);
    Rd(s, GradientMap_Col2);
    Rd(s, GradientMap_ColorsNum);
    if (V >= 11300) Rd(s, OtherEffect_Method);
    Rd(s, EfValue1);
    Rd(s, EfValue2);
    Rd(s, EfValue3);
    Rd(s, EfColor);
    Rd(s, Morph_Filter);
    Rd(s, Morph_WinSize);
    Rd(s, Rotate_Angle);
    if (V >= 10300) {
        Rd(s, Rotate_AndCrop);
        RdEnum32(s, Rotate_CropAlgorithm);
    }
    if (V >= 11300) {
        Rd(s, Rotate_BackgroundColor);
        RdEnum32(s, Rotate_Antialias);
    }
    if (V >= 10003) {
        Rd(s, Flip_Horz);
        Rd(s, Flip_Vert);
    }
    Rd(s, Sharpen_Sharpen);
    Rd(s, Sharpen_Size);
    if (V >= 11300) Rd(s, Sharpen_AutoSharp);
    if (V >= 11300) Rd(s, Smooth_Method);
    if (V >= 10300) Rd(s, Smooth_Strength);
    Rd(s, fFFT_Left);
    Rd(s, fFFT_Top);
    Rd(s, fFFT_Right);
    Rd(s, fFFT_Bottom);
    Rd(s, FFT_GrayScale);
    FFT_Selection.clear();
    if (s.Remaining() >= 4) {
        int32_t n = 0;
        s.ReadInt32(n);
        if (n > 0) {
            // Never more than the stream holds.
            const size_t take = size_t(std::min<int64_t>(n, s.Remaining()));
            FFT_Selection.resize(take);
            if (take) s.Read(FFT_Selection.data(), take);
        }
    }
    if (V >= 11300) Rd(s, AutoEnhance_Method);
    if (V >= 10004) {
        Rd(s, AutoEnhance1_Slope);
        Rd(s, AutoEnhance1_Range);
    }
    if (V >= 10006) Rd(s, AutoEnhance1_Quality);
    if (V >= 10004) {
        Rd(s, AutoEnhance3_Gamma);
        Rd(s, AutoEnhance3_Saturation);
        Rd(s, Crop_Left);
        Rd(s, Crop_Top);
        Rd(s, Crop_Right);
        Rd(s, Crop_Bottom);
        Rd(s, Crop_BackgroundColor);
    }
    if (V >= 10005) {
        if (s.Remaining() >= 4) ColorCurve_CurvePoints = ReadShortString(s);
        RdEnum32(s, ColorCurve_Channel);
    }
    if (V >= 10007) {
        RdByte(s, Levels_Shadow_);
        RdByte(s, Levels_MidTone);
        RdByte(s, Levels_Highlight);
        RdByte(s, Levels_OutShadow);
        RdByte(s, Levels_OutHighlight);
        Rd(s, Levels_Channel);
    }
    if (V >= 10300) {
        Rd(s, REPLACECOLOR_H);
        Rd(s, REPLACECOLOR_S);
        Rd(s, REPLACECOLOR_L);
        Rd(s, REPLACECOLOR_COLOR);
        Rd(s, REPLACECOLOR_FUZZINESS);
    }
    if (V >= 11300) {
        int32_t trailer = 0;
        if (!s.ReadInt32(trailer) || trailer != kTrailer) throw EIEException("File stream is corrupt");
    }
}

void TIEImageEffect::SaveToFile(const std::string& fileName) const {
    TMemoryStream m;
    SaveToStream(m);
    WriteFileAtomic(fileName, m.Data());
}

void TIEImageEffect::LoadFromFile(const std::string& fileName) {
    TFileStream f(fileName, TFileStream::fmOpenRead);
    LoadFromStream(f);
}

}  // namespace tavelo
