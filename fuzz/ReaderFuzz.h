#pragma once
// The harness shared by the image readers' fuzz targets: a reader on arbitrary
// bytes gives an error or a whole image, nothing else (no crash, no leak, no
// access out of bounds). A target is one line:
//   TAVELO_FUZZ_READER(tavelo::codec::ReadBmp)
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/base/EIEException.h"
#include "core/io/Codecs.h"

namespace tavelo::fuzz {

// What a target checks beyond the reader's survival.
enum class TReaderCheck : uint8_t {
    None,
    HeaderSize,  // an image that was read has the size its header gives
};

template <class Read>
int FuzzReader(const uint8_t* data, size_t size, Read read, TReaderCheck check = TReaderCheck::None) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TIEBitmap bmp;
    TIOParams p;
    try {
        read(bytes, bmp, p);
    } catch (const EIEException&) {
        return 0;
    }
    if (check == TReaderCheck::HeaderSize && (bmp.Width() != p.OriginalWidth || bmp.Height() != p.OriginalHeight))
        __builtin_trap();
    return 0;
}

}  // namespace tavelo::fuzz

// The fuzz entry point for a reader taking (bytes, bitmap, params); a
// TReaderCheck may follow the reader.
#define TAVELO_FUZZ_READER(Reader, ...)                                                                 \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {                           \
        const auto read = [](const std::string& bytes, tavelo::TIEBitmap& bmp, tavelo::TIOParams& p) {  \
            Reader(bytes, bmp, p);                                                                      \
        };                                                                                              \
        return tavelo::fuzz::FuzzReader(data, size, read __VA_OPT__(, ) __VA_ARGS__);                   \
    }
