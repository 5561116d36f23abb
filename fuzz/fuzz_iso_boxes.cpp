// The box surgery that puts metadata into finished AVIF and JPEG XL files:
// whatever the bytes, it either edits within bounds or leaves them alone.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/io/IsoBoxes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tavelo;
    const std::string in(reinterpret_cast<const char*>(data), size);
    const std::string tiff("II*\0\x08\0\0\0\0\0", 10);
    std::string heif = in;
    if (!ReplaceHeifExifItem(heif, tiff) && heif != in) std::abort();
    std::string jxl = in;
    if (!AddJxlMetadataBoxes(jxl, tiff, "<x/>") && jxl != in) std::abort();
    return 0;
}
