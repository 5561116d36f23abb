#pragma once
#include <cstdint>
#include <random>

#include "core/base/Bitmap.h"
#include "core/base/ParallelFor.h"

namespace tavelo::test {

// A bitmap with gradients, greys, saturated colours and noise.
inline void FillTestPattern(TIEBitmap& bmp, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < bmp.Height(); ++y)
        for (int32_t x = 0; x < bmp.Width(); ++x) {
            TRGB& p = bmp.Pixel(x, y);
            switch ((x / 7 + y / 5) % 4) {
                case 0: p = TRGB{uint8_t(x * 3), uint8_t(y * 5), uint8_t(x + y)}; break;   // gradients
                case 1: { uint8_t v = uint8_t(x * 11 + y); p = TRGB{v, v, v}; break; }   // greys
                case 2: p = TRGB{uint8_t((x & 1) * 255), uint8_t((y & 1) * 255), uint8_t(((x + y) & 2) ? 255 : 0)}; break;
                default: p = TRGB{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())}; break;  // noise
            }
        }
}

// Sets the thread count of the parallel loops for one scope, then restores it.
struct ThreadScope {
    explicit ThreadScope(int n) : saved(ParallelThreads()) { SetParallelThreads(n); }
    ~ThreadScope() { SetParallelThreads(saved); }
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;
    int saved;
};

inline TIEBitmap* OnePixel(TIEBitmap& bmp, uint8_t r, uint8_t g, uint8_t b) {
    bmp.Allocate(1, 1);
    bmp.Pixel(0, 0) = CreateRGB(r, g, b);
    return &bmp;
}

}  // namespace tavelo::test
