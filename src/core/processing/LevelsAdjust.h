#pragma once
#include <cstdint>

#include "core/processing/ImageProcRows.h"

namespace tavelo {

// Input black point, midtone and white point to output black and white, for
// all colours (channel 0) or only red (1), green (2) or blue (3). Returns
// false when highlight equals shadow (nothing to do).
bool LevelsTable(uint8_t shadow, uint8_t midtone, uint8_t highlight, uint8_t outShadow, uint8_t outHighlight,
                 uint8_t table[256]);
void AdjustLevels(const TPixelRows& rows, uint8_t shadow, uint8_t midtone, uint8_t highlight, uint8_t outShadow,
                  uint8_t outHighlight, int32_t channel, TIEProgress* progress = nullptr);

}  // namespace tavelo
