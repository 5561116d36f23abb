/*
 * Maps file names and leading bytes to format codes, sends decoding and encoding to the per-format
 * codecs, and applies EXIF orientation and resolution to what was loaded. LoadFromFile builds a
 * list of candidate types: the extension's type first, then the content's type when it is known
 * and differs. It decodes each candidate into a copy of Params and a bitmap taken from
 * DecodeStore, and commits pixels and parameters on the first success. SaveToFile picks a writer
 * by extension. Streaming codecs go through WriteThroughTemp (create a temporary, encode,
 * optionally embed metadata, rename), and in-memory codecs go through WriteFileAtomic. The
 * camera-RAW engine is one process-wide atomic, read by the RAW readers and reset by
 * SetRAWDefaults.
 */
#include "core/io/ImageIO.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

#include "core/base/AtomicFile.h"
#include "core/base/EIEException.h"
#include "core/base/Rounding.h"
#include "core/io/Codecs.h"
#include "core/base/Text.h"
#include "core/io/Metadata.h"
#include "core/io/TiffTags.h"
#include "core/processing/Geometry.h"

namespace tavelo {

// Every entry, the last one included, has the form "*.ext;". IsRawFileName can then search for "*"
// + ext + ";", and a match has to cover a whole entry. For example ".cr2" finds "*.cr2;", while
// ".ra" cannot match inside "*.raw;".
const char* const kRawExtensions =
    "*.crw;*.cr2;*.cr3;*.dng;*.nef;*.raw;*.raf;*.x3f;*.orf;*.srf;*.mrw;*.dcr;*.bay;*.pef;*.sr2;*.arw;*.kdc;*.mef;"
    "*.3fr;*.k25;*.erf;*.cam;*.cs1;*.dc2;*.dcs;*.fff;*.mdc;*.mos;*.nrw;*.ptx;*.pxn;*.rdc;*.rw2;*.rwl;*.iiq;*.srw;";

// Sides are checked first, and || stops there, so the product width * height is formed only when
// both sides are within kMaxSide. The byte limit is divided by bytesPerPixel rather than
// multiplied into the product. With 3 bytes the limit is 2^30 / 3 = 357913941 pixels, so 20000 x
// 20000 = 400000000 is refused. std::max(1, ...) keeps a zero or negative bytesPerPixel from
// dividing by zero.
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
    // std::filesystem gives "photo.JPG" the extension ".JPG", which is lower-cased to ".jpg". A
    // name without a dot, or a dot-file such as ".hidden", has an empty extension.
    const std::filesystem::path p(fileName);
    std::string ext = p.extension().string();
    return LowerAscii(ext);
}

bool IsRawFileName(const std::string& fileName) {
    const std::string ext = LowerExtension(fileName);
    // An empty or bare-dot extension is turned away before the list search.
    if (ext.size() < 2) return false;
    return std::string(kRawExtensions).find("*" + ext + ";") != std::string::npos;
}

// The table is searched linearly before the RAW list. A name matching neither gives ioUnknown, and
// LoadFromFile then relies on content detection.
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
        {".webp", ioWEBP}, {".pdf", ioPDF},   {".heic", ioHEIF}, {".heif", ioHEIF},  {".hif", ioHEIF},
        {".avif", ioAVIF}, {".jxl", ioJXL},
    };
    for (const auto& t : kTable)
        if (e == t.ext) return t.type;
    if (IsRawFileName(fileName)) return ioRAW;
    return ioUnknown;
}

