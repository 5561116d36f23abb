// JPEG 2000 reading (JP2 files and bare codestreams) through OpenJPEG.
// We read every component ourselves: the image area may start anywhere on
// the reference grid, components may be sub-sampled and hold 1 to 16 bits,
// signed or not.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <openjpeg.h>

#include "core/base/EIEException.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"

namespace tavelo::codec {

namespace {

struct MemSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// At the end of the data this returns (OPJ_SIZE_T)-1, OpenJPEG's end-of-stream value; otherwise it
// copies at most what remains.
OPJ_SIZE_T MemRead(void* buf, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<MemSource*>(user);
    if (s->pos >= s->size) return OPJ_SIZE_T(-1);
    const size_t k = std::min<size_t>(n, s->size - s->pos);
    std::memcpy(buf, s->data + s->pos, k);
    s->pos += k;
    return k;
}
// Moves as far as the data allows in either direction and reports the distance actually moved, so
// a position of 10 skipped by -20 goes back 10 and returns -10.
OPJ_OFF_T MemSkip(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<MemSource*>(user);
    if (n < 0) {
        const size_t back = std::min<size_t>(size_t(-n), s->pos);
        s->pos -= back;
        return -OPJ_OFF_T(back);
    }
    const size_t k = std::min<size_t>(size_t(n), s->size - std::min(s->pos, s->size));
    s->pos += k;
    return OPJ_OFF_T(k);
}
// Seeking to exactly the end is allowed; seeking past it or before the start is not.
OPJ_BOOL MemSeek(OPJ_OFF_T to, void* user) {
    auto* s = static_cast<MemSource*>(user);
    if (to < 0 || uint64_t(to) > s->size) return OPJ_FALSE;
    s->pos = size_t(to);
    return OPJ_TRUE;
}

// Only the first message is kept, with trailing newlines and spaces trimmed, so later follow-on
// errors do not hide the first cause.
void KeepFirstError(const char* msg, void* user) {
    auto* e = static_cast<std::string*>(user);
    if (e->empty() && msg) {
        *e = msg;
        while (!e->empty() && (e->back() == '\n' || e->back() == ' ')) e->pop_back();
    }
}
void Quiet(const char*, void*) {}

[[noreturn]] void J2kFail(const std::string& why) { throw EIEException("JPEG 2000: " + why); }

using ImagePtr = std::unique_ptr<opj_image_t, void (*)(opj_image_t*)>;

// Decodes the whole image, refusing sizes beyond the bitmap's limit before any
// sample is decoded.
ImagePtr Decode(const std::string& data) {
    OPJ_CODEC_FORMAT format;
    // The JP2 signature box marks the container form; the start-of-codestream and SIZ markers mark
    // a bare codestream.
    if (data.size() >= 12 && std::memcmp(data.data(), "\0\0\0\x0CjP  \r\n\x87\n", 12) == 0) format = OPJ_CODEC_JP2;
    else if (data.size() >= 4 && std::memcmp(data.data(), "\xFF\x4F\xFF\x51", 4) == 0) format = OPJ_CODEC_J2K;
    else J2kFail("not a JPEG 2000 file");

    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(opj_create_decompress(format), opj_destroy_codec);
    if (!codec) J2kFail("the decoder could not be started");
    std::string error;
    opj_set_error_handler(codec.get(), KeepFirstError, &error);
    opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj_set_info_handler(codec.get(), Quiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) J2kFail("the decoder could not be started");
    opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);  // a truncated codestream is an error
    // hardware_concurrency may report 0, which the clamp turns into 1; at most 8 threads are used.
    opj_codec_set_threads(codec.get(), int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)));

    MemSource src{reinterpret_cast<const uint8_t*>(data.data()), data.size(), 0};
    // The stream reads through a 64 KiB buffer; src lives on this frame, so no free function is
    // given, and the data length lets OpenJPEG know where the data ends.
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(opj_stream_create(1 << 16, OPJ_TRUE),
                                                                   opj_stream_destroy);
    if (!stream) J2kFail("the decoder could not be started");
    opj_stream_set_user_data(stream.get(), &src, nullptr);
    opj_stream_set_user_data_length(stream.get(), data.size());
    opj_stream_set_read_function(stream.get(), MemRead);
    opj_stream_set_skip_function(stream.get(), MemSkip);
    opj_stream_set_seek_function(stream.get(), MemSeek);

    opj_image_t* raw = nullptr;
    const bool header = opj_read_header(stream.get(), codec.get(), &raw);
    // The header image is owned before any check, so it is freed even when reading the header
    // failed halfway.
    ImagePtr image(raw, opj_image_destroy);
    auto fail = [&](const char* fallback) { J2kFail(error.empty() ? fallback : error); };
    if (!header || !image) fail(codec::kDamagedMessage);
    if (image->numcomps == 0 || image->x1 <= image->x0 || image->y1 <= image->y0)
        J2kFail(codec::kDamagedMessage);
    const int64_t w = int64_t(image->x1) - image->x0, h = int64_t(image->y1) - image->y0;
    // Four channels are assumed when alpha is possible (2 or 4 or more components), three
    // otherwise, and the check comes before any sample is decoded.
    CheckImageSize(w, h, image->numcomps == 2 || image->numcomps >= 4 ? 4 : 3);
    // Holding precision to 1..16 keeps the shifts in PlaneOf defined and each ScaleTable at most
    // 65,536 entries.
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c)
        if (image->comps[c].prec < 1 || image->comps[c].prec > 16)
            J2kFail(std::to_string(image->comps[c].prec) + "-bit samples are not supported");
    // Only the components we show are decoded (a palette makes its own later).
    if (image->numcomps > 4) {
        // The first four components are decoded, which is all that LayoutOf can use.
        const OPJ_UINT32 first[4] = {0, 1, 2, 3};
        if (!opj_set_decoded_components(codec.get(), 4, first, OPJ_FALSE)) fail(codec::kDamagedMessage);
    }
    // The decode succeeds only if both the decode and the end of decompression do.
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        fail(codec::kDamagedMessage);
    return image;
}

