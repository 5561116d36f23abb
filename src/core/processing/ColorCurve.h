#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/base/Bitmap.h"
#include "core/base/Object.h"
#include "core/effects/Types.h"

namespace tavelo {

// A master tone curve and one curve per colour channel, each a natural cubic
// spline (single precision) through up to 32 points, kept as 256-entry tables.
class TIEColorCurve : public TObject {
public:
    static constexpr int32_t kMaxPoints = 32;
    static constexpr int32_t kChannels = 4;

    struct TPoint {
        int32_t x = 0;
        int32_t y = 0;
    };

    TIEColorCurve();

    void ResetAllCurves();
    void ResetChannelCurve(TIECurveChannel channel);
    TPoint GetCurvePoint(TIECurveChannel channel, int32_t index) const;
    int32_t GetCurvePointCount(TIECurveChannel channel) const;
    // Replaces a channel's points (2..32, in order of x) and rebuilds its table.
    void SetCurvePoints(TIECurveChannel channel, const TPoint* points, int32_t count);
    const uint8_t* Table(TIECurveChannel channel) const;
    bool CurveSpecified() const;

    // "x,y,x,y|x,y,...": four channel groups joined by "|".
    std::string WriteCurveToStr() const;
    // Raises "Unsupported curve format" for a text it cannot read; the groups
    // read before the error stay.
    void ReadCurveFromStr(const std::string& text);

    // Maps every pixel's red, green and blue through its channel curve and then
    // the master curve.
    void ApplyCurve(TIEBitmap& bmp) const;
    void ApplyTables(uint8_t red[256], uint8_t green[256], uint8_t blue[256]) const;

    TIECurveChannel SelectedChannel = ieccRGB;

private:
    struct Channel {
        std::array<TPoint, kMaxPoints> points{};
        int32_t count = 0;
        std::array<uint8_t, 256> table{};
        std::array<float, kMaxPoints> secondDerivative{};
        std::array<float, kMaxPoints> segmentWidth{};
    };
    void ComputeSpline(Channel& c);
    float Evaluate(const Channel& c, int32_t segment, int32_t x) const;
    // Fills the table from the spline; lastValue carries the value right of the
    // last point from one channel to the next within one reading.
    void BuildTable(Channel& c, uint8_t& lastValue);

    std::array<Channel, kChannels> fChannels;
};

}  // namespace tavelo