// Signatures are tested in a fixed order and the first hit wins. A file shorter than a signature's
// offset plus length fails that test, because is() compares only bytes that were actually read.
int32_t FileTypeFromContent(const std::string& fileName) {
    // Only regular files: a FIFO would block the sniffing for ever.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(TryOpenRegularFile(fileName), &std::fclose);
    if (!f) return ioUnknown;
    // 140 bytes reach the marker tested at offset 128 plus its 4 bytes. Bytes past n stay zero but
    // are never compared.
    unsigned char h[140] = {};
    const size_t n = std::fread(h, 1, sizeof h, f.get());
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
    if (is(0, "\xFF\x0A", 2) || is(0, "\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12)) return ioJXL;
    if (is(4, "ftyp", 4)) {
        // The major brand and the compatible ones that fit in what was read.
        const size_t boxEnd = std::min(n, size_t(h[0]) << 24 | size_t(h[1]) << 16 | size_t(h[2]) << 8 | h[3]);
        bool heif = false;
        // The major brand sits at 8, then the loop jumps to 16, skipping the 4-byte field at 12,
        // and steps by 4 from there. With a box size of 24 it reads brands at 8, 16 and 20 and
        // stops at 24.
        for (size_t at = 8; at + 4 <= boxEnd; at += at == 8 ? 8 : 4) {
            const std::string brand(reinterpret_cast<const char*>(h) + at, 4);
            // An AVIF brand anywhere in the list returns at once, even after HEIF brands. HEIF is
            // decided only after every brand has been seen.
            if (brand == "avif" || brand == "avis") return ioAVIF;
            heif = heif || brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" ||
                   brand == "hevc" || brand == "hevx" || brand == "mif1" || brand == "msf1";
        }
        if (heif) return ioHEIF;
    }
    if (is(0, "%PDF", 4)) return ioPDF;
    if (is(0, "\0\0\0\x0CjP  ", 8)) return ioJP2;
    if (is(0, "\xFF\x4F\xFF\x51", 4)) return ioJ2K;
    if (is(128, "DICM", 4)) return ioDICOM;
    if (is(0, "BM", 2)) return ioBMP;
    if (is(0, "\0\0\1\0", 4)) return ioICO;
    // The digit after 'P' picks the variant: 2 or 5 give ioPGM, 1 or 4 give ioPBM, and 3 or 6 give
    // ioPPM.
    if (n >= 2 && h[0] == 'P' && h[1] >= '1' && h[1] <= '6') return h[1] == '2' || h[1] == '5' ? ioPGM
                                                                   : h[1] == '1' || h[1] == '4' ? ioPBM
                                                                                                : ioPPM;
    // The first byte must be 0x0A, the second at most 5 and the third at most 1. This is a weak
    // test, so it runs after every stronger signature.
    if (n >= 3 && h[0] == 0x0A && h[1] <= 5 && h[2] <= 1) return ioPCX;
    // TGA has no signature at the start; version 2 files end with one.
    char foot[18] = {};
    // fseeko fails on files shorter than 18 bytes, so those end as ioUnknown. Only the first 16 of
    // the 18 footer bytes are compared.
    if (fseeko(f.get(), -18, SEEK_END) == 0 && std::fread(foot, 1, 18, f.get()) == 18 &&
        std::string(foot, 16) == "TRUEVISION-XFILE")
        return ioTGA;
    return ioUnknown;
}

// Only a tag 274 of type 3 with at least two data bytes counts, and the first such tag wins. Any
// other case yields 1, which ApplyOrientation treats as no change.
int ExifOrientation(const TIOParams& params) {
    for (const auto& t : params.EXIF_Data.Main)
        if (t.Tag == 274 && t.Type == 3 && t.Data.size() >= 2) return TiffUInt16(t.Data, 0);
    return 1;
}

// Every tag 274 in the main directory is rewritten as one SHORT value: low byte, then zero. If the
// directory has no such tag, nothing is added.
void SetExifOrientation(TIOParams& params, int orientation) {
    for (auto& t : params.EXIF_Data.Main)
        if (t.Tag == 274) {
            t.Type = 3;
            t.Count = 1;
            t.Data = std::string{char(orientation), '\0'};
        }
}

void ApplyOrientation(TIEBitmap& bmp, int orientation) {
    // Values outside 2..8 and empty bitmaps are left alone.
    if (orientation < 2 || orientation > 8 || bmp.IsEmpty()) return;
    // The EXIF orientations as quarter turns and flips, on all cores.
    const double turn = orientation == 6 || orientation == 5 ? -90.0 : orientation == 8 || orientation == 7 ? 90.0 : 0.0;
    if (turn != 0.0) Rotate(bmp, turn, ierFast, TRGB{});
    if (orientation == 2 || orientation == 3 || orientation == 5 || orientation == 7) Flip(bmp, fdHorizontal);
    if (orientation == 3 || orientation == 4) Flip(bmp, fdVertical);
}

namespace {

// The engine is atomic so that one thread can set it while decodes on other threads read it. It
// starts as automatic.
std::atomic<TIEImagingEngine> gEngine{ieenAuto};

std::string ReadFileBytes(const std::string& fileName) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(fileName, ec);
    if (ec) throw EIEException("Cannot open \"" + fileName + "\": " + ec.message());
    // Files above twice kMaxImageBytes (2 GiB) are refused before any byte is read.
    if (size > uint64_t(kMaxImageBytes) * 2) throw EIEException("The file is too large: " + fileName);
    try {
        return ReadWholeFile(fileName);
    } catch (const std::runtime_error& e) {
        // Read errors are rethrown as EIEException, so callers catch one exception type.
        throw EIEException(e.what());
    }
}

// std::filesystem::status follows symbolic links, so a link to a regular file passes. ENOENT gets
// a fixed wording; other errors use the system's message.
bool IsRegularFileOrReason(const std::string& fileName, std::string& reason) {
    std::error_code ec;
    const auto st = std::filesystem::status(fileName, ec);
    if (ec) reason = ec.value() == ENOENT ? "No such file or directory" : ec.message();
    else if (std::filesystem::is_directory(st)) reason = "Is a directory";
    else if (!std::filesystem::is_regular_file(st)) reason = "Not a regular file";
    else return true;
    return false;
}

// Most codecs get the whole file in memory through ReadFileBytes; JPEG, DICOM, RAW, TIFF and the
// vips formats open the path themselves. Only the JPEG reader receives the damaged flag and the
// cancel callback.
void ReadByType(int32_t type, const std::string& file, TIEBitmap& bmp, TIOParams& p, bool* damaged,
                const std::function<bool()>* cancel = nullptr) {
    switch (type) {
        case ioJPEG: codec::ReadJpeg(file, bmp, p, damaged, cancel); break;
        case ioBMP: codec::ReadBmp(ReadFileBytes(file), bmp, p); break;
        case ioPCX: codec::ReadPcx(ReadFileBytes(file), bmp, p); break;
        case ioTGA: codec::ReadTga(ReadFileBytes(file), bmp, p); break;
        case ioPSD: codec::ReadPsd(ReadFileBytes(file), bmp, p); break;
        case ioICO: codec::ReadIco(ReadFileBytes(file), bmp, p); break;
        case ioDICOM: codec::ReadDicom(file, bmp, p); break;
        case ioRAW: codec::ReadRaw(file, bmp, p, ActiveCameraRawEngine() == ieenLegacy); break;
        case ioHDP: codec::ReadJxr(ReadFileBytes(file), bmp, p); break;
        case ioJP2: case ioJ2K: codec::ReadJ2k(ReadFileBytes(file), bmp, p); break;
        case ioTIFF:
            // An index of 0 or less means "choose". The chosen page is written into p, so a
            // successful load reports which page it read.
            if (p.TIFF_ImageIndex <= 0) p.TIFF_ImageIndex = codec::TiffMainPage(file);
            // Subsampled YCbCr pages go to the RGBA reader. Other pages go through vips and then
            // CheckTiffData, where std::max keeps a negative index away from the check.
            if (codec::TiffIsSubsampledYCbCr(file, p.TIFF_ImageIndex)) {
                codec::ReadTiffRGBA(file, p.TIFF_ImageIndex, bmp, p);
            } else {
                codec::ReadVips(file, bmp, p, type);
                codec::CheckTiffData(file, std::max(0, p.TIFF_ImageIndex));
            }
            break;
        case ioPNG: case ioGIF: case ioWEBP: case ioPDF: case ioPPM: case ioPGM: case ioPBM:
        case ioPXM: case ioHEIF: case ioAVIF: case ioJXL:
            codec::ReadVips(file, bmp, p, type);
            break;
        default: throw EIEException("Unknown file format: " + file);
    }
}

// Errors of the system that explain why a write failed.
bool IsDiskError(int e) {
    // The same list decides two things: whether errno already explains a failure, and whether
    // WriteFailure appends the system's reason.
    return e == ENOSPC || e == EFBIG || e == EIO || e == EROFS || e == EACCES || e == EPERM
#ifdef EDQUOT
           || e == EDQUOT
#endif
        ;
}

// Libraries often lose errno on the way out: one more write to the
// temporary asks the system why it refused (full disk, size limit, I/O).
int ProbeWrite(const std::string& temp) {
#ifndef _WIN32
    // O_APPEND adds 64 KiB of zeros at the end of the temporary, and fsync pushes them out so that
    // quota or I/O errors also surface. The caller removes the temporary afterwards. The result is
    // 0 when both calls succeed, or the errno of open, write or fsync.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return errno;
    static const char zeros[1 << 16] = {};
    int err = 0;
    if (::write(fd, zeros, sizeof zeros) < 0) err = errno;
    else if (::fsync(fd) != 0) err = errno;
    ::close(fd);
    return err;
#else
    (void)temp;
    // Without this probe no disk reason is found here, so WriteFailure appends none.
    return 0;
#endif
}

// A writer's failure told about the file the user asked for: the temporary
// name never shows, and a library's bare "encoding failed" gets the system's
// reason when the system gave one.
std::string WriteFailure(const std::string& fileName, const std::string& temp, std::string message, int err) {
    // Any mention of the temporary name is replaced by the real name, and the file name is
    // prefixed only when the message lacks it. For example, "encoding failed" with ENOSPC becomes
    // "Cannot write \"a.png\": encoding failed (" + strerror(ENOSPC) + ")".
    message = ReplaceAll(std::move(message), temp, fileName);
    if (message.find(fileName) == std::string::npos) message = "Cannot write \"" + fileName + "\": " + message;
    if (IsDiskError(err)) {
        const std::string reason = std::strerror(err);
        if (message.find(reason) == std::string::npos) message += " (" + reason + ")";
    }
    return message;
}

// Writes through a temporary name beside the target and a rename. The
// temporary is created here first, so a folder that cannot take the file is
// reported with the system's reason before any encoding starts; the writer
// then replaces it, and finish (if any) may still rework the complete file.
template <class F>
void WriteThroughTemp(const std::string& fileName, F&& write,
                      const std::function<void(const std::string&)>& finish = {}) {
    const std::string tmp = TemporaryNameFor(fileName);
    {
        // The "x" flag makes creation fail when a file of the temporary's name already exists, so
        // no existing file is truncated here. An unwritable folder fails at this point, before any
        // encoding.
        std::FILE* probe = std::fopen(tmp.c_str(), "wbx");
        if (!probe) throw EIEException("Cannot create \"" + fileName + "\": " + std::strerror(errno));
        std::fclose(probe);
    }
    try {
        // Clearing errno means any value the catch reads was set during this write, not by an
        // earlier call.
        errno = 0;
        write(tmp);
        if (finish) finish(tmp);
        std::error_code ec;
        std::filesystem::rename(tmp, fileName, ec);
        if (ec) throw EIEException("Cannot write \"" + fileName + "\": " + ec.message());
    } catch (const std::exception& e) {
        // errno is read first thing in the catch, before remove() can change it. A missing or
        // unrelated code triggers one probing write.
        int err = errno;
        if (!IsDiskError(err)) err = ProbeWrite(tmp);
        std::error_code ec;
        // Removal takes an error_code, so a failed cleanup cannot replace the exception being
        // reported.
        std::filesystem::remove(tmp, ec);
        throw EIEException(WriteFailure(fileName, tmp, e.what(), err));
    }
}

// out takes the store's memory, emptied: a decoder that allocates its size
// gets zeroed pixels, as from fresh memory, without the page faults.
void TakeStore(TIEBitmap& store, TIEBitmap& out) {
    // Swapping hands the store's buffer to out and leaves the store holding out's former, empty
    // pixels. Allocate(0, 0) then empties out so the decoder sizes it anew.
    out.SwapPixels(store);
    out.RemoveAlpha();
    out.Allocate(0, 0);
}

}  // namespace

TIEImagingEngine CameraRawEngine() { return gEngine.load(); }
void SetCameraRawEngine(TIEImagingEngine engine) { gEngine.store(engine); }
TIEImagingEngine ActiveCameraRawEngine() {
    const TIEImagingEngine e = gEngine.load();
    // Automatic and native both resolve to ieenDLL; WIC and legacy pass through unchanged.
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
    // The engine is process-wide, so this reset affects every TIEImageIO, not only the set passed
    // in.
    SetCameraRawEngine(ieenAuto);
}

// Outputs are zeroed up front, and any exception below resets them to zero and returns false. A
// RAW name is decided by extension before the content is sniffed. TGA is also accepted by
// extension, because content detection finds only files with the version-2 footer.
bool ImageSizeFromHeader(const std::string& fileName, int64_t& width, int64_t& height) {
    width = height = 0;
    std::string reason;
    if (!IsRegularFileOrReason(fileName, reason)) return false;
    try {
        if (IsRawFileName(fileName)) return codec::RawHeaderSize(fileName, width, height);
        const int32_t type = FileTypeFromContent(fileName);
        if (type == ioTGA || (type == ioUnknown && FileTypeFromExtension(fileName) == ioTGA)) {
            // Width and height are the 16-bit words at bytes 12 and 14.
            std::ifstream f(fileName, std::ios::binary);
            unsigned char h[18] = {};
            if (!f.read(reinterpret_cast<char*>(h), sizeof h)) return false;
            // Both values are 16-bit little-endian; for example, bytes 0x80 0x07 give 1920.
            width = h[12] | (h[13] << 8);
            height = h[14] | (h[15] << 8);
            return width > 0 && height > 0;
        }
        if (type == ioPNG) {
            // IHDR is the first chunk: width and height big-endian at bytes 16 and 20.
            std::ifstream f(fileName, std::ios::binary);
            unsigned char h[24] = {};
            if (!f.read(reinterpret_cast<char*>(h), sizeof h) || std::memcmp(h + 12, "IHDR", 4) != 0) return false;
            // Both values are 32-bit big-endian, built in int64_t so that values above 2^31 do not
            // go negative.
            width = int64_t(h[16]) << 24 | int64_t(h[17]) << 16 | int64_t(h[18]) << 8 | h[19];
            height = int64_t(h[20]) << 24 | int64_t(h[21]) << 16 | int64_t(h[22]) << 8 | h[23];
            return width > 0 && height > 0;
        }
        switch (type) {
            case ioJPEG: case ioGIF: case ioTIFF: case ioWEBP: case ioHEIF: case ioAVIF: case ioJXL:
            case ioPPM: case ioPGM: case ioPBM: case ioPXM:
                return codec::VipsHeaderSize(fileName, width, height);
            default: return false;
        }
    } catch (const std::exception&) {
        width = height = 0;
        return false;
    }
}

void TIEImageIO::LoadFromFile(const std::string& fileName, TIEBitmap& bmp) {
    Aborting = false;
    Damaged = false;
    std::string reason;
    // Checked before any reader opens it: a FIFO, socket, device or folder
    // would block a reader for ever or make no sense to it.
    if (!IsRegularFileOrReason(fileName, reason)) {
        Aborting = true;
        throw EIEException("Cannot open \"" + fileName + "\": " + reason);
    }
    // For example, a "photo.png" that holds JPEG data gives [ioPNG, ioJPEG]. The PNG attempt
    // fails, the JPEG attempt succeeds, and Params.FileType ends as ioJPEG.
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
        // The copied set has its metadata cleared so that the previous file's EXIF, IPTC and ICC
        // data do not carry over into this one.
        TIOParams p = Params;  // only a successful decode changes the set
        p.EXIF_Data.Clear();
        p.IPTC_Info.clear();
        p.InputICCProfile.clear();
        p.ImageCount = 1;
        TIEBitmap out;
        // TakeStore empties DecodeStore, so only the first attempt gets the reused memory. When
        // that attempt fails, the memory is freed with out.
        TakeStore(DecodeStore, out);
        bool damaged = false;
        try {
            ReadByType(type, fileName, out, p, AcceptDamaged ? &damaged : nullptr, &Cancelled);
        } catch (const std::exception& e) {
            // A failure after cancellation ends the whole load with the cancel message instead of
            // trying the next candidate.
            if (Cancelled && Cancelled()) {
                Aborting = true;
                throw EIEException(codec::kCancelledMessage);
            }
            // The error reported in the end is the first attempt's, which is the extension's type
            // when the extension was known.
            if (firstError.empty()) firstError = e.what();
            continue;
        }
        p.FileName = fileName;
        p.FileType = type;
        // For non-JPEG types, Exiv2 fills whichever of EXIF and IPTC the decoder left empty.
        if (p.GetMetaData && type != ioJPEG && (p.EXIF_Data.Empty() || p.IPTC_Info.empty()))
            ReadMetadataWithExiv2(fileName, p, p.EXIF_Data.Empty(), p.IPTC_Info.empty());
        // EXIF resolution is used only when the decoder set neither DPI value. Each tag is a
        // rational, numerator at byte 0 and denominator at byte 4, and a zero denominator skips
        // the tag. For example, 72000/1000 gives 72.
        if (p.DpiX == 0 && p.DpiY == 0) {
            // No resolution in the image data itself: the EXIF one, if any.
            for (const auto& t : p.EXIF_Data.Main)
                if ((t.Tag == 282 || t.Tag == 283) && t.Type == 5 && TiffUInt32(t.Data, 4) != 0)
                    (t.Tag == 282 ? p.DpiX : p.DpiY) =
                        Round32(double(TiffUInt32(t.Data, 0)) / TiffUInt32(t.Data, 4));
        }
        // Values the decoder left at zero take the decoded size, measured before any rotation.
        if (p.OriginalWidth == 0) p.OriginalWidth = out.Width();
        if (p.OriginalHeight == 0) p.OriginalHeight = out.Height();
        // These decoders turn the picture upright themselves, as the container says.
        if (type == ioHEIF || type == ioAVIF || type == ioJXL) SetExifOrientation(p, 1);
        // Either the general flag or, for JPEG alone, the JPEG flag turns the picture upright.
        const bool upright = p.EnableAdjustOrientation || (type == ioJPEG && p.JPEG_EnableAdjustOrientation);
        if (upright) ApplyOrientation(out, ExifOrientation(p));
        // Width and Height are read after the rotation, so a 90-degree turn swaps them relative to
        // OriginalWidth and OriginalHeight.
        p.Width = out.Width();
        p.Height = out.Height();
        // Pixels, Params and Damaged are committed together, only here. bmp's former pixels pass
        // to out and are freed with it.
        bmp.SwapPixels(out);
        Params = std::move(p);
        Damaged = damaged;
        return;
    }
    // Reached only when every candidate failed without a cancel.
    Aborting = true;
    throw EIEException(firstError);
}

