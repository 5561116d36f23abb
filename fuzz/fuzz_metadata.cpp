// The TIFF/EXIF directory reader behind the metadata block and JPEG's APP1.
#include "core/base/EIEException.h"
#include "core/io/IOParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tavelo;
    TIOParams p;
    try {
        p.ReadMetaDataBlock(std::string(reinterpret_cast<const char*>(data), size));
        TIOParams q;
        q.ReadMetaDataBlock(p.MetaDataBlock());
    } catch (const EIEException&) {
    }
    return 0;
}