// Which component holds what: colour count, alpha index (or -1), colour model.
struct Layout {
    int colours = 0;
    int index[4] = {0, 1, 2, 3};  // the colour components
    int alpha = -1;
    enum { Grey, Rgb, Ycc, Cmyk } model = Grey;
};

// The first component flagged as alpha is taken as alpha, and the rest are counted as plain
// components.
Layout LayoutOf(const opj_image_t& im) {
    const int n = int(im.numcomps);
    Layout l;
    for (int c = 0; c < n && l.alpha < 0; ++c)
        if (im.comps[c].alpha) l.alpha = c;
    const int plain = n - (l.alpha >= 0 ? 1 : 0);
    switch (im.color_space) {
        case OPJ_CLRSPC_GRAY: l.model = Layout::Grey; break;
        case OPJ_CLRSPC_SRGB: l.model = Layout::Rgb; break;
        case OPJ_CLRSPC_SYCC: l.model = Layout::Ycc; break;
        case OPJ_CLRSPC_CMYK: l.model = Layout::Cmyk; break;
        // J2kFail never returns, so this case does not fall into the default.
        case OPJ_CLRSPC_EYCC: J2kFail("the e-sYCC colour space is not supported");
        default: {
            // A bare codestream names no colour space: judge by the components,
            // and chroma sub-sampled against the first component means YCbCr.
            l.model = plain >= 3 ? Layout::Rgb : Layout::Grey;
            // For example, Y at 1×1 with Cb and Cr at 2×2 gives YCbCr, while three components at
            // full resolution stay RGB.
            if (plain >= 3 && im.comps[0].dx == 1 && im.comps[0].dy == 1 &&
                (im.comps[1].dx > 1 || im.comps[1].dy > 1 || im.comps[2].dx > 1 || im.comps[2].dy > 1))
                l.model = Layout::Ycc;
            break;
        }
    }
    l.colours = l.model == Layout::Grey ? 1 : l.model == Layout::Cmyk ? 4 : 3;
    // For example, CMYK with only 3 plain components is shown as grey from its first colour
    // component, while grey with no plain component at all is damaged.
    if (plain < l.colours) {
        if (l.model == Layout::Grey || plain < 1) J2kFail(codec::kDamagedMessage);
        l.model = Layout::Grey;  // too few components for the named space: show the first
        l.colours = 1;
    }
    // Without a channel definition, one component beyond the colours is alpha.
    if (l.alpha < 0 && n == l.colours + 1 && im.color_space <= OPJ_CLRSPC_UNSPECIFIED) l.alpha = l.colours;
    // The colours are the other components, in order.
    for (int c = 0, k = 0; c < n && k < l.colours; ++c)
        if (c != l.alpha) l.index[k++] = c;
    return l;
}

