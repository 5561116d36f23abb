// The JPEG reader on arbitrary bytes: an error or a whole image of the size
// the header gives, nothing else; metadata parsing included.
#include "core/base/EIEException.h"
#include "core/io/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tavelo;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TIEBitmap bmp;
    TIOParams p;
    try {
        codec::ReadJpegMemory(bytes, bmp, p);
    } catch (const EIEException&) {
        return 0;
    }
    if (bmp.Width() != p.OriginalWidth || bmp.Height() != p.OriginalHeight) __builtin_trap();
    return 0;
}
