// Camera RAW through LibRaw: every RAW setting of the parameter set maps to
// one of its decoder parameters.
#include <algorithm>
#include <memory>

#include <libraw/libraw.h>

#include "core/base/EIEException.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"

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

// Per-channel levels stretch clipping 0.1 % at both ends.
void AutoAdjust(TIEBitmap& bmp) {
    for (int ch = 0; ch < 3; ++ch) {
        uint64_t hist[256] = {};
        for (int32_t y = 0; y < bmp.Height(); ++y)
            for (int32_t x = 0; x < bmp.Width(); ++x) ++hist[bmp.Scanline(y)[3 * x + ch]];
        const uint64_t total = uint64_t(bmp.Width()) * uint64_t(bmp.Height()), clip = total / 1000;
        int lo = 0, hi = 255;
        for (uint64_t s = 0; lo < 255 && (s += hist[lo]) <= clip;) ++lo;
        for (uint64_t s = 0; hi > 0 && (s += hist[hi]) <= clip;) --hi;
        if (hi <= lo) continue;
        uint8_t lut[256];
        for (int v = 0; v < 256; ++v)
            lut[v] = uint8_t(std::clamp((v - lo) * 255 / (hi - lo), 0, 255));
        for (int32_t y = 0; y < bmp.Height(); ++y)
            for (int32_t x = 0; x < bmp.Width(); ++x) bmp.Scanline(y)[3 * x + ch] = lut[bmp.Scanline(y)[3 * x + ch]];
    }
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

// The embedded preview: JPEG data, or an RGB bitmap.
bool TryThumbnail(LibRaw& raw, TIEBitmap& bmp, TIOParams& p, int minW, int minH) {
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
        ReadJpegMemory(std::string(reinterpret_cast<const char*>(img->data), img->data_size), bmp, jp, 1);
        if (bmp.Width() < minW || bmp.Height() < minH) return false;
        return true;
    }
    FromMemImage(img.get(), bmp);
    return bmp.Width() >= minW && bmp.Height() >= minH;
}

}  // namespace

void ReadRaw(const std::string& file, TIEBitmap& bmp, TIOParams& p, bool legacy) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    MapSettings(raw->imgdata.params, p, legacy);
    int rc = raw->open_file(file.c_str());
    if (rc != LIBRAW_SUCCESS) RawFail(rc);
    const auto& id = raw->imgdata.idata;
    p.RAW_Camera = std::string(id.make) + " " + id.model;
    p.OriginalWidth = raw->imgdata.sizes.width;
    p.OriginalHeight = raw->imgdata.sizes.height;
    CheckImageSize(raw->imgdata.sizes.width, raw->imgdata.sizes.height, 8);
    if (p.GetThumbnail || p.RAW_GetExifThumbnail) {
        if (!TryThumbnail(*raw, bmp, p, 0, 0)) throw EIEException("Camera RAW: the file holds no thumbnail");
        return;
    }
    if (p.RAW_GetEmbeddedJpeg &&
        TryThumbnail(*raw, bmp, p, p.RAW_EmbeddedJpegMinWidth, p.RAW_EmbeddedJpegMinHeight))
        return;
    try {
        rc = raw->unpack();
        if (rc != LIBRAW_SUCCESS) RawFail(rc);
        rc = raw->dcraw_process();
        if (rc != LIBRAW_SUCCESS) RawFail(rc);
        std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> img(
            raw->dcraw_make_mem_image(&rc), LibRaw::dcraw_clear_mem);
        if (!img) RawFail(rc);
        FromMemImage(img.get(), bmp);
    } catch (const EIEException&) {
        if (p.RAW_FallbackToEmbeddedJpeg && TryThumbnail(*raw, bmp, p, 0, 0)) return;
        throw;
    }
    if (p.RAW_AutoAdjustColors) AutoAdjust(bmp);
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 3;
}

}  // namespace tavelo::codec