// One component resampled onto the image grid (nearest sample, as sub-sampling means).
struct Plane {
    const OPJ_INT32* data = nullptr;
    std::vector<uint32_t> col;  // image column -> component column
    const opj_image_comp_t* comp = nullptr;
    int32_t offset = 0;  // added to signed samples
    int32_t max = 0;
    // The image row becomes a grid row and is divided by the component's vertical step, then
    // clamped to the stored rows; with y0 0 and dy 2, image row 5 reads component row 2.
    const OPJ_INT32* Row(const opj_image_t& im, int32_t y) const {
        const int64_t gy = int64_t(im.y0) + y;
        const int64_t cy = std::clamp<int64_t>(gy / comp->dy, comp->y0, int64_t(comp->y0) + comp->h - 1) - comp->y0;
        return data + size_t(cy) * comp->w;
    }
    int32_t At(const OPJ_INT32* row, int32_t x) const {
        // The shifted sample is clamped to 0..max, so out-of-range decoder output cannot index
        // past a scale table.
        return std::clamp(row[col[size_t(x)]] + offset, 0, max);
    }
};

Plane PlaneOf(const opj_image_t& im, int c, int32_t w) {
    const opj_image_comp_t& comp = im.comps[c];
    if (!comp.data || comp.w == 0 || comp.h == 0 || comp.dx == 0 || comp.dy == 0)
        J2kFail(codec::kDamagedMessage);
    Plane p;
    p.data = comp.data;
    p.comp = &comp;
    // Signed samples are shifted into the unsigned range: for 8 bits the offset is 128, so
    // -128..127 becomes 0..255.
    p.offset = comp.sgnd ? int32_t(1) << (comp.prec - 1) : 0;
    p.max = int32_t((uint32_t(1) << comp.prec) - 1);
    p.col.resize(size_t(w));
    for (int32_t x = 0; x < w; ++x) {
        const int64_t gx = int64_t(im.x0) + x;
        // Same mapping as Row but across columns, computed once per plane for the whole width.
        p.col[size_t(x)] =
            uint32_t(std::clamp<int64_t>(gx / comp.dx, comp.x0, int64_t(comp.x0) + comp.w - 1) - comp.x0);
    }
    return p;
}

// Sample value to 8 bits, rounded to nearest (exact ties cannot occur: max is odd).
std::vector<uint8_t> ScaleTable(int32_t max) {
    std::vector<uint8_t> t(size_t(max) + 1);
    // For example, with max 1023 the value 512 gives (130560 + 511) / 1023 = 128; with max 1 the
    // values 0 and 1 give 0 and 255.
    for (int32_t v = 0; v <= max; ++v) t[size_t(v)] = uint8_t((int64_t(v) * 255 + max / 2) / max);
    return t;
}

}  // namespace

