// Our JPEG 2000 reader (OpenJPEG underneath) on arbitrary bytes: an error or a whole image, nothing else.
#include "core/base/EIEException.h"
#include "core/io/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tavelo;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TIEBitmap bmp;
    TIOParams p;
    try {
        codec::ReadJ2k(bytes, bmp, p);
    } catch (const EIEException&) {
    }
    return 0;
}
