/*
 * Implements the byte streams. The TStream helpers turn fixed-width integers, doubles and
 * length-prefixed strings into little-endian bytes and back, on top of the virtual Read and Write.
 * TMemoryStream serves those calls from a std::string with a cursor, and TFileStream from a C
 * stdio file. Each reading helper asks for its whole width at once and returns false when fewer
 * bytes arrive, so a truncated stream leaves the target untouched. On Windows the ftello/fseeko
 * names are mapped to the 64-bit runtime calls, so positions are 64-bit on both platforms.
 */
#include "core/base/Stream.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/base/AtomicFile.h"

#ifdef _WIN32
#define ftello _ftelli64
#define fseeko _fseeki64
#endif

namespace tavelo {

void TStream::WriteInt32(int32_t v) { WriteUInt32(uint32_t(v)); }
void TStream::WriteUInt32(uint32_t v) {
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Write(b, 4);
}
void TStream::WriteInt16(int16_t v) {
    // The cast to uint16_t first makes the shift act on the two's-complement bits, so -2 is
    // written as FE FF.
    uint8_t b[2] = {uint8_t(uint16_t(v)), uint8_t(uint16_t(v) >> 8)};
    Write(b, 2);
}
void TStream::WriteByte(uint8_t v) { Write(&v, 1); }
void TStream::WriteDouble(double v) {
    uint64_t u;
    // The double's bits are copied into a 64-bit integer and written low byte first, the same
    // order as the integer helpers.
    std::memcpy(&u, &v, 8);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = uint8_t(u >> (8 * i));
    Write(b, 8);
}
void TStream::WriteShortString(const std::string& s) {
    // The length is a signed 32-bit count. For an empty string the byte write is skipped, so only
    // the four zero bytes of the length appear.
    WriteInt32(int32_t(s.size()));
    if (!s.empty()) Write(s.data(), s.size());
}

bool TStream::ReadUInt32(uint32_t& v) {
    uint8_t b[4];
    if (Read(b, 4) != 4) return false;
    v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}
bool TStream::ReadInt32(int32_t& v) {
    uint32_t u;
    if (!ReadUInt32(u)) return false;
    // Reinterprets the bits, so 0xFFFFFFFF reads as -1.
    v = int32_t(u);
    return true;
}
bool TStream::ReadInt16(int16_t& v) {
    uint8_t b[2];
    if (Read(b, 2) != 2) return false;
    v = int16_t(uint16_t(b[0]) | (uint16_t(b[1]) << 8));
    return true;
}
bool TStream::ReadByte(uint8_t& v) { return Read(&v, 1) == 1; }
bool TStream::ReadBool(bool& v) {
    uint8_t b;
    if (!ReadByte(b)) return false;
    // Any non-zero byte counts as true, not just 1.
    v = b != 0;
    return true;
}
bool TStream::ReadDouble(double& v) {
    uint8_t b[8];
    if (Read(b, 8) != 8) return false;
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= uint64_t(b[i]) << (8 * i);
    std::memcpy(&v, &u, 8);
    return true;
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
    // At or past the end (SetPosition accepts positions beyond the data), nothing is copied and 0
    // is returned.
    if (fPos >= int64_t(fData.size())) return 0;
    size_t avail = fData.size() - size_t(fPos);
    // Copies at most what lies between the position and the end: with 10 bytes, position 8 and a
    // request of 4, two bytes come back.
    size_t n = count < avail ? count : avail;
    std::memcpy(buffer, fData.data() + fPos, n);
    fPos += int64_t(n);
    return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0) return;
    // Writing past the end grows the string, and resize zero-fills any gap left by a position set
    // beyond the data; a write inside the data overwrites it and keeps the size.
    size_t end = size_t(fPos) + count;
    if (end > fData.size()) fData.resize(end);
    std::memcpy(fData.data() + fPos, buffer, count);
    fPos = int64_t(end);
}

TFileStream::TFileStream(const std::string& fileName, Mode mode) : fName(fileName) {
    std::string reason;
    // Only regular files are read: a FIFO or device would block here for ever.
    fFile = mode == fmCreate ? std::fopen(fileName.c_str(), "wb") : TryOpenRegularFile(fileName, &reason);
    // For reading, the message carries the reason that TryOpenRegularFile filled in rather than
    // errno.
    if (!fFile && mode != fmCreate)
        throw std::runtime_error("Cannot open file \"" + fileName + "\". " + reason);
    if (!fFile)
        throw std::runtime_error(std::string(mode == fmCreate ? "Cannot create file \"" : "Cannot open file \"") +
                                 fileName + "\". " + std::strerror(errno));
}

TFileStream::~TFileStream() {
    if (fFile) std::fclose(fFile);
}

size_t TFileStream::Read(void* buffer, size_t count) { return std::fread(buffer, 1, count, fFile); }

void TFileStream::Write(const void* buffer, size_t count) {
    // A short fwrite throws instead of returning a partial count; a zero count never touches the
    // file.
    if (count && std::fwrite(buffer, 1, count, fFile) != count)
        throw std::runtime_error("Error writing file \"" + fName + "\". " + std::strerror(errno));
}

int64_t TFileStream::Position() const { return int64_t(ftello(fFile)); }
// Negative positions clamp to the start, as in TMemoryStream.
void TFileStream::SetPosition(int64_t position) { fseeko(fFile, (position < 0 ? 0 : position), SEEK_SET); }
int64_t TFileStream::Size() const {
    // Measures by seeking to the end and back, so the current position is the same afterwards.
    const int64_t cur = ftello(fFile);
    fseeko(fFile, 0, SEEK_END);
    const int64_t end = ftello(fFile);
    fseeko(fFile, cur, SEEK_SET);
    return int64_t(end);
}

}  // namespace tavelo
