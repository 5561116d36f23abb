// Camera RAW through LibRaw: every RAW setting of the parameter set maps to
// one of its decoder parameters.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>

#include <libraw/libraw.h>

#include "core/base/EIEException.h"
#include "core/base/ParallelFor.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"
#include "core/processing/ImageProcRows.h"

namespace tavelo::codec {

namespace {

[[noreturn]] void RawFail(int rc) { throw EIEException(std::string("Camera RAW: ") + libraw_strerror(rc)); }

void MapSettings(libraw_output_params_t& o, const TIOParams& p, bool legacy) {
    o.output_bps = 8;
    o.gamm[0] = p.RAW_Gamma > 0 ? 1.0 / p.RAW_Gamma : 1.0 / 2.222;
    o.gamm[1] = p.RAW_GammaToeSlope;
    o.bright = float(p.RAW_Bright);
    o.no_auto_bright = p.RAW_AutoBright ? 0 : 1;
    o.highlight = std::min<int>(p.RAW_Highlight, 9);
    o.use_auto_wb = p.RAW_UseAutoWB ? 1 : 0;
    o.use_camera_wb = p.RAW_UseCameraWB ? 1 : 0;
    o.four_color_rgb = p.RAW_FourColorRGB ? 1 : 0;
    o.half_size = p.RAW_HalfSize ? 1 : 0;
    // Linear, VNG, PPG, AHD, DCB are LibRaw's qualities 0 to 4; "quick" is linear.
    o.user_qual = p.RAW_QuickInterpolate ? 0 : std::min<int>(p.RAW_Interpolation, 4);
    o.output_color = std::min<int>(p.RAW_OutputColorSpace, 5);
    const auto& uw = p.RAW_UserWhiteBalance;
    if (uw[0] != 0 || uw[1] != 0 || uw[2] != 0 || uw[3] != 0) {
        for (int i = 0; i < 4; ++i) o.user_mul[i] = float(uw[size_t(i)]);
    } else if (p.RAW_RedScale != 1.0 || p.RAW_BlueScale != 1.0) {
        // Red and blue scaled against green, on top of no other balance.
        o.user_mul[0] = float(p.RAW_RedScale);
        o.user_mul[1] = 1.0f;
        o.user_mul[2] = float(p.RAW_BlueScale);
        o.user_mul[3] = 1.0f;
    }
    if (legacy) {
        // The plainest dcraw-like development.
        o.user_qual = 0;
        o.four_color_rgb = 0;
        o.highlight = 0;
    }
}

// Per-channel levels stretch clipping 0.1 % at both ends. The channels do not
// meet, so the three histograms are counted in one pass and the three tables
// applied in another, rows on all cores.
void AutoAdjust(TIEBitmap& bmp) {
    const int32_t w = bmp.Width();
    uint64_t hist[3][256] = {};
    std::mutex lock;
    ParallelFor(0, bmp.Height(), [&](int64_t y0, int64_t y1) {
        uint64_t local[3][256] = {};
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* s = bmp.Scanline(int32_t(y));
            for (int32_t x = 0; x < w; ++x, s += 3) ++local[0][s[0]], ++local[1][s[1]], ++local[2][s[2]];
        }
        std::lock_guard<std::mutex> g(lock);
        for (int ch = 0; ch < 3; ++ch)
            for (int v = 0; v < 256; ++v) hist[ch][v] += local[ch][v];
    }, 64);
    const uint64_t total = uint64_t(w) * uint64_t(bmp.Height()), clip = total / 1000;
    uint8_t lut[3][256];
    bool change = false;
    for (int ch = 0; ch < 3; ++ch) {
        int lo = 0, hi = 255;
        for (uint64_t s = 0; lo < 255 && (s += hist[ch][lo]) <= clip;) ++lo;
        for (uint64_t s = 0; hi > 0 && (s += hist[ch][hi]) <= clip;) --hi;
        for (int v = 0; v < 256; ++v)
            lut[ch][v] = hi <= lo ? uint8_t(v) : uint8_t(std::clamp((v - lo) * 255 / (hi - lo), 0, 255));
        change = change || hi > lo;
    }
    if (!change) return;
    ApplyChannelTables(RowsOf(bmp), lut[0], lut[1], lut[2], nullptr);
}

void FromMemImage(const libraw_processed_image_t* img, TIEBitmap& bmp) {
    CheckImageSize(img->width, img->height);
    if (img->bits != 8 || (img->colors != 3 && img->colors != 1)) throw EIEException("Camera RAW: unexpected output");
    bmp.Allocate(img->width, img->height);
    const uint8_t* s = img->data;
    for (int32_t y = 0; y < img->height; ++y) {
        TRGB* d = bmp.Row(y);
        for (int32_t x = 0; x < img->width; ++x, s += img->colors)
            d[x] = img->colors == 3 ? CreateRGB(s[0], s[1], s[2]) : TRGB{s[0], s[0], s[0]};
    }
}

// LibRaw with its developed image written straight into a bitmap: the same
// bytes as dcraw_make_mem_image, without its intermediate 8-bit copy and
// with the rows shared out over the cores.
class TLibRaw : public LibRaw {
public:
    TLibRaw() : LibRaw(LIBRAW_OPTIONS_NONE) {
        // Damaged data is counted (see MostlyUnreadable), not printed.
        set_dataerror_handler([](void*, const char*, int) {}, nullptr);
    }

