#pragma once
// The format readers and writers behind TIEImageIO (internal to the io folder).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/base/Bitmap.h"
#include "core/io/IOParams.h"
#include "core/io/Metadata.h"
#include "core/io/ModernFormats.h"

namespace tavelo::codec {

// What a reader says of data that ends early or lies about its size (in a
// message of its own, after the file name).
inline constexpr const char* kDamagedMessage = "the file is damaged or truncated";
inline constexpr const char* kCancelledMessage = "cancelled";

// Each reader fills bmp and the file-dependent fields of p, or throws EIEException.
// Data that runs out fails with kDamagedMessage, unless damaged is given: then
// the rows that could be read are kept and *damaged tells whether some were not.
// A cancel that returns true stops the decode between rows with kCancelledMessage.
void ReadJpeg(const std::string& file, TIEBitmap& bmp, TIOParams& p, bool* damaged = nullptr,
              const std::function<bool()>* cancel = nullptr);
void WriteJpeg(const std::string& file, const TIEBitmap& bmp, const TIOParams& p);
std::string EncodeJpegMemory(const TIEBitmap& bmp, const TIOParams& p);
// Decodes at the smallest DCT scale that still covers needW x needH once upright.
void ReadJpegReduced(const std::string& file, TIEBitmap& bmp, TIOParams& p, int needW, int needH);
// Decodes JPEG data held in memory (embedded previews); with needW x needH, at
// the smallest DCT scale that still covers it, as ReadJpegReduced.
void ReadJpegMemory(const std::string& data, TIEBitmap& bmp, TIOParams& p, int scaleDenom = 1, int needW = 0,
                    int needH = 0);

std::string EncodePngMemory(const TIEBitmap& bmp);
void ReadPngMemory(const std::string& data, TIEBitmap& bmp, TIOParams& p);
void ReadVips(const std::string& file, TIEBitmap& bmp, TIOParams& p, int32_t fileType);
// The upright size of an image from its header alone (nothing is decoded);
// false when the library cannot tell it.
bool VipsHeaderSize(const std::string& file, int64_t& width, int64_t& height);
void WriteVips(const std::string& file, const TIEBitmap& bmp, const TIOParams& p, int32_t fileType);
// WebP, AVIF (AV1) and JPEG XL (fileType ioWEBP, ioAVIF, ioJXL) through
// libvips, carrying the metadata blocks (nothing when they are empty).
void WriteModern(const std::string& file, const TIEBitmap& bmp, const TIOParams& p, int32_t fileType,
                 const TModernFormatOptions& options, const TMetadataBlocks& metadata);
// The embedded thumbnail of a HEIF/AVIF file when it covers needW x needH
// (upright, as the file shows it); false when there is none that large.
bool ReadHeifThumbnail(const std::string& file, TIEBitmap& bmp, TIOParams& p, int needW, int needH);

void ReadBmp(const std::string& data, TIEBitmap& bmp, TIOParams& p);
std::string WriteBmp(const TIEBitmap& bmp, const TIOParams& p);
void ReadPcx(const std::string& data, TIEBitmap& bmp, TIOParams& p);
std::string WritePcx(const TIEBitmap& bmp, const TIOParams& p);
void ReadTga(const std::string& data, TIEBitmap& bmp, TIOParams& p);
std::string WriteTga(const TIEBitmap& bmp, const TIOParams& p);
void ReadPsd(const std::string& data, TIEBitmap& bmp, TIOParams& p);
std::string WritePsd(const TIEBitmap& bmp, const TIOParams& p);
void ReadIco(const std::string& data, TIEBitmap& bmp, TIOParams& p);
std::string WriteIco(const TIEBitmap& bmp, const TIOParams& p);

// The directory holding a TIFF file's main image (thumbnails may come first).
int TiffMainPage(const std::string& file);
// A TIFF the image library decoded may still have had its strips or tiles
// reported bad by libtiff (its decoders report some faults and go on): those
// are read once more here, and any report raises "the file is damaged or
// truncated".
void CheckTiffData(const std::string& file, int page);
// A page holding YCbCr with chroma subsampling outside JPEG compression (as
// cameras write uncompressed TIFFs), which libvips refuses.
bool TiffIsSubsampledYCbCr(const std::string& file, int page);
// Reads a page through libtiff's RGBA interface, which converts any
// photometric and subsampling it knows.
void ReadTiffRGBA(const std::string& file, int page, TIEBitmap& bmp, TIOParams& p);
void WriteTiff(const std::string& file, const TIEBitmap& bmp, const TIOParams& p);
void WriteJ2k(const std::string& file, const TIEBitmap& bmp, const TIOParams& p, bool jp2);
// JPEG 2000 (JP2 file or bare codestream) held in memory.
void ReadJ2k(const std::string& data, TIEBitmap& bmp, TIOParams& p);
// The first one or three components of JPEG 2000 data at full resolution, interleaved,
// as stored (signed when isSigned), for containers that keep the samples' own range.
struct TJ2kSamples {
    int32_t width = 0, height = 0;
    int components = 0, precision = 0;
    bool isSigned = false;
    std::vector<int32_t> samples;
};
void DecodeJ2kSamples(const std::string& data, TJ2kSamples& out);
void WritePdf(const std::string& file, const TIEBitmap& bmp, const TIOParams& p);
void ReadDicom(const std::string& file, TIEBitmap& bmp, TIOParams& p);
void WriteDicom(const std::string& file, const TIEBitmap& bmp, const TIOParams& p);
// HD Photo data held in memory; taken by value, as the reader trims the
// container's tags in its own copy.
void ReadJxr(std::string data, TIEBitmap& bmp, TIOParams& p);
// HD Photo quantisers (Y, U, V, Y high-pass, U high-pass, V high-pass) for a quality below 1.
struct HdpQuantisers {
    uint8_t q[6];
};
HdpQuantisers HdpQuantisersFor(float quality, bool subsampled);
void WriteJxr(const std::string& file, const TIEBitmap& bmp, const TIOParams& p);
// previewW x previewH (when given) is all a caller of the embedded preview
// (GetThumbnail) needs of it: a JPEG preview is decoded no larger than that covers.
void ReadRaw(const std::string& file, TIEBitmap& bmp, TIOParams& p, bool legacy, int previewW = 0, int previewH = 0);
// The developed size of a camera-RAW file from its header (upright); false
// when it cannot be read.
bool RawHeaderSize(const std::string& file, int64_t& width, int64_t& height);

void TakeIptcRecords(const std::string& block, TIOParams& p);
void TakeIptcResources(const std::string& app13, TIOParams& p);
// Parses an EXIF block ("Exif\0\0" + TIFF, or bare TIFF) into p; damaged EXIF is ignored.
void TakeExif(const std::string& block, TIOParams& p);

}  // namespace tavelo::codec