void ReadJ2k(const std::string& data, TIEBitmap& bmp, TIOParams& p) {
    ImagePtr image = Decode(data);
    const opj_image_t& im = *image;
    const int32_t w = int32_t(im.x1 - im.x0), h = int32_t(im.y1 - im.y0);
    const Layout l = LayoutOf(im);
    std::vector<Plane> planes;
    std::vector<std::vector<uint8_t>> scale;
    for (int c = 0; c < l.colours; ++c) planes.push_back(PlaneOf(im, l.index[c], w));
    if (l.alpha >= 0) planes.push_back(PlaneOf(im, l.alpha, w));
    for (const Plane& pl : planes) scale.push_back(ScaleTable(pl.max));

    // Any alpha channel is dropped before allocating and added back only when this image has one.
    bmp.RemoveAlpha();
    bmp.Allocate(w, h);
    if (l.alpha >= 0) bmp.EnsureAlpha();
    // One row pointer per plane, refreshed once per image row rather than per pixel.
    std::vector<const OPJ_INT32*> rows(planes.size());
    for (int32_t y = 0; y < h; ++y) {
        for (size_t c = 0; c < planes.size(); ++c) rows[c] = planes[c].Row(im, y);
        TRGB* d = bmp.Row(y);
        auto v = [&](size_t c, int32_t x) { return planes[c].At(rows[c], x); };
        auto s8 = [&](size_t c, int32_t x) { return scale[c][size_t(v(c, x))]; };
        for (int32_t x = 0; x < w; ++x) {
            switch (l.model) {
                case Layout::Grey: {
                    const uint8_t g = s8(0, x);
                    d[x] = TRGB{g, g, g};
                    break;
                }
                case Layout::Rgb: d[x] = CreateRGB(s8(0, x), s8(1, x), s8(2, x)); break;
                case Layout::Ycc: {
                    // Full-range YCbCr (ITU-R BT.601 coefficients, as sYCC defines).
                    const double half = double(planes[1].max + 1) / 2;
                    const double Y = v(0, x), cb = v(1, x) - half, cr = v(2, x) - half;
                    const double mx = planes[0].max;
                    auto to8 = [&](double c) { return uint8_t(std::nearbyint(std::clamp(c, 0.0, mx) * 255.0 / mx)); };
                    d[x] = CreateRGB(to8(Y + 1.402 * cr), to8(Y - 0.344136 * cb - 0.714136 * cr), to8(Y + 1.772 * cb));
                    break;
                }
                case Layout::Cmyk: {
                    // Each ink is scaled by the inverse of black, so C 0 and K 0 give 255, and K
                    // 255 gives 0 whatever the ink.
                    const int k = 255 - s8(3, x);
                    auto ink = [&](size_t c) { return uint8_t(((255 - s8(c, x)) * k + 127) / 255); };
                    d[x] = CreateRGB(ink(0), ink(1), ink(2));
                    break;
                }
            }
        }
        if (l.alpha >= 0) {
            uint8_t* a = bmp.AlphaRow(y);
            // The alpha plane was pushed last, after the colour planes.
            const size_t c = planes.size() - 1;
            for (int32_t x = 0; x < w; ++x) a[x] = s8(c, x);
        }
    }
    if (im.icc_profile_buf && im.icc_profile_len > 0)
        p.InputICCProfile.assign(reinterpret_cast<const char*>(im.icc_profile_buf), im.icc_profile_len);
    // SamplesPerPixel counts all components, including any beyond the four decoded ones.
    p.BitsPerSample = int32_t(im.comps[0].prec);
    p.SamplesPerPixel = int32_t(im.numcomps);
    p.OriginalWidth = w;
    p.OriginalHeight = h;
}

// Takes components 0..2, or only 0 when there are fewer than three, in order without looking at
// the colour layout, and returns samples in their own precision rather than 8 bits.
void DecodeJ2kSamples(const std::string& data, TJ2kSamples& out) {
    ImagePtr image = Decode(data);
    const opj_image_t& im = *image;
    const int n = im.numcomps >= 3 ? 3 : 1;
    const int32_t w = int32_t(im.x1 - im.x0), h = int32_t(im.y1 - im.y0);
    for (int c = 0; c < n; ++c)
        if (im.comps[c].prec != im.comps[0].prec || im.comps[c].sgnd != im.comps[0].sgnd)
            J2kFail("components of different precision are not supported here");
    std::vector<Plane> planes;
    for (int c = 0; c < n; ++c) planes.push_back(PlaneOf(im, c, w));
    out.width = w;
    out.height = h;
    out.components = n;
    out.precision = int(im.comps[0].prec);
    out.isSigned = im.comps[0].sgnd != 0;
    // Samples are interleaved row by row, pixel by pixel, then component.
    out.samples.resize(size_t(w) * size_t(h) * size_t(n));
    size_t i = 0;
    for (int32_t y = 0; y < h; ++y) {
        const OPJ_INT32* rows[3] = {};
        for (int c = 0; c < n; ++c) rows[c] = planes[size_t(c)].Row(im, y);
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                out.samples[i++] = planes[size_t(c)].At(rows[c], x) - planes[size_t(c)].offset;
    }
}

}  // namespace tavelo::codec
