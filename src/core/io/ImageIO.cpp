#include "core/io/ImageIO.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/base/AtomicFile.h"
#include "core/base/EIEException.h"
#include "core/io/Codecs.h"
#include "core/base/Text.h"
#include "core/io/Metadata.h"
#include "core/io/TiffTags.h"
#include "core/processing/Geometry.h"

namespace tavelo {

const char* const kRawExtensions =
    "*.crw;*.cr2;*.cr3;*.dng;*.nef;*.raw;*.raf;*.x3f;*.orf;*.srf;*.mrw;*.dcr;*.bay;*.pef;*.sr2;*.arw;*.kdc;*.mef;"
    "*.3fr;*.k25;*.erf;*.cam;*.cs1;*.dc2;*.dcs;*.fff;*.mdc;*.mos;*.nrw;*.ptx;*.pxn;*.rdc;*.rw2;*.rwl;*.iiq;*.srw;";

void CheckImageSize(int64_t width, int64_t height, int bytesPerPixel) {
    if (width <= 0 || height <= 0)
        throw EIEException("The image has an invalid size (" + std::to_string(width) + " x " +
                           std::to_string(height) + ")");
    if (width > TIEBitmap::kMaxSide || height > TIEBitmap::kMaxSide ||
        width * height > kMaxImageBytes / std::max(1, bytesPerPixel))
        throw EIEException("The image is too large: " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels would need more than 1 GB");
}

std::string LowerExtension(const std::string& fileName) {
    const std::filesystem::path p(fileName);
    std::string ext = p.extension().string();
    return LowerAscii(ext);
}

bool IsRawFileName(const std::string& fileName) {
    const std::string ext = LowerExtension(fileName);
    if (ext.size() < 2) return false;
    return std::string(kRawExtensions).find("*" + ext + ";") != std::string::npos;
}

int32_t FileTypeFromExtension(const std::string& fileName) {
    const std::string e = LowerExtension(fileName);
    static const struct {
        const char* ext;
        int32_t type;
    } kTable[] = {
        {".jpg", ioJPEG},  {".jpeg", ioJPEG}, {".jpe", ioJPEG},  {".jif", ioJPEG},   {".jfif", ioJPEG},
        {".png", ioPNG},   {".tif", ioTIFF},  {".tiff", ioTIFF}, {".bmp", ioBMP},    {".dib", ioBMP},
        {".rle", ioBMP},   {".gif", ioGIF},   {".pcx", ioPCX},   {".jp2", ioJP2},    {".j2k", ioJ2K},
        {".jpf", ioJP2},   {".jpx", ioJP2},
        {".j2c", ioJ2K},   {".jpc", ioJ2K},   {".tga", ioTGA},   {".targa", ioTGA},  {".vda", ioTGA},
        {".icb", ioTGA},   {".vst", ioTGA},   {".psd", ioPSD},   {".psb", ioPSD},    {".ppm", ioPPM},
        {".pgm", ioPGM},   {".pbm", ioPBM},   {".pnm", ioPXM},   {".ico", ioICO},    {".hdp", ioHDP},
        {".wdp", ioHDP},   {".jxr", ioHDP},   {".dcm", ioDICOM}, {".dic", ioDICOM},  {".dicom", ioDICOM},
        {".webp", ioWEBP}, {".pdf", ioPDF},
    };
    for (const auto& t : kTable)
        if (e == t.ext) return t.type;
    if (IsRawFileName(fileName)) return ioRAW;
    return ioUnknown;
}

int32_t FileTypeFromContent(const std::string& fileName) {
    std::ifstream f(fileName, std::ios::binary);
    if (!f) return ioUnknown;
    unsigned char h[140] = {};
    f.read(reinterpret_cast<char*>(h), sizeof h);
    const size_t n = size_t(f.gcount());
    auto is = [&](size_t at, const char* sig, size_t len) {
        return n >= at + len && std::equal(sig, sig + len, reinterpret_cast<const char*>(h) + at);
    };
    if (is(0, "\xFF\xD8\xFF", 3)) return ioJPEG;
    if (is(0, "\x89PNG", 4)) return ioPNG;
    if (is(0, "GIF8", 4)) return ioGIF;
    if (is(0, "II\xBC", 3)) return ioHDP;
    if (is(0, "II*\0", 4) || is(0, "MM\0*", 4) || is(0, "II+\0", 4) || is(0, "MM\0+", 4)) return ioTIFF;
    if (is(0, "8BPS", 4)) return ioPSD;
    if (is(0, "RIFF", 4) && is(8, "WEBP", 4)) return ioWEBP;
    if (is(0, "%PDF", 4)) return ioPDF;
    if (is(0, "\0\0\0\x0CjP  ", 8)) return ioJP2;
    if (is(0, "\xFF\x4F\xFF\x51", 4)) return ioJ2K;
    if (is(128, "DICM", 4)) return ioDICOM;
    if (is(0, "BM", 2)) return ioBMP;
    if (is(0, "\0\0\1\0", 4)) return ioICO;
    if (n >= 2 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6') return h[1] == '2' || h[1] == '5' ? ioPGM
                                                                   : h[1] == '1' || h[1] == '4' ? ioPBM
                                                                                                : ioPPM;
    if (n >= 3 && h[0] == 0x0A && h[1] <= 5 && h[2] <= 1) return ioPCX;
    // TGA has no signature at the start; version 2 files end with one.
    f.clear();
    f.seekg(-18, std::ios::end);
    char foot[18] = {};
    if (f.read(foot, 18) && std::string(foot, 16) == "TRUEVISION-XFILE") return ioTGA;
    return ioUnknown;
}

int ExifOrientation(const TIOParams& params) {
    for (const auto& t : params.EXIF_Data.Main)
        if (t.Tag == 274 && t.Type == 3 && t.Data.size() >= 2) return TiffUInt16(t.Data, 0);
    return 1;
}

void ApplyOrientation(TIEBitmap& bmp, int orientation) {
    if (orientation < 2 || orientation > 8 || bmp.IsEmpty()) return;
    // The EXIF orientations as quarter turns and flips, on all cores.
    const double turn = orientation == 6 || orientation == 5 ? -90.0 : orientation == 8 || orientation == 7 ? 90.0 : 0.0;
    if (turn != 0.0) Rotate(bmp, turn, ierFast, TRGB{});
    if (orientation == 2 || orientation == 3 || orientation == 5 || orientation == 7) Flip(bmp, fdHorizontal);
    if (orientation == 3 || orientation == 4) Flip(bmp, fdVertical);
}

namespace {

std::atomic<TIEImagingEngine> gEngine{ieenAuto};

std::string ReadFileBytes(const std::string& fileName) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(fileName, ec);
    if (ec) throw EIEException("Cannot open \"" + fileName + "\": " + ec.message());
    if (size > uint64_t(kMaxImageBytes) * 2) throw EIEException("The file is too large: " + fileName);
    return ReadWholeFile(fileName);
}

void ReadByType(int32_t type, const std::string& file, TIEBitmap& bmp, TIOParams& p) {
    switch (type) {
        case ioJPEG: codec::ReadJpeg(file, bmp, p); break;
        case ioBMP: codec::ReadBmp(ReadFileBytes(file), bmp, p); break;
        case ioPCX: codec::ReadPcx(ReadFileBytes(file), bmp, p); break;
        case ioTGA: codec::ReadTga(ReadFileBytes(file), bmp, p); break;
        case ioPSD: codec::ReadPsd(ReadFileBytes(file), bmp, p); break;
        case ioICO: codec::ReadIco(ReadFileBytes(file), bmp, p); break;
        case ioDICOM: codec::ReadDicom(file, bmp, p); break;
        case ioRAW: codec::ReadRaw(file, bmp, p, ActiveCameraRawEngine() == ieenLegacy); break;
        case ioHDP: codec::ReadJxr(file, bmp, p); break;
        case ioJP2: case ioJ2K: codec::ReadJ2k(ReadFileBytes(file), bmp, p); break;
        case ioTIFF:
            if (p.TIFF_ImageIndex <= 0) p.TIFF_ImageIndex = codec::TiffMainPage(file);
            codec::ReadVips(file, bmp, p, type);
            break;
        case ioPNG: case ioGIF: case ioWEBP: case ioPDF: case ioPPM: case ioPGM: case ioPBM:
        case ioPXM:
            codec::ReadVips(file, bmp, p, type);
            break;
        default: throw EIEException("Unknown file format: " + file);
    }
}

// A temporary name beside the target that keeps its extension.
std::string TempNameFor(const std::string& fileName) {
    static std::atomic<int> counter{0};
    const std::filesystem::path p(fileName);
    const std::string name = "." + p.stem().string() + ".tmp" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter++) + p.extension().string();
    return (p.parent_path() / name).string();
}

template <class F>
void WriteThroughTemp(const std::string& fileName, F&& write) {
    const std::string tmp = TempNameFor(fileName);
    try {
        write(tmp);
        std::error_code ec;
        std::filesystem::rename(tmp, fileName, ec);
        if (ec) throw EIEException("Cannot write \"" + fileName + "\": " + ec.message());
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(tmp, ec);
        throw;
    }
}

}  // namespace

TIEImagingEngine CameraRawEngine() { return gEngine.load(); }
void SetCameraRawEngine(TIEImagingEngine engine) { gEngine.store(engine); }
TIEImagingEngine ActiveCameraRawEngine() {
    const TIEImagingEngine e = gEngine.load();
    return e == ieenAuto || e == ieenNative ? ieenDLL : e;
}

void SetRAWDefaults(TIOParams& p) {
    p.RAW_Gamma = 2.222;
    p.RAW_GammaToeSlope = 4.5;
    p.RAW_Bright = 1.0;
    p.RAW_AutoBright = false;
    p.RAW_UseAutoWB = true;
    p.RAW_UseCameraWB = true;
    p.RAW_FourColorRGB = false;
    p.RAW_QuickInterpolate = false;
    p.RAW_AutoAdjustColors = false;
    p.RAW_OutputColorSpace = iercsSRGB;
    p.RAW_Highlight = ieRAWHighlightClip;
    p.RAW_Interpolation = ieRAWInterpolationLinear;
    SetCameraRawEngine(ieenAuto);
}

void TIEImageIO::LoadFromFile(const std::string& fileName, TIEBitmap& bmp) {
    Aborting = false;
    if (!std::filesystem::exists(fileName)) {
        Aborting = true;
        throw EIEException("Cannot open \"" + fileName + "\": No such file or directory");
    }
    std::vector<int32_t> types;
    const int32_t byExt = FileTypeFromExtension(fileName);
    if (byExt != ioUnknown) types.push_back(byExt);
    const int32_t byContent = FileTypeFromContent(fileName);
    if (byContent != ioUnknown && byContent != byExt) types.push_back(byContent);
    if (types.empty()) {
        Aborting = true;
        throw EIEException("Unknown file format: " + fileName);
    }
    std::string firstError;
    for (int32_t type : types) {
        TIOParams p = Params;  // only a successful decode changes the set
        p.EXIF_Data.Clear();
        p.IPTC_Info.clear();
        p.InputICCProfile.clear();
        p.ImageCount = 1;
        TIEBitmap out;
        try {
            ReadByType(type, fileName, out, p);
        } catch (const std::exception& e) {
            if (firstError.empty()) firstError = e.what();
            continue;
        }
        p.FileName = fileName;
        p.FileType = type;
        if (p.GetMetaData && type != ioJPEG && (p.EXIF_Data.Empty() || p.IPTC_Info.empty()))
            ReadMetadataWithExiv2(fileName, p, p.EXIF_Data.Empty(), p.IPTC_Info.empty());
        if (p.DpiX == 0 && p.DpiY == 0) {
            // No resolution in the image data itself: the EXIF one, if any.
            for (const auto& t : p.EXIF_Data.Main)
                if ((t.Tag == 282 || t.Tag == 283) && t.Type == 5 && TiffUInt32(t.Data, 4) != 0)
                    (t.Tag == 282 ? p.DpiX : p.DpiY) =
                        int32_t(std::lround(double(TiffUInt32(t.Data, 0)) / TiffUInt32(t.Data, 4)));
        }
        if (p.OriginalWidth == 0) p.OriginalWidth = out.Width();
        if (p.OriginalHeight == 0) p.OriginalHeight = out.Height();
        const bool upright = p.EnableAdjustOrientation || (type == ioJPEG && p.JPEG_EnableAdjustOrientation);
        if (upright) ApplyOrientation(out, ExifOrientation(p));
        p.Width = out.Width();
        p.Height = out.Height();
        bmp.SwapPixels(out);
        Params = std::move(p);
        return;
    }
    Aborting = true;
    throw EIEException(firstError);
}

void TIEImageIO::LoadFromFileRAW(const std::string& fileName, TIEBitmap& bmp) {
    Aborting = false;
    try {
        if (ActiveCameraRawEngine() == ieenWIC)
            throw EIEException("The Windows Imaging Component is not available on this system");
        TIOParams p = Params;
        p.EXIF_Data.Clear();
        p.IPTC_Info.clear();
        TIEBitmap out;
        codec::ReadRaw(fileName, out, p, ActiveCameraRawEngine() == ieenLegacy);
        if (p.GetMetaData) ReadMetadataWithExiv2(fileName, p, true, true);
        p.FileName = fileName;
        p.FileType = ioRAW;
        p.Width = out.Width();
        p.Height = out.Height();
        bmp.SwapPixels(out);
        Params = std::move(p);
    } catch (...) {
        Aborting = true;
        throw;
    }
}

void TIEImageIO::SaveToFile(const std::string& fileName, const TIEBitmap& bmp) {
    if (bmp.IsEmpty()) throw EIEException("There is no image to save");
    const std::string ext = LowerExtension(fileName);
    const TIOParams& p = Params;
    auto own = [&](std::string bytes) { WriteFileAtomic(fileName, bytes); };
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jfif") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteJpeg(t, bmp, p); });
    } else if (ext == ".png") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteVips(t, bmp, p, ioPNG); });
    } else if (ext == ".gif") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteVips(t, bmp, p, ioGIF); });
    } else if (ext == ".ppm") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteVips(t, bmp, p, ioPPM); });
    } else if (ext == ".pgm") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteVips(t, bmp, p, ioPGM); });
    } else if (ext == ".tif" || ext == ".tiff") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteTiff(t, bmp, p); });
    } else if (ext == ".bmp" || ext == ".dib") {
        own(codec::WriteBmp(bmp, p));
    } else if (ext == ".pcx") {
        own(codec::WritePcx(bmp, p));
    } else if (ext == ".tga") {
        own(codec::WriteTga(bmp, p));
    } else if (ext == ".psd") {
        own(codec::WritePsd(bmp, p));
    } else if (ext == ".ico") {
        own(codec::WriteIco(bmp, p));
    } else if (ext == ".pdf") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WritePdf(t, bmp, p); });
    } else if (ext == ".jp2" || ext == ".j2k" || ext == ".j2c" || ext == ".jpc") {
        const bool jp2 = ext == ".jp2";
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteJ2k(t, bmp, p, jp2); });
    } else if (ext == ".dicom" || ext == ".dcm") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteDicom(t, bmp, p); });
    } else if (ext == ".hdp" || ext == ".wdp" || ext == ".jxr") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteJxr(t, bmp, p); });
    } else {
        throw EIEException("Cannot save in the format of \"" + fileName + "\": unknown extension");
    }
}

}  // namespace tavelo
