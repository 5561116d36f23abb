/*
 * Wraps a string of file bytes with a cursor so a codec can pull raw spans and fixed-size little-
 * or big-endian integers. Every read goes through Take or Seek, which check the bytes left and
 * otherwise throw EIEException with the format name in front. The cursor fPos stays within
 * 0..Size(). The Put helpers append integers to a string for writers, in the same byte orders.
 */
#pragma once
// Bounds-checked reading of a file held in memory, for our own small codecs.
#include <cstdint>
#include <string>

#include "core/base/EIEException.h"

namespace tavelo::codec {

class ByteReader {
public:
    // Keeps a reference to data, not a copy: the string must outlive the reader and stay unchanged
    // while pointers from Take are in use.
    ByteReader(const std::string& data, const char* format) : fData(data), fFormat(format) {}
    [[noreturn]] void Fail(const std::string& why = "the file is damaged or truncated") const {
        throw EIEException(std::string(fFormat) + ": " + why);
    }
    size_t Pos() const { return fPos; }
    size_t Size() const { return fData.size(); }
    size_t Left() const { return fData.size() - fPos; }
    void Seek(uint64_t pos) {
        if (pos > fData.size()) Fail();
        fPos = size_t(pos);
    }
    // Goes through Seek, so a target beyond the data fails instead of moving the cursor.
    void Skip(uint64_t n) { Seek(uint64_t(fPos) + n); }
    const uint8_t* Take(uint64_t n) {
        // Comparing with Left() rather than fPos + n avoids an overflowing sum.
        if (n > Left()) Fail();
        const uint8_t* p = reinterpret_cast<const uint8_t*>(fData.data()) + fPos;
        // The returned pointer addresses the span just consumed, inside the caller's string.
        fPos += size_t(n);
        return p;
    }
    uint8_t U8() { return *Take(1); }
    uint16_t U16() {
        const uint8_t* p = Take(2);
        // Low byte first: bytes 34 12 give 0x1234.
        return uint16_t(p[0] | (p[1] << 8));
    }
    uint32_t U32() {
        const uint8_t* p = Take(4);
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    int32_t I32() { return int32_t(U32()); }
    uint16_t U16BE() {
        const uint8_t* p = Take(2);
        return uint16_t((p[0] << 8) | p[1]);
    }
    uint32_t U32BE() {
        const uint8_t* p = Take(4);
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }
    uint64_t U64BE() {
        // The high word is read first because it is a separate statement before the second read.
        const uint64_t hi = U32BE();
        return (hi << 32) | U32BE();
    }

private:
    const std::string& fData;
    const char* fFormat;
    size_t fPos = 0;
};

// Little-endian appenders for the writers.
inline void Put8(std::string& s, uint8_t v) { s += char(v); }
inline void Put16(std::string& s, uint16_t v) {
    s += char(v);
    s += char(v >> 8);
}
// Lowest byte first, matching U32: 0x12345678 appends 78 56 34 12.
inline void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}
inline void Put16BE(std::string& s, uint16_t v) {
    s += char(v >> 8);
    s += char(v);
}
inline void Put32BE(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s += char(v >> (8 * i));
}

}  // namespace tavelo::codec
