#pragma once
#include <memory>
#include <string>

#include "core/export/ExportRunner.h"
#include "core/io/IOParams.h"
#include "core/io/Metadata.h"

namespace tavelo {

class TIEBitmap;
class TIEImageEffectsList;

// One photo from its file and stored adjustments to a finished image:
// decoded again (a camera-RAW file with its ".nder" settings, else with
// inputParams), its ".ndeg" chain applied at full resolution, resized by the
// size rule (resampled only when the size changes), and written to
// outputPath in the format of its extension with outputParams, orientation 1.
// Safe to call from several threads at once. Errors are thrown.
// A fresh parameter set with the default RAW settings.
TIOParams DefaultInputParams();

// Whole-photo pixel stores handed from one photo of an export to the next
// (defined with the export's pipeline).
class TExportStores;

struct TExportPhotoSettings {
    std::string adjustmentFolder;
    const TIOParams* inputParams = nullptr;   // DefaultInputParams() when null
    const TIOParams* outputParams = nullptr;  // a fresh set when null
    TExportSizeRule size;
    TModernFormatOptions modernOptions;  // for WebP, AVIF and JPEG XL
    // The written files carry the photo's metadata (EXIF, IPTC, XMP, ICC
    // profile) where their format can hold it; removeLocation drops its GPS tags.
    bool keepMetadata = true;
    bool removeLocation = false;
    // Stores kept between the photos of one job; none: every photo allocates.
    std::shared_ptr<TExportStores> stores;
};

// Decodes a photo as the editor does: a camera-RAW file (by its extension)
// with inputParams, overlaid by rawParamsFile when that file exists; any
// other file by its extension, falling back to its content. Upright. With
// stores, the decode fills a kept pixel store when there is one.
void DecodePhoto(const std::string& source, const TIOParams& inputParams, const std::string& rawParamsFile,
                 TIEBitmap& bitmap, TIOParams& params, TExportStores* stores = nullptr);

// Resizes by the rule (resampling only when the size changes) and writes the
// bitmap in the format of outputPath's extension with outputParams (a fresh
// set when null) and orientation 1, with the metadata of metadata.file (none
// when empty); WebP, AVIF and JPEG XL with the modern options.
void WriteExportImage(TIEBitmap& bitmap, const TExportSizeRule& size, const TIOParams* outputParams,
                      const std::string& outputPath, const TMetadataSource& metadata = {},
                      const TModernFormatOptions& modern = {});

// The decoding and adjusting part alone: the bitmap as the editor shows it
// at full resolution, and the parameters it was decoded with.
void BuildAdjustedPhoto(const TExportPhotoSettings& settings, const std::string& source, TIEBitmap& bitmap,
                        TIOParams& params);

void ExportPhoto(const TExportPhotoSettings& settings, const std::string& source, const std::string& outputPath);

// The same road for a chain given directly (the apply command): decode with
// the default input parameters (and rawParamsFile for a RAW photo), apply the
// chain at full resolution, write with a fresh output set at the same size.
void ApplyChainToFile(const std::string& source, const std::string& rawParamsFile, TIEImageEffectsList& chain,
                      const std::string& outputPath);

// A whole export job with the real pipeline.
TExportSummary RunExportJob(const TExportJob& job, const TExportCallbacks& callbacks = {});

}  // namespace tavelo
