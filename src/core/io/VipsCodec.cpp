// PNG, GIF, TIFF, WebP, PDF, PNM, HEIF/AVIF and JPEG XL reading, and PNG, GIF,
// PPM, PGM, WebP, AVIF and JPEG XL writing, through libvips.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include <vips/vips.h>

#include "core/base/AtomicFile.h"
#include "core/base/ParallelFor.h"
#include "core/base/EIEException.h"
#include "core/io/Codecs.h"
#include "core/io/ColorProfile.h"
#include "core/io/IsoBoxes.h"
#include "core/io/ImageIO.h"
#include "core/io/Metadata.h"

namespace tavelo::codec {

namespace {

// std::call_once starts libvips once per process. If vips_init fails, the exception leaves
// call_once without marking the flag done, so a later call tries again.
void InitVips() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (vips_init("tavelo") != 0) throw EIEException("The image library could not be started");
        // Its ImageMagick bridge is never used: we pick every loader and saver ourselves.
        vips_operation_block_set("VipsForeignLoadMagick", TRUE);
        vips_operation_block_set("VipsForeignSaveMagick", TRUE);
        // libvips keeps no operations in its cache, so finished images are not held in memory
        // after a read or write.
        vips_cache_set_max(0);
        // Its warnings would go to stderr; failures reach the caller as exceptions.
        g_log_set_handler("VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
                          [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
    // Some loaders leave a complaint behind on success (the HEIF one about
    // seeking past the end): a later failure must not report it as its own.
    vips_error_clear();
}

// libvips collects its messages in one buffer. The buffer is taken and cleared, trailing spaces
// and newlines are trimmed, and only its first line is kept. For example, "pngload: bad\nmore\n"
// turns into "Cannot read "x": pngload: bad".
[[noreturn]] void VipsFail(const std::string& what) {
    std::string msg = vips_error_buffer();
    vips_error_clear();
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    if (const auto nl = msg.find('\n'); nl != std::string::npos) msg.resize(nl);
    throw EIEException(what + (msg.empty() ? std::string() : ": " + msg));
}

// Holds one reference to a libvips image and drops it on destruction. Callers assign im directly
// only while it is still null; each later replacement goes through Reset, so the image it replaces
// is released.
struct Ref {
    VipsImage* im = nullptr;
    ~Ref() {
        if (im) g_object_unref(im);
    }
    void Reset(VipsImage* n) {
        if (im) g_object_unref(im);
        im = n;
    }
};

// Bits per sample of a band format. Formats not listed (the complex ones) count as 8.
int BitsOf(VipsBandFormat f) {
    switch (f) {
        case VIPS_FORMAT_UCHAR: case VIPS_FORMAT_CHAR: return 8;
        case VIPS_FORMAT_USHORT: case VIPS_FORMAT_SHORT: return 16;
        case VIPS_FORMAT_UINT: case VIPS_FORMAT_INT: case VIPS_FORMAT_FLOAT: return 32;
        case VIPS_FORMAT_DOUBLE: return 64;
        default: return 8;
    }
}

// Declared here because the readers below call it before its definition.
void ToBitmap(Ref& in, const std::string& file, TIEBitmap& bmp, TIOParams& p, int32_t fileType, int page);

}  // namespace

// Reports the size as the picture will be shown. Orientations 5 to 8 turn it by a quarter, so
// width and height swap.
bool VipsHeaderSize(const std::string& file, int64_t& width, int64_t& height) {
    InitVips();
    // Opening is lazy: only the header is read until pixels are asked for.
    Ref in;
    in.Reset(vips_image_new_from_file(file.c_str(), nullptr));
    if (!in.im) {
        // Cleared so this failure's message does not turn up in a later, unrelated error.
        vips_error_clear();
        return false;
    }
    width = vips_image_get_width(in.im);
    height = vips_image_get_height(in.im);
    int orientation = 1;
    // A missing or unreadable orientation tag counts as 1, meaning no turn.
    if (vips_image_get_typeof(in.im, VIPS_META_ORIENTATION) &&
        vips_image_get_int(in.im, VIPS_META_ORIENTATION, &orientation) != 0)
        orientation = 1;
    // Clears any complaint the header read left behind, even when it succeeded.
    vips_error_clear();
    if (orientation >= 5 && orientation <= 8) std::swap(width, height);
    return width > 0 && height > 0;
}

// Negative image indices count as the first image, and a PDF always gives its first page.
void ReadVips(const std::string& file, TIEBitmap& bmp, TIOParams& p, int32_t fileType) {
    InitVips();
    Ref in;
    int page = 0;
    if (fileType == ioTIFF) page = std::max(0, p.TIFF_ImageIndex);
    else if (fileType == ioGIF) page = std::max(0, p.GIF_ImageIndex);
    else if (fileType == ioPDF) page = 0;
    // Only these loaders take a "page" option. WebP takes it too, always with page 0.
    const bool paged = fileType == ioTIFF || fileType == ioGIF || fileType == ioPDF || fileType == ioWEBP;
    // libvips picks the loader by inspecting the file. It is checked here before anything is
    // opened.
    const char* loader = vips_foreign_find_load(file.c_str());
    if (!loader) VipsFail("Cannot read \"" + file + "\"");
    const std::string ld = loader;
    // Only the loaders we mean to use; anything else is someone else's format.
    static const char* const kAllowed[] = {"VipsForeignLoadPng", "VipsForeignLoadGif", "VipsForeignLoadTiff",
                                           "VipsForeignLoadWebp", "VipsForeignLoadPdf", "VipsForeignLoadPpm",
                                           "VipsForeignLoadNsgif", "VipsForeignLoadSpng", "VipsForeignLoadHeif",
                                           "VipsForeignLoadJxl"};
    bool allowed = false;
    for (const char* a : kAllowed)
        if (ld.rfind(a, 0) == 0) allowed = true;
    if (!allowed) throw EIEException("Cannot read \"" + file + "\": unsupported format");
    if (paged) {
        // VIPS_FAIL_ON_ERROR turns decode errors into a failure rather than a partly grey image.
        // Sequential access reads the rows once, top to bottom, which is how ToBitmap's sink
        // consumes them.
        in.im = vips_image_new_from_file(file.c_str(), "page", page, "fail_on", VIPS_FAIL_ON_ERROR,
                                         "access", VIPS_ACCESS_SEQUENTIAL, NULL);
    } else {
        in.im = vips_image_new_from_file(file.c_str(), "fail_on", VIPS_FAIL_ON_ERROR, "access",
                                         VIPS_ACCESS_SEQUENTIAL, NULL);
    }
    if (!in.im) VipsFail("Cannot read \"" + file + "\"");
    ToBitmap(in, file, bmp, p, fileType, page);
}

// Every refusal returns false rather than throwing, so the caller can fall back to decoding the
// whole image.
bool ReadHeifThumbnail(const std::string& file, TIEBitmap& bmp, TIOParams& p, int needW, int needH) {
    InitVips();
    const char* loader = vips_foreign_find_load(file.c_str());
    if (!loader || std::string(loader).rfind("VipsForeignLoadHeif", 0) != 0) return false;
    // The header alone: the primary image's size, without decoding it.
    Ref full;
    full.im = vips_image_new_from_file(file.c_str(), "fail_on", VIPS_FAIL_ON_ERROR, NULL);
    if (!full.im) {
        vips_error_clear();
        return false;
    }
    const int fw = vips_image_get_width(full.im), fh = vips_image_get_height(full.im);
    Ref thumb;
    // Asked for a thumbnail, the HEIF loader gives the primary image when the file holds none,
    // which is what the size test below detects.
    if (vips_heifload(file.c_str(), &thumb.im, "thumbnail", TRUE, "fail_on", VIPS_FAIL_ON_ERROR, NULL)) {
        vips_error_clear();
        return false;
    }
    const int tw = vips_image_get_width(thumb.im), th = vips_image_get_height(thumb.im);
    if (tw >= fw && th >= fh) return false;  // no thumbnail: that was the whole image
    // The thumbnail must reach the size the full image would be shrunk to. For 4032x3024 with a
    // 256x256 box, f is about 0.0635, giving 256x192: a 320x240 thumbnail passes and a 160x120 one
    // does not.
    const double f = std::min({1.0, double(needW) / fw, double(needH) / fh});
    if (tw < int(std::nearbyint(fw * f)) || th < int(std::nearbyint(fh * f))) return false;
    ToBitmap(thumb, file, bmp, p, ioHEIF, 0);
    // ToBitmap recorded the thumbnail's size. The primary image's size replaces it here.
    p.OriginalWidth = fw;
    p.OriginalHeight = fh;
    return true;
}

void ReadPngMemory(const std::string& data, TIEBitmap& bmp, TIOParams& p) {
    InitVips();
    Ref in;
    // The loader is chosen from the bytes themselves. Only truncation counts as a failure here, a
    // looser check than the file readers use.
    in.im = vips_image_new_from_buffer(data.data(), data.size(), "", "fail_on", VIPS_FAIL_ON_TRUNCATED, NULL);
    if (!in.im) VipsFail("Cannot read the embedded PNG image");
    ToBitmap(in, "the embedded PNG image", bmp, p, ioPNG, 0);
}

namespace {
// Records the header facts in p, brings the image to 8-bit sRGB with three bands, or four when
// alpha is present, then streams the pixels into bmp. Each conversion swaps the image held in the
// Ref, so earlier stages are released as it goes.
void ToBitmap(Ref& in, const std::string& file, TIEBitmap& bmp, TIOParams& p, int32_t fileType, int page) {
    VipsImage* im = in.im;
    const int w = vips_image_get_width(im), h = vips_image_get_height(im);
    // Checked with four bytes per pixel when alpha may be kept.
    CheckImageSize(w, h, vips_image_hasalpha(im) ? 4 : 3);

    p.OriginalWidth = w;
    p.OriginalHeight = h;
    p.BitsPerSample = BitsOf(vips_image_get_format(im));
    p.SamplesPerPixel = vips_image_get_bands(im);
    // libvips stores resolution in pixels per millimetre: 11.811 times 25.4, plus 0.5, truncates
    // to 300 dpi.
    if (vips_image_get_xres(im) > 0) p.DpiX = int32_t(vips_image_get_xres(im) * 25.4 + 0.5);
    if (vips_image_get_yres(im) > 0) p.DpiY = int32_t(vips_image_get_yres(im) * 25.4 + 0.5);
    int pages = 1;
    // Only some loaders record a page count. Others leave it at 1.
    if (vips_image_get_typeof(im, "n-pages")) vips_image_get_int(im, "n-pages", &pages);
    p.ImageCount = pages;
    if (fileType == ioTIFF) {
        p.TIFF_ImageCount = pages;
        p.TIFF_ImageIndex = page;
    }
    if (fileType == ioGIF) {
        p.GIF_ImageCount = pages;
        p.GIF_ImageIndex = page;
    }
    const void* blob = nullptr;
    size_t blobLen = 0;
    if (vips_image_get_typeof(im, VIPS_META_EXIF_NAME) &&
        vips_image_get_blob(im, VIPS_META_EXIF_NAME, &blob, &blobLen) == 0 && blobLen > 0)
        TakeExif(std::string(static_cast<const char*>(blob), blobLen), p);
    if (vips_image_get_typeof(im, VIPS_META_IPTC_NAME) &&
        vips_image_get_blob(im, VIPS_META_IPTC_NAME, &blob, &blobLen) == 0 && blobLen > 0)
        TakeIptcBlock(std::string(static_cast<const char*>(blob), blobLen), p);
    // The profile is kept as the file has it. It is recorded, not applied to the pixels.
    if (vips_image_get_typeof(im, VIPS_META_ICC_NAME) &&
        vips_image_get_blob(im, VIPS_META_ICC_NAME, &blob, &blobLen) == 0)
        p.InputICCProfile.assign(static_cast<const char*>(blob), blobLen);

    // To 8-bit sRGB with optional alpha.
    VipsImage* t = nullptr;
    // Any other colour space or sample format is converted to sRGB first.
    if (vips_image_get_interpretation(im) != VIPS_INTERPRETATION_sRGB || vips_image_get_format(im) != VIPS_FORMAT_UCHAR) {
        if (vips_colourspace(im, &t, VIPS_INTERPRETATION_sRGB, NULL)) VipsFail("Cannot convert \"" + file + "\"");
        in.Reset(t);
        im = in.im;
    }
    // The conversion can leave the sample format as it was (for example 16-bit input already
    // marked sRGB), so a cast to 8 bits follows.
    if (vips_image_get_format(im) != VIPS_FORMAT_UCHAR) {
        if (vips_cast_uchar(im, &t, NULL)) VipsFail("Cannot convert \"" + file + "\"");
        in.Reset(t);
        im = in.im;
    }
    int bands = vips_image_get_bands(im);
    // Four bands in a PDF page means RGB plus alpha.
    if (fileType == ioPDF && bands == 4) {
        // A page is shown on white paper: flattened here, it needs no alpha plane.
        double white[] = {255, 255, 255};
        VipsArrayDouble* background = vips_array_double_new(white, 3);
        const int rc = vips_flatten(im, &t, "background", background, NULL);
        vips_area_unref(VIPS_AREA(background));
        if (rc) VipsFail("Cannot convert \"" + file + "\"");
        in.Reset(t);
        im = in.im;
        // The flattened result is checked again and cast if it is no longer 8-bit.
        if (vips_image_get_format(im) != VIPS_FORMAT_UCHAR) {
            if (vips_cast_uchar(im, &t, NULL)) VipsFail("Cannot convert \"" + file + "\"");
            in.Reset(t);
            im = in.im;
        }
        bands = vips_image_get_bands(im);
    }
    // One or two bands, grey or grey with alpha, are read as black-and-white and widened to three
    // or four.
    if (bands < 3) {
        if (vips_colourspace(im, &t, VIPS_INTERPRETATION_sRGB, "source_space", VIPS_INTERPRETATION_B_W, NULL))
            VipsFail("Cannot convert \"" + file + "\"");
        in.Reset(t);
        im = in.im;
        bands = vips_image_get_bands(im);
    }
    // Any other band count keeps only the first three bands, dropping alpha and any extra
    // channels.
    if (bands > 4 || bands < 3) {
        if (vips_extract_band(im, &t, 0, "n", 3, NULL)) VipsFail("Cannot convert \"" + file + "\"");
        in.Reset(t);
        im = in.im;
        bands = 3;
    }
    // Straight into the bitmap, strip by strip as the loader delivers them:
    // no second image-sized buffer, so a large file peaks at one bitmap.
    bmp.Allocate(w, h);
    // The alpha plane is made only when a pixel that is not opaque shows up:
    // GIF and many PNG writers add an alpha channel that hides nothing.
    struct Target {
        // Hands the bitmap and band count through the void pointer the C callback receives.
        TIEBitmap* bmp;
        int bands;
    } target{&bmp, bands};
    // Called by vips_sink_disc for each finished area of rows. Copies red, green and blue into the
    // bitmap's blue-first order.
    auto writeRows = [](VipsRegion* region, VipsRect* area, void* a) -> int {
        auto* t = static_cast<Target*>(a);
        for (int y = area->top; y < area->top + area->height; ++y) {
            const auto* src = reinterpret_cast<const uint8_t*>(VIPS_REGION_ADDR(region, area->left, y));
            uint8_t* d = t->bmp->Scanline(y) + 3 * size_t(area->left);
            uint8_t* al = t->bmp->HasAlpha() ? t->bmp->AlphaRow(y) + area->left : nullptr;
            for (int x = 0; x < area->width; ++x, src += t->bands) {
                d[3 * x] = src[2];
                d[3 * x + 1] = src[1];
                d[3 * x + 2] = src[0];
                if (t->bands != 4) continue;
                if (!al && src[3] != 255) {
                    // Fills the new plane as opaque, which is correct for every pixel before this
                    // one, then points al at this row.
                    t->bmp->EnsureAlpha(255);  // every pixel seen so far was opaque
                    al = t->bmp->AlphaRow(y) + area->left;
                }
                // Once the plane exists, every later pixel stores its alpha, 255 included.
                if (al) al[x] = src[3];
            }
        }
        return 0;
    };
    // This call drives the decode itself, so bad pixel data surfaces here. The bitmap is freed so
    // the caller is not left with a partial image.
    if (vips_sink_disc(im, writeRows, &target)) {
        // The header was good, the pixel data was not there or not sound.
        bmp.FreeImage();
        VipsFail("Cannot read \"" + file + "\": " + kDamagedMessage);
    }
}
}  // namespace

std::string EncodePngMemory(const TIEBitmap& bmp) {
    InitVips();
    // Bands follow the bitmap's alpha. The pixels are reordered into interleaved red-first RGB or
    // RGBA.
    const int w = bmp.Width(), h = bmp.Height(), bands = bmp.HasAlpha() ? 4 : 3;
    std::vector<uint8_t> buf(size_t(w) * size_t(h) * size_t(bands));
    uint8_t* d = buf.data();
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = bmp.Scanline(y);
        for (int x = 0; x < w; ++x) {
            *d++ = s[3 * x + 2];
            *d++ = s[3 * x + 1];
            *d++ = s[3 * x];
            if (bands == 4) *d++ = bmp.AlphaRow(y)[x];
        }
    }
    // Declared after buf, so the image wrapping buf's memory without a copy is released before buf
    // is.
    Ref im;
    im.im = vips_image_new_from_memory(buf.data(), buf.size(), w, h, bands, VIPS_FORMAT_UCHAR);
    if (!im.im) VipsFail("Cannot encode PNG");
    void* out = nullptr;
    size_t len = 0;
    if (vips_pngsave_buffer(im.im, &out, &len, "compression", 9, NULL)) VipsFail("Cannot encode PNG");
    // libvips allocated the encoded bytes. They are copied into the string, and the guard frees
    // them with g_free.
    std::unique_ptr<void, void (*)(void*)> guard(out, g_free);
    return std::string(static_cast<const char*>(out), len);
}

namespace {

// The bitmap's pixels in the channel order libvips expects (red first), with
// alpha as a fourth band when asked. The store is left uninitialised (every
// byte is written here; zeroing 72 MB first for a 24 MP photo cost as much as
// the copy), and the rows are split between the cores.
std::unique_ptr<uint8_t[]> VipsPixels(const TIEBitmap& bmp, bool alpha, size_t& size) {
    const int w = bmp.Width(), h = bmp.Height(), bands = alpha ? 4 : 3;
    const size_t rowBytes = size_t(w) * size_t(bands);
    size = rowBytes * size_t(h);
    std::unique_ptr<uint8_t[]> buf(new uint8_t[size]);
    uint8_t* const base = buf.get();
    ParallelFor(0, h, [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            const uint8_t* s = bmp.Scanline(int32_t(y));
            uint8_t* d = base + size_t(y) * rowBytes;
            if (alpha) {
                const uint8_t* a = bmp.AlphaRow(int32_t(y));
                for (int x = 0; x < w; ++x, d += 4, s += 3) {
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                    d[3] = a[x];
                }
            } else {
                for (int x = 0; x < w; ++x, d += 3, s += 3) {
                    const uint8_t b = s[0];
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = b;
                }
            }
        }
    }, 64);
    return buf;
}

}  // namespace

