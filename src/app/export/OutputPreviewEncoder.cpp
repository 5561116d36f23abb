/*
 * Builds the preview of the output-parameter pages by encoding pixels with the export writers and
 * decoding them again, and estimates the size of the whole file. TOutputEncoder::Encode writes
 * each bitmap to a new file in the encoder's temporary folder, measures it, can read it back, and
 * then deletes it; EncodeCrop and EncodeStacked both go through Encode. TSizeEstimator::Run first
 * encodes a 16x16 centre crop to learn the bytes a file holds whatever its pixels. It then encodes
 * larger tile samples from Sample, scales each size with ScaleSampleSize and reports it. This goes
 * on until a whole-photo encode is predicted to fit its budget, a further step would not, or
 * report asks to stop. Samples are cached per step in fSamples at index step + 1.
 */
#include "app/export/OutputPreviewEncoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "app/export/OutputParamsTable.h"
#include "core/base/EIEException.h"
#include "core/io/ImageIO.h"

namespace tavelo {

namespace {

// Elapsed steady-clock time in milliseconds, kept as a double so encodes shorter than a
// millisecond still give a nonzero time.
double MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

bool IsLosslessOutput(const std::string& ext, const TIOParams& p) {
    if (ext == ".png" || ext == ".bmp" || ext == ".pcx" || ext == ".tga") return true;
    if (ext == ".tif")
        return p.TIFF_Compression == ioTIFF_UNCOMPRESSED || p.TIFF_Compression == ioTIFF_LZW ||
               p.TIFF_Compression == ioTIFF_ZIP || p.TIFF_Compression == ioTIFF_DEFLATE ||
               p.TIFF_Compression == ioTIFF_PACKBITS;
    if (ext == ".pdf") return p.PDF_Compression != ioPDF_JPEG;
    // JPEG 2000 counts as lossless only in its lossless mode, and not when written as grey levels,
    // because grey levels drop the photo's colour.
    if (ext == ".j2k") return J2000Mode(p) == j2kLossless && p.J2000_ColorSpace != ioJ2000_GRAYLEV;
    return false;  // JPEG, and GIF's palette
}

int WholeEncodeScale(const std::string& ext, const TIOParams&) {
    if (ext == ".gif") return 1;
    if (ext == ".j2k") return 2;
    return 4;
}

// Starts from a full copy, so every field that affects the picture is kept. Only the layout fields
// of the format named by ext are overwritten, and any other extension gets p back unchanged.
TIOParams PictureSettings(const std::string& ext, const TIOParams& p) {
    TIOParams q = p;
    if (ext == ".jpg" || ext == ".pdf") {
        // The same coefficients in one scan or several, with any Huffman tables.
        q.JPEG_Progressive = false;
        q.JPEG_OptimalHuffman = false;
    } else if (ext == ".tif") {
        // The byte order takes the value of a default-constructed TIOParams.
        q.TIFF_ByteOrder = TIOParams().TIFF_ByteOrder;
    } else if (ext == ".gif") {
        q.GIF_Interlaced = false;  // the rows in another order
    } else if (ext == ".png") {
        // Lossless in every setting.
        const TIOParams d;
        q.PNG_Compression = d.PNG_Compression;
        q.PNG_Filter = d.PNG_Filter;
        q.PNG_Interlaced = d.PNG_Interlaced;
    }
    return q;
}

// dst is reallocated to r.w x r.h. Colour rows hold 3 bytes per pixel and alpha rows 1, so r.x is
// scaled by 3 only for colour. Nothing checks bounds. When src has no alpha, RemoveAlpha keeps a
// reused dst from carrying an old alpha plane.
void CopyRect(const TIEBitmap& src, const TPixelRect& r, TIEBitmap& dst) {
    dst.Allocate(r.w, r.h);
    for (int32_t y = 0; y < r.h; ++y)
        std::memcpy(dst.Scanline(y), src.Scanline(r.y + y) + size_t(r.x) * 3, size_t(r.w) * 3);
    if (src.HasAlpha()) {
        dst.EnsureAlpha();
        for (int32_t y = 0; y < r.h; ++y) std::memcpy(dst.AlphaRow(y), src.AlphaRow(r.y + y) + r.x, size_t(r.w));
    } else {
        dst.RemoveAlpha();
    }
}

TPixelRect CentreCrop(int32_t photoW, int32_t photoH, int32_t w, int32_t h) {
    TPixelRect r;
    r.w = std::clamp(w, 0, photoW);
    r.h = std::clamp(h, 0, photoH);
    // & ~15 rounds the centred offset down to a multiple of 16. Example: photo 1000 wide, w 16:
    // (1000 - 16) / 2 = 492, rounded down to 480. The clamps above keep w and h inside the photo,
    // so the offset is never negative.
    r.x = ((photoW - r.w) / 2) & ~15;
    r.y = ((photoH - r.h) / 2) & ~15;
    return r;
}

TOutputEncoder::TOutputEncoder(std::string extension) : fExt(std::move(extension)) {
    // fDir is a member built before this body runs; if it is invalid, there is no folder to write
    // the files to.
    if (!fDir.isValid()) throw EIEException("Cannot create a temporary folder for the preview");
}

int64_t TOutputEncoder::Encode(const TIEBitmap& bmp, const TIOParams& params, TIEBitmap* decoded) {
    // A new name for every file: a reader that caches by name never sees an older one.
    static std::atomic<uint64_t> counter{0};
    const std::string base = fDir.path().toStdString() + "/p" + std::to_string(++counter);
    const std::string file = base + fExt;
    TIEImageIO io;
    io.Params = params;
    io.SaveToFile(file, bmp);
    std::error_code ec;
    // The error_code overload is used so that a failure is reported as an EIEException. The size
    // is read before the file is decoded or removed.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) throw EIEException("Cannot read the size of \"" + file + "\"");
    if (decoded) {
        // For a PDF, the decoded picture is what the page embeds. With JPEG compression, the
        // bitmap is saved again as a .jpg with the same io.Params, read back and deleted.
        // Otherwise the page holds the pixels unchanged, so bmp is copied.
        if (fExt == ".pdf") {
            // The page holds the photo as it is, or the JPEG made with the set's JPEG settings.
            if (params.PDF_Compression == ioPDF_JPEG) {
                const std::string jpeg = base + ".jpg";
                io.SaveToFile(jpeg, bmp);
                TIEImageIO reader;
                reader.LoadFromFile(jpeg, *decoded);
                std::filesystem::remove(jpeg, ec);
            } else {
                decoded->Assign(bmp);
            }
        } else {
            TIEImageIO reader;
            reader.LoadFromFile(file, *decoded);
        }
    }
    // The file is removed whether or not it was decoded, and a failed removal is ignored through
    // ec.
    std::filesystem::remove(file, ec);
    return int64_t(size);
}

void TOutputEncoder::EncodeCrop(const TIEBitmap& photo, const TPixelRect& crop, const TIOParams& params,
                                TIEBitmap& decoded) {
    // Lossless settings would decode to the same pixels, so the crop is copied without encoding.
    if (IsLosslessOutput(fExt, params)) {
        CopyRect(photo, crop, decoded);
        return;
    }
    // The encoded area is the crop plus 32 pixels on each side, cut at the photo's edges. Example:
    // crop x=10, w=100 in a photo 1000 wide: area.x = 0, area.w = 142, and the crop sits at offset
    // 10 inside it.
    constexpr int32_t kMargin = 32;
    TPixelRect area;
    area.x = std::max(0, crop.x - kMargin);
    area.y = std::max(0, crop.y - kMargin);
    area.w = std::min(photo.Width(), crop.x + crop.w + kMargin) - area.x;
    area.h = std::min(photo.Height(), crop.y + crop.h + kMargin) - area.y;
    TIEBitmap part, back;
    CopyRect(photo, area, part);
    Encode(part, params, &back);
    // The final cut uses offsets into back, so a decode of another size would put it in the wrong
    // place.
    if (back.Width() != area.w || back.Height() != area.h)
        throw EIEException("The preview was decoded at another size");
    CopyRect(back, {crop.x - area.x, crop.y - area.y, crop.w, crop.h}, decoded);
}

void TOutputEncoder::EncodeStacked(const TIEBitmap& top, const TIEBitmap& bottom, const TIOParams& params,
                                   TIEBitmap& topBack, TIEBitmap& bottomBack) {
    TIEBitmap both, back;
    // Example: top 200x50 and bottom 300x80 make a 300x130 image, with bottom starting at row 50.
    // The fill gives the narrower picture's unused right side the default TRGB instead of leftover
    // memory.
    both.Allocate(std::max(top.Width(), bottom.Width()), top.Height() + bottom.Height());
    both.Fill(TRGB{});
    for (int32_t y = 0; y < top.Height(); ++y) std::memcpy(both.Scanline(y), top.Scanline(y), top.RowBytes());
    for (int32_t y = 0; y < bottom.Height(); ++y)
        std::memcpy(both.Scanline(top.Height() + y), bottom.Scanline(y), bottom.RowBytes());
    Encode(both, params, &back);
    if (back.Width() != both.Width() || back.Height() != both.Height())
        throw EIEException("The preview was decoded at another size");
    // Each picture is cut back out at the same rows and width it was placed at.
    CopyRect(back, {0, 0, top.Width(), top.Height()}, topBack);
    CopyRect(back, {0, top.Height(), bottom.Width(), bottom.Height()}, bottomBack);
}

// fixedBytes is clamped to [0, sampleBytes], so the scaled part is never negative. Example: sample
// 10000 bytes, fixed 1000, photo 16 times the sample's pixels: 1000 + 9000 * 16 = 145000. If
// samplePixels is zero or negative, the sample's size is returned unscaled.
int64_t ScaleSampleSize(int64_t sampleBytes, int64_t fixedBytes, int64_t samplePixels, int64_t photoPixels) {
    fixedBytes = std::clamp<int64_t>(fixedBytes, 0, sampleBytes);
    if (samplePixels <= 0) return sampleBytes;
    return fixedBytes + int64_t(std::llround(double(sampleBytes - fixedBytes) * double(photoPixels) / double(samplePixels)));
}

const TIEBitmap& TSizeEstimator::Sample(int step) {
    // Step -1 uses slot 0. The vector grows on demand. A resize moves only the unique_ptrs, so
    // bitmaps returned earlier stay where they are.
    const size_t slot = size_t(step + 1);
    if (fSamples.size() <= slot) fSamples.resize(slot + 1);
    if (fSamples[slot]) return *fSamples[slot];
    const int32_t W = fPhoto.Width(), H = fPhoto.Height();
    // Always kTiles tiles, larger at each step: the codecs' context (rows,
    // blocks, wavelets, dictionaries) broken less often by a tile's edge.
    const int32_t tile = std::min({TileSide(step), W, H});
    const int n = kTiles;
    // Tile k sits in the k-th of n columns and, through the bit-reversed k, in
    // a row of its own: every band of the photo, across or down, gets its share.
    int bits = 0;
    while ((1 << bits) < n) ++bits;
    const int across = 1 << ((bits + 1) / 2);
    auto sample = std::make_unique<TIEBitmap>();
    sample->Allocate(across * tile, (n / across) * tile);
    for (int k = 0; k < n; ++k) {
        int reversed = 0;
        // Reverses the low bits of k. Example: k = 1 (000001) becomes 100000 = 32, so tile 1 is in
        // column band 1 but row band 32.
        for (int b = 0; b < bits; ++b) reversed |= ((k >> b) & 1) << (bits - 1 - b);
        // The tile is centred on band k and clamped inside the photo. Example: W = 6400, n = 64,
        // tile 32, k = 0: 0.5 * 100 - 16 = 34.
        const int32_t sx = std::clamp(int32_t((k + 0.5) * W / n) - tile / 2, 0, W - tile);
        const int32_t sy = std::clamp(int32_t((reversed + 0.5) * H / n) - tile / 2, 0, H - tile);
        const int32_t dx = (k % across) * tile, dy = (k / across) * tile;
        // Only colour rows are copied, so the sample has no alpha.
        for (int32_t y = 0; y < tile; ++y)
            std::memcpy(sample->Scanline(dy + y) + size_t(dx) * 3, fPhoto.Scanline(sy + y) + size_t(sx) * 3,
                        size_t(tile) * 3);
    }
    fSamples[slot] = std::move(sample);
    return *fSamples[slot];
}

void TSizeEstimator::Run(TOutputEncoder& encoder, const TIOParams& params,
                         const std::function<bool(const TSizeFigure&)>& report) {
    // Computed in 64 bits so large photos do not overflow a 32-bit product.
    const int64_t photoPixels = int64_t(fPhoto.Width()) * fPhoto.Height();
    // The exact figure says 100 percent and leaves nextMs at 0, because nothing follows it.
    auto whole = [&] { report({encoder.Encode(fPhoto, params), true, 100}); };
    // What a file holds whatever its pixels: the size of a tiny one.
    int64_t fixed = 0;
    {
        TIEBitmap tiny;
        CopyRect(fPhoto, CentreCrop(fPhoto.Width(), fPhoto.Height(), 16, 16), tiny);
        fixed = encoder.Encode(tiny, params);
    }
    for (int step = FirstStep(encoder.Extension());; ++step) {
        // Once a step's sample would hold at least half the photo's pixels, the photo itself is
        // encoded. Example: at step 0 (65536 pixels), any photo up to 131072 pixels is encoded
        // whole.
        if (StepPixels(step) * 2 >= photoPixels) return whole();
        const TIEBitmap& sample = Sample(step);
        const int64_t samplePixels = int64_t(sample.Width()) * sample.Height();
        const auto t0 = std::chrono::steady_clock::now();
        const int64_t bytes = encoder.Encode(sample, params);
        const double ms = MsSince(t0);
        // The whole photo's encode time is predicted in proportion to pixels from this sample's
        // time.
        const double wholeMs = ms * double(photoPixels) / double(samplePixels);
        // Each further step has tiles of twice the side, so four times the pixels, and is
        // predicted to take four times as long. nextMs is the predicted whole-photo time when that
        // comes next, the next step's time when another step follows, and 0 when the figures end
        // here.
        const bool goWhole = wholeMs <= kWholeBudgetMs, goOn = ms * 4 <= kStepBudgetMs;
        const TSizeFigure figure{ScaleSampleSize(bytes, fixed, samplePixels, photoPixels), false,
                                 100.0 * double(samplePixels) / double(photoPixels),
                                 goWhole ? wholeMs : goOn ? ms * 4 : 0};
        // A false answer from report ends the run without an exact figure.
        if (!report(figure)) return;
        if (goWhole) return whole();
        if (!goOn) return;
    }
}

}  // namespace tavelo
