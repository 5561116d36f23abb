#pragma once
#include <cstdint>

namespace tavelo {

// The HSL conversions of ColorHSL.h for up to kHSLBatch pixels at a time, in
// loops the compiler turns into vector code. Every lane performs the same
// IEEE operations in the same order as the one-pixel functions, so the bytes
// are identical (the tests compare all 16.7 million colours).
constexpr int32_t kHSLBatch = 64;

// Pixels are bytes blue, green, red at px + i * stride.
void RGBToHSLBatch(const uint8_t* px, int32_t stride, int32_t n, double* h, double* s, double* l);
// Writes the pixels back; with a mask only those whose mask byte is not 0.
void HSLToRGBBatch(const double* h, const double* s, const double* l, uint8_t* px, int32_t stride, int32_t n,
                   const uint8_t* mask = nullptr);

// Saturation change of one 24-bit row (see AdjustSaturation), after mapping
// each channel through a table when tables are given.
void SaturationRow(double k, const uint8_t* tr, const uint8_t* tg, const uint8_t* tb, uint8_t* row, int32_t width);

}  // namespace tavelo