void WriteVips(const std::string& file, const TIEBitmap& bmp, const TIOParams& p, int32_t fileType) {
    InitVips();
    const int w = bmp.Width(), h = bmp.Height();
    // Only the PNG and GIF writers keep transparency. Every other format drops the alpha plane.
    const bool alpha = bmp.HasAlpha() && (fileType == ioPNG || fileType == ioGIF);
    const int bands = fileType == ioPGM ? 1 : alpha ? 4 : 3;
    std::unique_ptr<uint8_t[]> buf;
    size_t size = 0;
    if (bands == 1) {
        size = size_t(w) * size_t(h);
        buf.reset(new uint8_t[size]);
        uint8_t* d = buf.get();
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = bmp.Scanline(y);
            // ITU-R 601 luma, rounded half to even like the rest of the program.
            for (int x = 0; x < w; ++x)
                *d++ = uint8_t(std::nearbyint(0.299 * s[3 * x + 2] + 0.587 * s[3 * x + 1] + 0.114 * s[3 * x]));
        }
    } else {
        buf = VipsPixels(bmp, alpha, size);
    }
    Ref im;
    im.im = vips_image_new_from_memory(buf.get(), size, w, h, bands, VIPS_FORMAT_UCHAR);
    if (!im.im) VipsFail("Cannot write \"" + file + "\"");
    // Marks the single band as grey for the saver.
    if (bands == 1) im.im->Type = VIPS_INTERPRETATION_B_W;
    if (p.DpiX > 0 && p.DpiY > 0) {
        // Dots per inch become pixels per millimetre, so 300 dpi gives 11.81.
        im.im->Xres = p.DpiX / 25.4;
        im.im->Yres = p.DpiY / 25.4;
    }
    int rc = -1;
    switch (fileType) {
        case ioPNG: {
            static const VipsForeignPngFilter kFilter[] = {
                VIPS_FOREIGN_PNG_FILTER_NONE, VIPS_FOREIGN_PNG_FILTER_SUB, VIPS_FOREIGN_PNG_FILTER_PAETH,
                VIPS_FOREIGN_PNG_FILTER_UP,   VIPS_FOREIGN_PNG_FILTER_AVG, VIPS_FOREIGN_PNG_FILTER_ALL};
            // Filter values above 5 map to the last entry, all filters.
            const auto filter = kFilter[std::min<int>(p.PNG_Filter, 5)];
            // Compression is clamped to 0..9, and strip leaves all metadata out of the file.
            rc = vips_pngsave(im.im, file.c_str(), "compression", std::clamp(p.PNG_Compression, 0, 9), "interlace",
                              p.PNG_Interlaced ? TRUE : FALSE, "filter", filter, "strip", TRUE, NULL);
            break;
        }
        case ioGIF:
            // Highest effort, with a palette of up to 8 bits.
            rc = vips_gifsave(im.im, file.c_str(), "effort", 10, "bitdepth", 8, "interlace",
                              p.GIF_Interlaced ? TRUE : FALSE, NULL);
            break;
        case ioPPM:
        case ioPGM:
            // Binary PPM or PGM. The band count chosen above decides which one.
            rc = vips_ppmsave(im.im, file.c_str(), "ascii", FALSE, "strip", TRUE, NULL);
            break;
        // Any other type throws before anything is saved.
        default: throw EIEException("Cannot write \"" + file + "\": unsupported format");
    }
    if (rc != 0) VipsFail("Cannot write \"" + file + "\"");
}