    // LibRaw carries on over raw data it cannot read and only counts the
    // errors (most decoders once per bad pixel). A few bad pixels still make a
    // photo, as they do for LibRaw's own tools; a file whose pixel data was cut
    // away (errors on most pixels) would develop into a plain white image.
    bool MostlyUnreadable() const {
        const int64_t pixels = int64_t(imgdata.sizes.raw_width) * imgdata.sizes.raw_height;
        return int64_t(libraw_internal_data.unpacker_data.data_error) * 2 >= std::max<int64_t>(pixels, 1);
    }

    // The raw data the header points at is not in the file, or most of it is
    // missing (a file stripped of its data): developing it would read past
    // the end for seconds and give a black or white picture. Uncompressed
    // data needs its full size; compressed data at least an eighth of a bit
    // per pixel, far below what any camera's lossless coding reaches.
    bool DataMissing(int64_t fileSize) const {
        const auto& u = libraw_internal_data.unpacker_data;
        const int64_t at = u.data_offset;
        if (at <= 0 || fileSize <= 0) return false;  // no offset known for this format
        if (at >= fileSize) return true;
        const int64_t left = fileSize - at;
        const int64_t pixels = int64_t(imgdata.sizes.raw_width) * imgdata.sizes.raw_height;
        int64_t need = pixels / 64;
        if (u.data_size > 0) need = std::max<int64_t>(need, int64_t(u.data_size) / 2);
        else if (u.tiff_compress == 1 && u.tiff_bps > 0) need = std::max<int64_t>(need, pixels * u.tiff_bps / 8 / 2);
        return left < need;
    }

    void CopyInto(TIEBitmap& bmp) {
        auto& S = imgdata.sizes;
        const int colors = imgdata.idata.colors;
        int w = 0, h = 0, memColors = 0, bps = 0;
        get_mem_image_format(&w, &h, &memColors, &bps);
        CheckImageSize(w, h);
        if (bps != 8 || (colors != 3 && colors != 1) || !imgdata.image) throw EIEException("Camera RAW: unexpected output");
        // The output curve exactly as LibRaw's copy_mem_image builds it,
        // including its automatic brightness from the histogram.
        if (auto* histogram = libraw_internal_data.output_data.histogram) {
            const auto& O = imgdata.params;
            int perc, val, total, t_white = 0x2000, c;
            perc = S.width * S.height * O.auto_bright_thr;
            if (libraw_internal_data.internal_output_params.fuji_width) perc /= 2;
            if (!((O.highlight & ~2) || O.no_auto_bright))
                for (t_white = c = 0; c < colors; c++) {
                    for (val = 0x2000, total = 0; --val > 32;)
                        if ((total += histogram[c][val]) > perc) break;
                    if (t_white < val) t_white = val;
                }
            gamma_curve(O.gamm[0], O.gamm[1], 2, (t_white << 3) / O.bright);
        }
        // LibRaw's flip_index over the unturned image (iwidth x iheight =
        // width x height at this stage).
        const int flip = S.flip, iw = S.width, ih = S.height;
        if ((flip & 4 ? ih : iw) != w || (flip & 4 ? iw : ih) != h) throw EIEException("Camera RAW: unexpected output");
        auto index = [=](int row, int col) {
            if (flip & 4) std::swap(row, col);
            if (flip & 2) row = ih - 1 - row;
            if (flip & 1) col = iw - 1 - col;
            return int64_t(row) * iw + col;
        };
        const int64_t cstep = index(0, 1) - index(0, 0);
        const ushort(*image)[4] = imgdata.image;
        const ushort* curve = imgdata.color.curve;
        bmp.Allocate(w, h);
        ParallelFor(0, h, [&](int64_t y0, int64_t y1) {
            for (int64_t y = y0; y < y1; ++y) {
                const ushort(*s)[4] = image + index(int(y), 0);
                uint8_t* d = bmp.Scanline(int32_t(y));
                if (colors == 3) {
                    for (int x = 0; x < w; ++x, s += cstep, d += 3) {
                        d[0] = uint8_t(curve[(*s)[2]] >> 8);
                        d[1] = uint8_t(curve[(*s)[1]] >> 8);
                        d[2] = uint8_t(curve[(*s)[0]] >> 8);
                    }
                } else {
                    for (int x = 0; x < w; ++x, s += cstep, d += 3) d[0] = d[1] = d[2] = uint8_t(curve[(*s)[0]] >> 8);
                }
            }
        }, 64);
    }
};

// The embedded preview: JPEG data, or an RGB bitmap.
bool TryThumbnail(LibRaw& raw, TIEBitmap& bmp, TIOParams& p, int minW, int minH, int needW = 0, int needH = 0) {
    if (raw.unpack_thumb() != LIBRAW_SUCCESS) return false;
    const auto& t = raw.imgdata.thumbnail;
    if (t.tlength == 0 || t.tformat == LIBRAW_THUMBNAIL_UNKNOWN) return false;
    if (t.twidth > 0 && (t.twidth < minW || t.theight < minH) && minW > 0) return false;
    int rc = 0;
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> img(
        raw.dcraw_make_mem_thumb(&rc), LibRaw::dcraw_clear_mem);
    if (!img) return false;
    if (img->type == LIBRAW_IMAGE_JPEG) {
        TIOParams jp = p;
        ReadJpegMemory(std::string(reinterpret_cast<const char*>(img->data), img->data_size), bmp, jp, 1, needW,
                       needH);
        if (bmp.Width() < minW || bmp.Height() < minH) return false;
        return true;
    }
    FromMemImage(img.get(), bmp);
    return bmp.Width() >= minW && bmp.Height() >= minH;
}

}  // namespace

