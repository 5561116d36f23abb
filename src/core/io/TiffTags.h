#pragma once
#include <cstdint>
#include <string>

namespace tavelo {

// Bytes per value of a TIFF field type; 0 for a type we do not know.
inline int TiffTypeSize(uint16_t type) {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;   // BYTE ASCII SBYTE UNDEFINED
        case 3: case 8: return 2;                   // SHORT SSHORT
        case 4: case 9: case 11: case 13: return 4; // LONG SLONG FLOAT IFD
        case 5: case 10: case 12: return 8;         // RATIONAL SRATIONAL DOUBLE
        default: return 0;
    }
}

inline uint32_t TiffUInt32(const std::string& d, size_t at) {
    if (at + 4 > d.size()) return 0;
    return uint32_t(uint8_t(d[at])) | (uint32_t(uint8_t(d[at + 1])) << 8) | (uint32_t(uint8_t(d[at + 2])) << 16) |
           (uint32_t(uint8_t(d[at + 3])) << 24);
}
inline uint16_t TiffUInt16(const std::string& d, size_t at) {
    if (at + 2 > d.size()) return 0;
    return uint16_t(uint8_t(d[at]) | (uint8_t(d[at + 1]) << 8));
}

}  // namespace tavelo