namespace {

// The finished file, reworked in memory, back under the same (temporary) name.
void Rewrite(const std::string& file, const std::string& bytes) {
    // "wb" truncates the file first, so a failed write leaves it incomplete. Only the write and
    // the flush are checked.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "wb"), &std::fclose);
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0)
        throw EIEException("Cannot write \"" + file + "\": " + std::strerror(errno));
}

// An empty block is skipped, so the saver sees no such item at all.
void SetBlob(VipsImage* im, const char* name, const std::string& bytes) {
    if (!bytes.empty()) vips_image_set_blob_copy(im, name, bytes.data(), bytes.size());
}

}  // namespace

void WriteModern(const std::string& file, const TIEBitmap& bmp, const TIOParams& p, int32_t fileType,
                 const TModernFormatOptions& o, const TMetadataBlocks& meta) {
    InitVips();
    // The pixels are copied once through VipsPixels. buf outlives im, which wraps that memory.
    const int w = bmp.Width(), h = bmp.Height(), bands = bmp.HasAlpha() ? 4 : 3;
    size_t size = 0;
    const std::unique_ptr<uint8_t[]> buf = VipsPixels(bmp, bands == 4, size);
    Ref im;
    im.im = vips_image_new_from_memory(buf.get(), size, w, h, bands, VIPS_FORMAT_UCHAR);
    if (!im.im) VipsFail("Cannot write \"" + file + "\"");
    im.im->Type = VIPS_INTERPRETATION_sRGB;
    if (p.DpiX > 0 && p.DpiY > 0) {
        im.im->Xres = p.DpiX / 25.4;
        im.im->Yres = p.DpiY / 25.4;
    }
    // Quality is clamped to the range the modern formats accept.
    const int q = std::clamp(o.quality, kModernQualityMin, kModernQualityMax);
    const gboolean lossless = o.lossless ? TRUE : FALSE;
    int rc = -1;
    switch (fileType) {
        case ioWEBP:
            // The metadata goes in afterwards, through the same writer as for the other formats.
            rc = vips_webpsave(im.im, file.c_str(), "Q", q, "lossless", lossless, "effort", WebpEffort(o.effort),
                               "smart_subsample", TRUE, "strip", TRUE, NULL);
            if (rc != 0) VipsFail("Cannot write \"" + file + "\"");
            if (!meta.Empty()) {
                std::string bytes = ReadWholeFile(file);
                EmbedMetadataBlocks(bytes, meta);
                Rewrite(file, bytes);
            }
            return;
        case ioAVIF: {
            // The profile and XMP go through as they are; the EXIF the saver
            // rebuilds (losing maker notes) is swapped for ours below.
            SetBlob(im.im, VIPS_META_ICC_NAME, meta.icc);
            SetBlob(im.im, VIPS_META_XMP_NAME, meta.xmp);
            rc = vips_heifsave(im.im, file.c_str(), "Q", q, "lossless", lossless, "compression",
                               VIPS_FOREIGN_HEIF_COMPRESSION_AV1, "effort", AvifEffort(o.effort), "subsample_mode",
                               o.lossless ? VIPS_FOREIGN_SUBSAMPLE_OFF : VIPS_FOREIGN_SUBSAMPLE_AUTO, "strip",
                               meta.Empty() ? TRUE : FALSE, NULL);
            if (rc != 0) VipsFail("Cannot write \"" + file + "\"");
            if (!meta.exif.empty()) {
                std::string bytes = ReadWholeFile(file);
                // If the EXIF item cannot be replaced, the file stays as the saver wrote it.
                if (ReplaceHeifExifItem(bytes, meta.exif)) Rewrite(file, bytes);
            }
            return;
        }
        case ioJXL: {
            // The encoder must understand a profile to code the picture in it;
            // one it cannot use is left out rather than the photo.
            const bool icc = !meta.icc.empty() && TDisplayTransform(meta.icc).IsValid();
            if (icc) SetBlob(im.im, VIPS_META_ICC_NAME, meta.icc);
            auto save = [&](bool withIcc) {
                return vips_jxlsave(im.im, file.c_str(), "Q", q, "lossless", lossless, "effort",
                                    JxlEffort(o.effort), "strip", withIcc ? FALSE : TRUE, NULL);
            };
            // When saving with the profile fails, the error buffer is cleared and the picture
            // saved again without it. A failure after that reports only the second attempt.
            rc = save(icc);
            if (rc != 0 && icc) {
                vips_error_clear();
                rc = save(false);
            }
            if (rc != 0) VipsFail("Cannot write \"" + file + "\"");
            if (!meta.exif.empty() || !meta.xmp.empty()) {
                std::string bytes = ReadWholeFile(file);
                // Unlike AVIF, metadata that cannot be added here is an error.
                if (!AddJxlMetadataBoxes(bytes, meta.exif, meta.xmp))
                    throw EIEException("Cannot write the photo's metadata into \"" + file + "\"");
                Rewrite(file, bytes);
            }
            return;
        }
        default: throw EIEException("Cannot write \"" + file + "\": unsupported format");
    }
}

}  // namespace tavelo::codec
