#pragma once
#include <cstdint>
#include <initializer_list>

namespace tavelo {

// Operation of an effect, held in one byte. Values above 22 can appear after
// reading a damaged stream; such an effect has no parameter group.
using TPreviewEffect = uint8_t;
enum : TPreviewEffect {
    peAll = 0,
    peBrightnessContrastExposure = 1,
    peTempTintSat = 2,
    peHSL_ = 3,
    peRGB = 4,
    peUserFilt = 5,
    peEqualize = 6,
    peBumpMap = 7,
    peGradientMap = 8,
    peMorph = 9,
    peRotate = 10,
    peGrayScaleBalance = 11,
    peHSLCol = 12,
    peSharpen = 13,
    peResize = 14,
    peSoftShadow = 15,
    peAutoEnhance = 16,
    peCrop = 17,
    peColorCurve = 18,
    peLevels = 19,
    peSmoothing = 20,
    peReplaceColor = 21,
    peOtherEffects = 22,
};
constexpr int kLastPreviewEffect = 22;

// Bit set over TPreviewEffect values (bit n stands for value n).
class TPreviewEffects {
public:
    constexpr TPreviewEffects() = default;
    constexpr TPreviewEffects(std::initializer_list<TPreviewEffect> items) {
        for (auto e : items) fBits |= Bit(e);
    }
    constexpr bool Contains(TPreviewEffect e) const { return (fBits & Bit(e)) != 0; }
    constexpr TPreviewEffects& Include(TPreviewEffect e) { fBits |= Bit(e); return *this; }
    constexpr TPreviewEffects& Exclude(TPreviewEffect e) { fBits &= ~Bit(e); return *this; }
    constexpr bool Empty() const { return fBits == 0; }

private:
    static constexpr uint32_t Bit(TPreviewEffect e) { return e < 32 ? (uint32_t(1) << e) : 0; }
    uint32_t fBits = 0;
};

using TIECurveChannel = uint8_t;
enum : TIECurveChannel { ieccRGB = 0, ieccRed = 1, ieccGreen = 2, ieccBlue = 3 };

using TIEShadowPosition = uint8_t;
enum : TIEShadowPosition {
    iespTopLeft = 0, iespTopRight = 1, iespBottomLeft = 2, iespBottomRight = 3, iespAll = 4, iespInner = 5
};

using TIECropAlgorithm = uint8_t;
enum : TIECropAlgorithm { iecaSkewedDocument = 0, iecaAngledPhoto = 1 };

using TIEAntialiasMode = uint8_t;
enum : TIEAntialiasMode { ierNone = 0, ierFast = 1, ierBilinear = 2, ierBicubic = 3 };

using TResampleFilter = uint8_t;
enum : TResampleFilter {
    rfNone = 0, rfTriangle = 1, rfHermite = 2, rfBell = 3, rfBSpline = 4, rfLanczos3 = 5, rfMitchell = 6,
    rfNearest = 7, rfLinear = 8, rfFastLinear = 9, rfBilinear = 10, rfBicubic = 11, rfProjectBW = 12,
    rfProjectWB = 13, rfWICNearestNeighbor = 14, rfWICLinear = 15, rfWICCubic = 16, rfWICFant = 17,
    rfWICCubicHQ = 18,
};

// A 3x3 convolution kernel, [row][column], and its divisor.
struct TGraphFilter {
    int32_t Values[3][3] = {};
    int32_t Divisor = 0;
    friend bool operator==(const TGraphFilter&, const TGraphFilter&) = default;
};

// Process-wide defaults of the processing layer, read when an effect takes its
// defaults. They start as rfFastLinear / ierFast; the programs switch them to
// rfWICCubicHQ / ierBicubic at start-up, before any effect exists.
struct TIEGlobalSettings {
    TResampleFilter DefaultResampleFilter = rfFastLinear;
    TIEAntialiasMode DefaultRotateAntialias = ierFast;
};
TIEGlobalSettings& IEGlobalSettings();
// What both programs call at start-up.
void UseProgramDefaults();

}  // namespace tavelo
