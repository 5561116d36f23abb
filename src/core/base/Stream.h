#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tavelo {

// A seekable byte stream, the carrier of the binary formats. Reads past the end
// deliver fewer bytes (never garbage); the readers decide what that means.
class TStream {
public:
    virtual ~TStream() = default;
    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual void Write(const void* buffer, size_t count) = 0;
    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t position) = 0;
    virtual int64_t Size() const = 0;
    int64_t Remaining() const {
        int64_t r = Size() - Position();
        return r > 0 ? r : 0;
    }

    // Little-endian helpers.
    void WriteInt32(int32_t v);
    void WriteUInt32(uint32_t v);
    void WriteInt16(int16_t v);
    void WriteByte(uint8_t v);
    void WriteBool(bool v) { WriteByte(v ? 1 : 0); }
    void WriteDouble(double v);
    void WriteBytes(const std::string& s) { Write(s.data(), s.size()); }
    // int32 length followed by the bytes.
    void WriteShortString(const std::string& s);

    // Each returns false (leaving the target unchanged) when the stream ran out.
    bool ReadInt32(int32_t& v);
    bool ReadUInt32(uint32_t& v);
    bool ReadInt16(int16_t& v);
    bool ReadByte(uint8_t& v);
    bool ReadBool(bool& v);
    bool ReadDouble(double& v);
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string data) : fData(std::move(data)) {}
    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    int64_t Position() const override { return fPos; }
    void SetPosition(int64_t position) override { fPos = position < 0 ? 0 : position; }
    int64_t Size() const override { return int64_t(fData.size()); }
    const std::string& Data() const { return fData; }
    std::string& Data() { return fData; }
    void Clear() { fData.clear(); fPos = 0; }

private:
    std::string fData;
    int64_t fPos = 0;
};

// A file opened for reading (others may read) or created for writing.
class TFileStream : public TStream {
public:
    enum Mode { fmOpenRead, fmCreate };
    // Throws std::runtime_error with the system's reason when the file cannot be opened.
    TFileStream(const std::string& fileName, Mode mode);
    ~TFileStream() override;
    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    int64_t Position() const override;
    void SetPosition(int64_t position) override;
    int64_t Size() const override;

private:
    std::FILE* fFile = nullptr;
    std::string fName;
};

}  // namespace tavelo
