// DCMTK reads files, so each input goes through one scratch file per process.
#include <unistd.h>

#include <fstream>

#include "ReaderFuzz.h"

static void ReadDicomBytes(const std::string& bytes, tavelo::TIEBitmap& bmp, tavelo::TIOParams& p) {
    static const std::string file = "/tmp/fuzz_dicom_" + std::to_string(::getpid()) + ".dcm";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    tavelo::codec::ReadDicom(file, bmp, p);
}

TAVELO_FUZZ_READER(ReadDicomBytes)
