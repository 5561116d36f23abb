#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/base/Bitmap.h"
#include "core/io/IOParams.h"
#include "core/io/Metadata.h"
#include "core/io/ModernFormats.h"

namespace tavelo {

// Largest decoded image we accept: more than this many bytes of bitmap is
// refused before anything is allocated.
constexpr int64_t kMaxImageBytes = int64_t(1) << 30;

// Throws EIEException when a width x height image (bytesPerPixel in our
// bitmap) is empty, negative or would need more than kMaxImageBytes.
void CheckImageSize(int64_t width, int64_t height, int bytesPerPixel = 3);

// The file type that a name's extension stands for (ioUnknown when none).
int32_t FileTypeFromExtension(const std::string& fileName);
// The file type found from the first bytes of the file (ioUnknown when none).
int32_t FileTypeFromContent(const std::string& fileName);
// Lower-case extension with its dot (".jpg"), empty when there is none.
std::string LowerExtension(const std::string& fileName);

// The camera-RAW extension list and the rule that uses it.
extern const char* const kRawExtensions;
bool IsRawFileName(const std::string& fileName);

// Turns a bitmap upright by an EXIF orientation value (1..8; others do nothing).
void ApplyOrientation(TIEBitmap& bmp, int orientation);
// The orientation stored in a set's EXIF data (1 when none).
int ExifOrientation(const TIOParams& params);
// Sets the orientation tag of a set's EXIF data, when it has one.
void SetExifOrientation(TIOParams& params, int orientation);

// The camera-RAW decoders (a process-wide setting).
enum TIEImagingEngine : uint8_t { ieenAuto, ieenNative, ieenDLL, ieenWIC, ieenLegacy };
TIEImagingEngine CameraRawEngine();
void SetCameraRawEngine(TIEImagingEngine engine);
// The engine a decode uses: automatic resolves to ieenDLL (LibRaw is linked in).
TIEImagingEngine ActiveCameraRawEngine();

// Reading and writing images with a parameter set: the input/output object.
class TIEImageIO {
public:
    TIOParams Params;
    // True after a decode that failed.
    bool Aborting = false;
    // A file whose data ends early (or lies about its size) fails to load
    // with "the file is damaged or truncated"; a viewer that would rather
    // show the rows that could be read sets AcceptDamaged, and Damaged then
    // tells whether the last load was such a file.
    bool AcceptDamaged = false;
    bool Damaged = false;
    // With GetThumbnail, the size the caller will show a RAW file's embedded
    // preview at (0 = its full size): a JPEG preview is decoded at the
    // smallest scale that still covers it, in either orientation.
    int32_t PreviewNeedWidth = 0;
    int32_t PreviewNeedHeight = 0;
    // Asked between rows of a JPEG decode: true stops it ("cancelled").
    std::function<bool()> Cancelled;
    // When set, SaveToFile gives the written file the metadata of this photo
    // where the format can hold it (see EmbedMetadata).
    TMetadataSource KeepMetadataFrom;
    // Quality, lossless and effort of WebP, AVIF and JPEG XL, which the
    // parameter set has no fields for.
    TModernFormatOptions ModernOptions;
    // A pixel store the next load decodes into instead of fresh memory (a
    // batch reuses its photos' stores). It is emptied first, so the decoded
    // bitmap starts zeroed as a fresh one would; the load takes it over.
    TIEBitmap DecodeStore;

    // Decodes by extension, falling back to detection by content; fills Params
    // (file type, sizes, bits and samples, resolution, page counts, metadata).
    // Throws EIEException with a readable message; bmp is unchanged on failure.
    void LoadFromFile(const std::string& fileName, TIEBitmap& bmp);
    // Decodes a camera-RAW file with the RAW settings of Params and the active engine.
    void LoadFromFileRAW(const std::string& fileName, TIEBitmap& bmp);
    // Encodes by extension with the options of Params, through a temporary
    // name and a rename. Throws EIEException for an unknown extension.
    void SaveToFile(const std::string& fileName, const TIEBitmap& bmp);
};

// The size a file decodes to, upright, read from its header without decoding
// the pixels; false when it cannot be told that way (then nothing is known).
bool ImageSizeFromHeader(const std::string& fileName, int64_t& width, int64_t& height);

// The RAW settings of the RAW panel's "Set Defaults"; also sets the engine
// to automatic. GetThumbnail, RAW_GetEmbeddedJpeg and RAW_HalfSize keep their values.
void SetRAWDefaults(TIOParams& params);

}  // namespace tavelo
