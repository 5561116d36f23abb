#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/export/ExportNames.h"
#include "core/export/ExportSize.h"
#include "core/io/ModernFormats.h"

namespace tavelo {

class TIOParams;

// What one export run does: which photos, where their adjustments and the
// output go, in which format and size, and how existing files are treated.
struct TExportJob {
    std::vector<std::string> sources;  // in list order
    std::string adjustmentFolder;
    std::string outputFolder;
    std::string extension;             // with the dot, lower case: ".jpg"
    TExportSizeRule size;
    // The input parameters a photo starts from (the current RAW engine and
    // settings) and the output parameter set every file is written with.
    std::shared_ptr<const TIOParams> inputParams;
    std::shared_ptr<const TIOParams> outputParams;
    // Quality, lossless and effort of WebP, AVIF and JPEG XL (not in the set).
    TModernFormatOptions modernOptions;
    TExportConflictRule conflict = ecrAsk;
    int workers = 0;                   // photos built at once; 0 = one per core
    // A photo that fails is reported (with its reason) and the others go on;
    // true ends the job at the first failure instead.
    bool stopOnError = false;
    bool keepMetadata = true;          // the photo's EXIF, IPTC, XMP and ICC profile travel
    bool removeLocation = false;       // ... without its GPS tags
};

enum TExportOutcome : uint8_t { eoWritten, eoSkipped, eoFailed };

struct TExportPhotoResult {
    int index = 0;
    std::string source;
    std::string output;  // the decided output name (empty without a source name)
    TExportOutcome outcome = eoSkipped;
    std::string error;   // the failure's message
};

struct TExportSummary {
    int total = 0;
    int done = 0;  // photos handled: written, skipped or failed
    int written = 0;
    int skipped = 0;
    int failed = 0;
    bool cancelled = false;
    std::vector<TExportPhotoResult> photos;  // the handled ones, in list order
};

// Everything the runner reports goes through these, always on the thread that
// called Run.
struct TExportCallbacks {
    std::function<void(int done, int total)> progress;
    // The overwrite question for the bare file name; without it the answer is No.
    std::function<TOverwriteAnswer(const std::string& fileName)> question;
    std::function<void(const TExportPhotoResult&)> photoDone;
    // Polled between photos and while waiting; true stops before the next write.
    std::function<bool()> cancelled;
    // Called about every 50 ms while the runner waits (the window processes events here).
    std::function<void()> idle;
};

// Builds one photo into a file whose format follows outputPath's extension.
// Called on worker threads, several photos at once.
using TExportBuildFn = std::function<void(const std::string& source, const std::string& outputPath)>;

// Runs an export: photos are built on worker threads (at most one per worker
// at a time, and never far ahead of the photo being finished), while names,
// conflicts and writes are decided strictly in list order on the calling
// thread, so the files written are those of a one-at-a-time run. Each output
// is built under a temporary name in the output folder and renamed when
// complete; a cancelled or failed export leaves no partial file behind.
class TExportRunner {
public:
    TExportRunner(TExportJob job, TExportBuildFn build);
    TExportSummary Run(const TExportCallbacks& callbacks = {});
    // Thread-safe: stops before the next photo is written.
    void RequestCancel() { fCancel = true; }

private:
    TExportJob fJob;
    TExportBuildFn fBuild;
    std::atomic<bool> fCancel{false};
};

}  // namespace tavelo