bool RawHeaderSize(const std::string& file, int64_t& width, int64_t& height) {
    auto raw = std::make_unique<TLibRaw>();
    if (raw->open_file(file.c_str()) != LIBRAW_SUCCESS) return false;
    width = raw->imgdata.sizes.width;
    height = raw->imgdata.sizes.height;
    if (raw->imgdata.sizes.flip & 4) std::swap(width, height);
    return width > 0 && height > 0;
}

void ReadRaw(const std::string& file, TIEBitmap& bmp, TIOParams& p, bool legacy, int previewW, int previewH) {
    auto raw = std::make_unique<TLibRaw>();
    MapSettings(raw->imgdata.params, p, legacy);
    int rc = raw->open_file(file.c_str());
    if (rc != LIBRAW_SUCCESS) RawFail(rc);
    const auto& id = raw->imgdata.idata;
    p.RAW_Camera = std::string(id.make) + " " + id.model;
    p.OriginalWidth = raw->imgdata.sizes.width;
    p.OriginalHeight = raw->imgdata.sizes.height;
    CheckImageSize(raw->imgdata.sizes.width, raw->imgdata.sizes.height, 8);
    if (p.GetThumbnail || p.RAW_GetExifThumbnail) {
        if (!TryThumbnail(*raw, bmp, p, 0, 0, previewW, previewH)) throw EIEException("Camera RAW: the file holds no thumbnail");
        return;
    }
    if (p.RAW_GetEmbeddedJpeg &&
        TryThumbnail(*raw, bmp, p, p.RAW_EmbeddedJpegMinWidth, p.RAW_EmbeddedJpegMinHeight))
        return;
    try {
        std::error_code ec;
        const auto fileSize = std::filesystem::file_size(file, ec);
        if (!ec && raw->DataMissing(int64_t(fileSize)))
            throw EIEException(std::string("Camera RAW: ") + kDamagedMessage);
        rc = raw->unpack();
        if (rc != LIBRAW_SUCCESS) RawFail(rc);
        if (raw->MostlyUnreadable()) throw EIEException(std::string("Camera RAW: ") + kDamagedMessage);
        rc = raw->dcraw_process();
        if (rc != LIBRAW_SUCCESS) RawFail(rc);
        raw->CopyInto(bmp);
    } catch (const EIEException&) {
        if (p.RAW_FallbackToEmbeddedJpeg && TryThumbnail(*raw, bmp, p, 0, 0)) return;
        throw;
    }
    if (p.RAW_AutoAdjustColors) AutoAdjust(bmp);
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 3;
}

}  // namespace tavelo::codec