// Any exception sets Aborting and is rethrown unchanged. Orientation is not applied here, and
// Damaged stays false.
void TIEImageIO::LoadFromFileRAW(const std::string& fileName, TIEBitmap& bmp) {
    Aborting = false;
    Damaged = false;
    try {
        std::string reason;
        if (!IsRegularFileOrReason(fileName, reason))
            throw EIEException("Cannot open \"" + fileName + "\": " + reason);
        // The WIC engine is turned down before any decoding starts.
        if (ActiveCameraRawEngine() == ieenWIC)
            throw EIEException("The Windows Imaging Component is not available on this system");
        TIOParams p = Params;
        p.EXIF_Data.Clear();
        p.IPTC_Info.clear();
        TIEBitmap out;
        TakeStore(DecodeStore, out);
        // The larger requested side is passed as both width and height, so the preview covers the
        // request whichever way it is oriented. 0 asks for the full size.
        const int32_t need = std::max(PreviewNeedWidth, PreviewNeedHeight);
        codec::ReadRaw(fileName, out, p, ActiveCameraRawEngine() == ieenLegacy, need, need);
        // Unlike LoadFromFile, both EXIF and IPTC are read through Exiv2 whenever metadata is
        // wanted.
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
    // The source photo's metadata, added to the finished file before it gets its name.
    const bool embed = !KeepMetadataFrom.file.empty() && CanEmbedMetadata(ext);
    auto addMetadata = [&](std::string& bytes) {
        if (embed) EmbedMetadata(bytes, KeepMetadataFrom, p, bmp.Width(), bmp.Height());
    };
    // finish serves the temporary-file writers, and addMetadata serves the in-memory ones. Only
    // the JPEG, PNG, TIFF and JPEG 2000 branches receive finish.
    std::function<void(const std::string&)> finish;
    if (embed)
        finish = [&](const std::string& t) {
            // With nothing to embed, or when EmbedMetadata returns false, the temporary stays as
            // the encoder wrote it.
            if (!HasMetadataToEmbed(KeepMetadataFrom, p, bmp.Width(), bmp.Height())) return;
            std::string bytes = ReadWholeFile(t);
            if (!EmbedMetadata(bytes, KeepMetadataFrom, p, bmp.Width(), bmp.Height())) return;
            // "wb" truncates the temporary, which is then rewritten whole. The error names the
            // temporary, but WriteThroughTemp's WriteFailure puts the real file name in its place.
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(t.c_str(), "wb"), &std::fclose);
            if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() ||
                std::fflush(f.get()) != 0)
                throw EIEException("Cannot write \"" + t + "\": " + std::strerror(errno));
        };
    // In-memory encoders return the complete file bytes, which get any metadata before the atomic
    // write.
    auto own = [&](std::string bytes) {
        addMetadata(bytes);
        try {
            WriteFileAtomic(fileName, bytes);
        } catch (const std::runtime_error& e) {
            throw EIEException(e.what());
        }
    };
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jfif") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteJpeg(t, bmp, p); }, finish);
    } else if (ext == ".png") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteVips(t, bmp, p, ioPNG); }, finish);
    } else if (ext == ".gif") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteVips(t, bmp, p, ioGIF); });
    } else if (ext == ".ppm") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteVips(t, bmp, p, ioPPM); });
    } else if (ext == ".pgm") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteVips(t, bmp, p, ioPGM); });
    } else if (ext == ".tif" || ext == ".tiff") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteTiff(t, bmp, p); }, finish);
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
        // ".jp2" selects the JP2 container, and the other three extensions a bare codestream.
        const bool jp2 = ext == ".jp2";
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteJ2k(t, bmp, p, jp2); }, finish);
    } else if (ext == ".dicom" || ext == ".dcm") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteDicom(t, bmp, p); });
    } else if (ext == ".hdp" || ext == ".wdp" || ext == ".jxr") {
        WriteThroughTemp(fileName, [&](const std::string& t) { codec::WriteJxr(t, bmp, p); });
    } else if (IsModernFormatExtension(ext)) {
        // IsModernFormatExtension decides the branch. Anything other than ".webp" or ".avif" is
        // written as JPEG XL.
        const int32_t type = ext == ".webp" ? ioWEBP : ext == ".avif" ? ioAVIF : ioJXL;
        // The output set's own EXIF and profile travel even without a source photo, as in JPEG.
        const TMetadataBlocks blocks = MetadataBlocks(KeepMetadataFrom, p, bmp.Width(), bmp.Height());
        WriteThroughTemp(fileName,
                         [&](const std::string& t) { codec::WriteModern(t, bmp, p, type, ModernOptions, blocks); });
    } else {
        throw EIEException("Cannot save in the format of \"" + fileName + "\": unknown extension");
    }
}

}  // namespace tavelo
