#pragma once
#include <string>

#include "core/base/EIEException.h"
#include "core/base/Stream.h"

namespace tavelo {

// An int32 byte count and that many 8-bit characters. A count that is
// negative or larger than what remains means the data is damaged: it raises
// "File stream is corrupt" before anything is allocated. A stream that ends
// before the count gives the empty string.
inline std::string ReadShortString(TStream& s) {
    int32_t len = 0;
    if (!s.ReadInt32(len)) return std::string();
    if (len < 0 || int64_t(len) > s.Remaining()) throw EIEException("File stream is corrupt");
    std::string out(size_t(len), '\0');
    if (len > 0) s.Read(out.data(), size_t(len));
    return out;
}

}  // namespace tavelo
