#pragma once
// What an export with given output parameters would make of a photo, for the
// preview of the output-parameter pages: parts of the photo encoded and
// decoded back, and the size of the whole file, measured or estimated.
// Nothing here touches the window; it runs on the preview's worker threads.
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Bitmap.h"
#include "core/io/IOParams.h"

namespace tavelo {

struct TPixelRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// True when the format with these settings gives back exactly the pixels it
// was given, so a picture of it needs no encoding.
bool IsLosslessOutput(const std::string& extension, const TIOParams& params);

// How many times the box's size the whole photo is encoded at before it is
// reduced to the box: block codecs at 4, so their blocks look on screen about
// as small as in the real file; slow codecs at 2 (JPEG 2000) or at the box's
// own size (GIF, whose palette and dithering are what the picture shows).
int WholeEncodeScale(const std::string& extension, const TIOParams& params);

// The settings with every field that changes only how the file is laid out
// (progressive or interlaced order, entropy tables, byte order) set to one
// value: two sets with the same picture settings decode to the same pixels,
// so the preview shows the same pictures for both.
TIOParams PictureSettings(const std::string& extension, const TIOParams& params);

// The part r of src (which must lie inside it), alpha included.
void CopyRect(const TIEBitmap& src, const TPixelRect& r, TIEBitmap& dst);

// A w x h part around the photo's centre (smaller when the photo is), its
// corner on the 16-pixel grid of the block codecs.
TPixelRect CentreCrop(int32_t photoW, int32_t photoH, int32_t w, int32_t h);

// Encodes with the writers of the export, through files in a folder of its own
// (one encoder per thread).
class TOutputEncoder {
public:
    explicit TOutputEncoder(std::string extension);
    const std::string& Extension() const { return fExt; }

    // Encodes bmp; returns the size of the file. With decoded, also reads the
    // file back (for a PDF: the picture it embeds). Throws EIEException.
    int64_t Encode(const TIEBitmap& bmp, const TIOParams& params, TIEBitmap* decoded = nullptr);

    // The crop of the photo as the whole file would show it: encoded with a
    // margin around it, so that blocks and smoothing see the same neighbours,
    // then decoded and cut out. Lossless settings copy the pixels.
    void EncodeCrop(const TIEBitmap& photo, const TPixelRect& crop, const TIOParams& params, TIEBitmap& decoded);

    // Two pictures encoded as one image, one above the other, and decoded
    // back apart: a palette format then picks one palette for both, from
    // colours of the whole photo and not of the crop alone.
    void EncodeStacked(const TIEBitmap& top, const TIEBitmap& bottom, const TIOParams& params, TIEBitmap& topBack,
                       TIEBitmap& bottomBack);

private:
    std::string fExt;
    QTemporaryDir fDir;
};

// The size of the file a photo makes.
struct TSizeFigure {
    int64_t bytes = 0;
    bool exact = false;          // the whole photo was encoded
    double samplePercent = 0;    // otherwise: the share of the photo's pixels the figure comes from
    double nextMs = 0;           // the predicted time of the finer figure that follows (0: none follows)
};

// Works out file sizes of one photo. The whole photo is encoded when that is
// predicted to be quick; otherwise the size is scaled up from a sample: 64
// tiles spread evenly over the photo, each in a column and a row of its own,
// set side by side, each step with tiles of twice the side while a step stays
// quick. Slow encoders (GIF's palette search) begin a step lower, with tiles of
// 16 pixels, so their first figure comes as soon as a fast encoder's.
class TSizeEstimator {
public:
    // Time a whole-photo encode may take (predicted from the samples), and a
    // further sample step, in milliseconds.
    static constexpr double kWholeBudgetMs = 220;
    static constexpr double kStepBudgetMs = 400;
    static constexpr int kTiles = 64;
    static constexpr int kTileSide = 32;  // at step 0

    explicit TSizeEstimator(const TIEBitmap& photo) : fPhoto(photo) {}

    // Reports every better figure, the last one the best; report returns false
    // to stop early. Throws EIEException when the format cannot be written.
    void Run(TOutputEncoder& encoder, const TIOParams& params, const std::function<bool(const TSizeFigure&)>& report);

    // The sample of step k >= -1 (tiles of 32 * 2^k pixels, 64K pixels at step 0), made once.
    const TIEBitmap& Sample(int step);
    static int32_t TileSide(int step) { return step >= 0 ? kTileSide << step : kTileSide >> -step; }
    static int64_t StepPixels(int step) { return int64_t(kTiles) * TileSide(step) * TileSide(step); }
    // The step the figures of a format begin with.
    static int FirstStep(const std::string& extension) { return extension == ".gif" ? -1 : 0; }

private:
    const TIEBitmap& fPhoto;
    std::vector<std::unique_ptr<TIEBitmap>> fSamples;  // by step + 1
};

// Scaled-up size: the file's fixed part (headers, tables) once, the rest in
// proportion to the pixels.
int64_t ScaleSampleSize(int64_t sampleBytes, int64_t fixedBytes, int64_t samplePixels, int64_t photoPixels);

}  // namespace tavelo
