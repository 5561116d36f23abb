// Arbitrary curve texts: never a crash, every table stays a table, and a
// text that was read whole writes a text that reads back to the same curve.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/base/Bitmap.h"
#include "core/processing/ColorCurve.h"

using namespace tavelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    TIEColorCurve curve;
    bool whole = true;
    try {
        curve.ReadCurveFromStr(input);
    } catch (const std::exception&) {
        whole = false;  // the groups read before the error stay and must still work
    }
    TIEBitmap bmp(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) bmp.Pixel(x, y) = CreateRGB(uint8_t(x * 80), uint8_t(y * 80), uint8_t(x * y * 20));
    curve.ApplyCurve(bmp);

    const std::string text = curve.WriteCurveToStr();
    TIEColorCurve again;
    try {
        again.ReadCurveFromStr(text);
    } catch (const std::exception&) {
        __builtin_trap();  // a written text must always be readable
    }
    if (again.WriteCurveToStr() != text) __builtin_trap();
    if (whole)
        for (int c = 0; c < TIEColorCurve::kChannels; ++c)
            if (std::memcmp(again.Table(TIECurveChannel(c)), curve.Table(TIECurveChannel(c)), 256) != 0)
                __builtin_trap();
    return 0;
}
