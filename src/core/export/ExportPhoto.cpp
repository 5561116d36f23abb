#include "core/export/ExportPhoto.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/base/Bitmap.h"
#include "core/effects/EffectsList.h"
#include "core/io/FileMD5.h"
#include "core/io/IOParams.h"
#include "core/io/ImageIO.h"
#include "core/processing/GeometryCommon.h"
#include "core/processing/ImageProc.h"
#include "core/processing/Resample.h"
#include "core/store/AdjustmentStore.h"

namespace tavelo {

namespace fs = std::filesystem;

namespace {

// The written image is upright already: its orientation tag says so.
void SetOrientationTopLeft(TIOParams& params) {
    params.TIFF_Orientation = 1;
    constexpr uint16_t kOrientation = 274, kShort = 3;
    const TIETiffTag upright{kOrientation, kShort, 1, std::string("\x01\x00", 2)};
    auto& main = params.EXIF_Data.Main;
    for (auto& tag : main) {
        if (tag.Tag == kOrientation) {
            tag = upright;
            return;
        }
    }
    if (params.EXIF_HasEXIFData()) {
        auto at = main.begin();
        while (at != main.end() && at->Tag < kOrientation) ++at;
        main.insert(at, upright);
    }
}

}  // namespace

// Whole-photo pixel stores handed from one photo of an export to the next:
// a fresh store costs a page fault per page on first touch (tens of
// milliseconds for a 24 MP photo), a kept one nothing. Thread-safe.
class TExportStores {
public:
    // Keeps b's pixel store (at most a few); b is left empty.
    void Give(TIEBitmap& b);
    // Hands a kept store to the geometry operations' reuse.
    void Lend();
    // Moves a kept store into b (left as it is when none is kept).
    void LendTo(TIEBitmap& b);
    // Keeps the store the geometry operations were left with.
    void KeepSpare();

private:
    std::mutex fLock;
    std::vector<std::unique_ptr<TIEBitmap>> fStores;
};

void TExportStores::Give(TIEBitmap& b) {
    // Two a photo in progress (its decode and the operations' spare), for two at once.
    constexpr size_t kKeep = 4;
    auto kept = std::make_unique<TIEBitmap>();
    kept->SwapPixels(b);
    kept->RemoveAlpha();
    std::lock_guard<std::mutex> g(fLock);
    if (fStores.size() < kKeep && kept->Capacity() > 0) fStores.push_back(std::move(kept));
}

void TExportStores::Lend() {
    std::unique_ptr<TIEBitmap> kept;
    {
        std::lock_guard<std::mutex> g(fLock);
        if (fStores.empty()) return;
        kept = std::move(fStores.back());
        fStores.pop_back();
    }
    detail::RecycleBitmap(*kept);
}

void TExportStores::LendTo(TIEBitmap& b) {
    std::lock_guard<std::mutex> g(fLock);
    if (fStores.empty()) return;
    b.FreeImage();
    b.SwapPixels(*fStores.back());
    fStores.pop_back();
}

void TExportStores::KeepSpare() {
    TIEBitmap spare;
    TakeSpareBitmap(spare);
    Give(spare);
}

TIOParams DefaultInputParams() {
    TIOParams p;
    // The RAW panel's defaults, without touching the process-wide engine choice.
    const TIEImagingEngine engine = CameraRawEngine();
    SetRAWDefaults(p);
    SetCameraRawEngine(engine);
    return p;
}

void DecodePhoto(const std::string& source, const TIOParams& inputParams, const std::string& rawParamsFile,
                 TIEBitmap& bitmap, TIOParams& params, TExportStores* stores) {
    TIEImageIO io;
    if (stores) stores->LendTo(io.DecodeStore);
    io.Params = inputParams;
    io.Params.EnableAdjustOrientation = true;
    if (IsRawFileName(source)) {
        std::error_code ec;
        if (!rawParamsFile.empty() && fs::is_regular_file(rawParamsFile, ec)) io.Params.LoadFromFile(rawParamsFile, true);
        io.Params.EnableAdjustOrientation = true;
        io.LoadFromFileRAW(source, bitmap);
    } else {
        io.LoadFromFile(source, bitmap);
    }
    params = std::move(io.Params);
}

void BuildAdjustedPhoto(const TExportPhotoSettings& settings, const std::string& source, TIEBitmap& bitmap,
                        TIOParams& params) {
    const std::string key = FileMD5Hex(source);
    if (key.empty()) throw std::runtime_error("Cannot open \"" + source + "\": No such file or directory");
    const TAdjustmentStore store(settings.adjustmentFolder);
    DecodePhoto(source, settings.inputParams ? *settings.inputParams : DefaultInputParams(),
                store.RawParamsPath(key), bitmap, params, settings.stores.get());
    const std::string chainPath = store.ChainPath(key);
    std::error_code ec;
    if (fs::is_regular_file(chainPath, ec)) {
        // A chain without an owner keeps no copy of the unadjusted photo.
        TIEImageEffectsList chain;
        chain.LoadFromFile(chainPath);
        // What the decode's turn left for reuse is kept; a kept store goes in instead.
        if (settings.stores) {
            settings.stores->KeepSpare();
            settings.stores->Lend();
        }
        ApplyChainFullResolution(bitmap, chain);
        if (settings.stores) settings.stores->KeepSpare();
    }
}

void WriteExportImage(TIEBitmap& bitmap, const TExportSizeRule& sizeRule, const TIOParams* outputParams,
                      const std::string& outputPath, const TMetadataSource& metadata,
                      const TModernFormatOptions& modern) {
    const TExportSize size = ExportTargetSize(sizeRule, bitmap.Width(), bitmap.Height());
    if (size.width != bitmap.Width() || size.height != bitmap.Height())
        Resample(bitmap, size.width, size.height, rfWICCubicHQ, false);
    TIEImageIO writer;
    writer.Params = outputParams ? *outputParams : TIOParams();
    SetOrientationTopLeft(writer.Params);
    writer.Params.EnableAdjustOrientation = true;
    writer.KeepMetadataFrom = metadata;
    writer.ModernOptions = modern;
    writer.SaveToFile(outputPath, bitmap);
}

void ExportPhoto(const TExportPhotoSettings& settings, const std::string& source, const std::string& outputPath) {
    TIEBitmap bitmap;
    TIOParams params;
    BuildAdjustedPhoto(settings, source, bitmap, params);
    TMetadataSource metadata;
    if (settings.keepMetadata) metadata = {source, settings.removeLocation};
    WriteExportImage(bitmap, settings.size, settings.outputParams, outputPath, metadata, settings.modernOptions);
    if (settings.stores) settings.stores->Give(bitmap);
}

void ApplyChainToFile(const std::string& source, const std::string& rawParamsFile, TIEImageEffectsList& chain,
                      const std::string& outputPath) {
    TIEBitmap bitmap;
    TIOParams params;
    DecodePhoto(source, DefaultInputParams(), rawParamsFile, bitmap, params);
    ApplyChainFullResolution(bitmap, chain);
    WriteExportImage(bitmap, TExportSizeRule(), nullptr, outputPath, TMetadataSource{source, false});
}

TExportSummary RunExportJob(const TExportJob& job, const TExportCallbacks& callbacks) {
    // Prepared here, once: the workers only read it.
    auto defaults = std::make_shared<const TIOParams>(DefaultInputParams());
    TExportPhotoSettings settings;
    settings.adjustmentFolder = job.adjustmentFolder;
    settings.inputParams = job.inputParams ? job.inputParams.get() : defaults.get();
    settings.outputParams = job.outputParams.get();
    settings.size = job.size;
    settings.modernOptions = job.modernOptions;
    settings.keepMetadata = job.keepMetadata;
    settings.removeLocation = job.removeLocation;
    settings.stores = std::make_shared<TExportStores>();
    TExportRunner runner(job, [settings, defaults](const std::string& source, const std::string& out) {
        ExportPhoto(settings, source, out);
    });
    return runner.Run(callbacks);
}

}  // namespace tavelo
