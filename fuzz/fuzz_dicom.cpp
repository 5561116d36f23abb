// Our DICOM reader (DCMTK underneath) on arbitrary bytes: an error or a whole image, nothing else.
// DCMTK reads files, so each input goes through one scratch file per process.
#include <unistd.h>

#include <fstream>
#include <string>

#include "core/base/EIEException.h"
#include "core/io/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tavelo;
    static const std::string file = "/tmp/fuzz_dicom_" + std::to_string(::getpid()) + ".dcm";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    TIEBitmap bmp;
    TIOParams p;
    try {
        codec::ReadDicom(file, bmp, p);
    } catch (const EIEException&) {
    }
    return 0;
}
