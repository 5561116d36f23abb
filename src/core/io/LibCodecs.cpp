// TIFF (libtiff), JPEG 2000 (OpenJPEG) and PDF (cairo) writers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <cairo-pdf.h>
#include <cairo.h>
#include <openjpeg.h>
#include <tiffio.h>

#include "core/base/EIEException.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"

namespace tavelo::codec {

// ---- TIFF ----

namespace {

// Each thread keeps its own copy, so a failing call reports the message libtiff produced on its
// own thread, not another thread's text.
thread_local std::string tTiffError;
thread_local int tTiffReports = 0;  // errors and warnings seen on this thread

// The message is formatted into a 512-byte buffer, so longer text is cut short. A null module is
// shown as "TIFF".
void TiffErrorHandler(const char* module, const char* fmt, va_list ap) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    tTiffError = std::string(module ? module : "TIFF") + ": " + buf;
    ++tTiffReports;
}

// Counted, not printed: a decoder that reports a bad line and goes on
// (a fax line of the wrong length, a premature end of line) says so here.
void TiffWarningHandler(const char*, const char*, va_list) { ++tTiffReports; }

// Every entry point below calls this before TIFFOpen, so messages raised while the file is opened
// are already captured.
void InstallTiffHandlers() {
    TIFFSetErrorHandler(TiffErrorHandler);
    TIFFSetWarningHandler(TiffWarningHandler);
}

}  // namespace

// Decodes every strip or tile of one compressed page only to detect damage. It throws if a read
// fails or if libtiff reports any error or warning during it. It returns quietly when the file
// cannot be opened, the page is missing, the page is uncompressed or the block size is out of
// range.
void CheckTiffData(const std::string& file, int page) {
    InstallTiffHandlers();
    TIFF* t = TIFFOpen(file.c_str(), "r");
    if (!t) return;  // the reader has read it; nothing more to learn here
    std::unique_ptr<TIFF, void (*)(TIFF*)> guard(t, TIFFClose);
    // Directory 0 is already current after TIFFOpen, so only a later page needs TIFFSetDirectory.
    // A page that is missing ends the check without an error.
    if (page > 0 && !TIFFSetDirectory(t, tdir_t(page))) return;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_NONE) return;  // nothing is decoded
    const bool tiled = TIFFIsTiled(t);
    const tmsize_t size = tiled ? TIFFTileSize(t) : TIFFStripSize(t);
    const uint32_t count = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    // Zero or negative sizes are skipped, and so is any block above 1 << 29 = 536,870,912 bytes,
    // which is never allocated here.
    if (size <= 0 || size > (tmsize_t(1) << 29)) return;
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    for (uint32_t i = 0; i < count; ++i) {
        // The count is reset before each block, so warnings from opening the file or reading the
        // directory never fail the check. Only reports raised by this block's decoding count.
        tTiffReports = 0;
        // One buffer is reused for every block. The decoded bytes are thrown away; only success
        // and the report count matter.
        const tmsize_t n = tiled ? TIFFReadEncodedTile(t, i, buf.data(), size) : TIFFReadEncodedStrip(t, i, buf.data(), size);
        if (n < 0 || tTiffReports > 0)
            throw EIEException("Cannot read \"" + file + "\": " + kDamagedMessage);
    }
}

// Returns the index of the first directory that is not a thumbnail. It returns 0 when the file
// cannot be opened, when every directory read is a thumbnail, or when the 1000-directory cap is
// reached.
int TiffMainPage(const std::string& file) {
    InstallTiffHandlers();
    TIFF* t = TIFFOpen(file.c_str(), "r");
    if (!t) return 0;
    std::unique_ptr<TIFF, void (*)(TIFF*)> guard(t, TIFFClose);
    // Files laid out like EXIF may put a reduced-resolution or old-style JPEG
    // thumbnail first: the main image is the first directory that is neither.
    for (int index = 0; index < 1000; ++index) {
        uint32_t subfile = 0;
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetField(t, TIFFTAG_SUBFILETYPE, &subfile);
        TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
        uint64_t jpegAt = 0;
        // For example, a directory whose SubfileType has the reduced-image bit set is skipped. So
        // is an old-style JPEG directory that carries a JPEGInterchangeFormat offset. If directory
        // 1 has SubfileType 0 and plain LZW, the loop returns 1.
        const bool thumbnail = (subfile & FILETYPE_REDUCEDIMAGE) != 0 ||
                               (compression == COMPRESSION_OJPEG && TIFFGetField(t, TIFFTAG_JPEGIFOFFSET, &jpegAt));
        if (!thumbnail) return index;
        // When no further directory can be read, the loop breaks and the result falls back to page
        // 0.
        if (!TIFFReadDirectory(t)) break;
    }
    return 0;
}

// True only for a YCbCr page that is not JPEG or old-JPEG compressed and whose subsampling is
// anything but 1x1. For example 2x2 gives true and 1x1 gives false. A missing Photometric tag or a
// missing page gives false.
bool TiffIsSubsampledYCbCr(const std::string& file, int page) {
    InstallTiffHandlers();
    TIFF* t = TIFFOpen(file.c_str(), "r");
    if (!t) return false;
    std::unique_ptr<TIFF, void (*)(TIFF*)> guard(t, TIFFClose);
    if (page > 0 && !TIFFSetDirectory(t, tdir_t(page))) return false;
    uint16_t photometric = 0, compression = COMPRESSION_NONE, h = 1, v = 1;
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_YCBCR) return false;
    TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
    // JPEG-compressed YCbCr is converted by the JPEG codec itself.
    if (compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG) return false;
    // When the file has no subsampling tag, libtiff supplies the tag's default value.
    TIFFGetFieldDefaulted(t, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
    return h != 1 || v != 1;
}

// Decodes one page through libtiff's RGBA interface, which converts the supported layouts to
// packed 8-bit pixels. The pixels are copied into bmp as B,G,R bytes and the alpha byte is
// dropped. Resolution and an 8-bit RGB description are stored in p.
void ReadTiffRGBA(const std::string& file, int page, TIEBitmap& bmp, TIOParams& p) {
    InstallTiffHandlers();
    // Cleared so that fail only appends a message raised during this call.
    tTiffError.clear();
    auto fail = [](const char* what) {
        throw EIEException(std::string(what) + (tTiffError.empty() ? std::string() : ": " + tTiffError));
    };
    TIFF* t = TIFFOpen(file.c_str(), "r");
    if (!t) fail("TIFF: cannot open the file");
    std::unique_ptr<TIFF, void (*)(TIFF*)> guard(t, TIFFClose);
    if (page > 0 && !TIFFSetDirectory(t, tdir_t(page))) fail("TIFF: no such page");
    // libtiff writes its reason into this buffer when the page cannot be converted to RGBA.
    char emsg[1024] = {};
    if (!TIFFRGBAImageOK(t, emsg)) throw EIEException(std::string("TIFF: ") + emsg);
    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, t, 0, emsg)) throw EIEException(std::string("TIFF: ") + emsg);
    // Declared after the TIFF guard, so it is destroyed first: TIFFRGBAImageEnd runs before
    // TIFFClose.
    std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&img, TIFFRGBAImageEnd);
    const int64_t w = img.width, h = img.height;
    // Runs before the w*h raster below is allocated.
    CheckImageSize(w, h, 4);
    // Rows as stored: the orientation tag is applied by the caller, as for every format.
    img.req_orientation = img.orientation;
    // One packed 32-bit value per pixel, row-major. The size is computed as a size_t product.
    std::vector<uint32_t> raster(size_t(w) * size_t(h));
    // On a decode failure the partly filled raster is discarded and nothing reaches bmp.
    if (!TIFFRGBAImageGet(&img, raster.data(), uint32_t(w), uint32_t(h))) fail("TIFF: the file is damaged or truncated");
    bmp.Allocate(int32_t(w), int32_t(h));
    for (int64_t y = 0; y < h; ++y) {
        const uint32_t* s = raster.data() + size_t(y) * size_t(w);
        uint8_t* d = bmp.Scanline(int32_t(y));
        // TIFFGetB/G/R take single bytes out of each packed value. They are stored as 3 bytes per
        // pixel in B,G,R order, and the alpha byte is not copied.
        for (int64_t x = 0; x < w; ++x, d += 3) {
            d[0] = uint8_t(TIFFGetB(s[x]));
            d[1] = uint8_t(TIFFGetG(s[x]));
            d[2] = uint8_t(TIFFGetR(s[x]));
        }
    }
    float rx = 0, ry = 0;
    // Both tags must be present. The ResolutionUnit tag is not read, so the numbers are taken as
    // they stand; 299.6 rounds to 300.
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &rx) && TIFFGetField(t, TIFFTAG_YRESOLUTION, &ry)) {
        p.DpiX = int32_t(std::lround(rx));
        p.DpiY = int32_t(std::lround(ry));
    }
    // The decoded bitmap is always 8-bit, 3 samples, whatever depth the file stores.
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 3;
    p.OriginalWidth = int32_t(w);
    p.OriginalHeight = int32_t(h);
}

// Writes bmp as a single-page TIFF one scanline at a time. Fax and CCITT codecs produce 1-bit
// MinIsWhite pages; the other codecs produce 8-bit RGB, YCbCr for JPEG, or RGBA.
void WriteTiff(const std::string& file, const TIEBitmap& bmp, const TIOParams& p) {
    InstallTiffHandlers();
    uint16_t compression = COMPRESSION_NONE;
    bool bilevel = false;
    switch (p.TIFF_Compression) {
        case ioTIFF_UNCOMPRESSED: break;
        case ioTIFF_LZW: compression = COMPRESSION_LZW; break;
        case ioTIFF_PACKBITS: compression = COMPRESSION_PACKBITS; break;
        case ioTIFF_ZIP: compression = COMPRESSION_ADOBE_DEFLATE; break;
        case ioTIFF_DEFLATE: compression = COMPRESSION_DEFLATE; break;
        case ioTIFF_JPEG: compression = COMPRESSION_JPEG; break;
        case ioTIFF_CCITT1D: compression = COMPRESSION_CCITTRLE; bilevel = true; break;
        case ioTIFF_G3FAX1D: case ioTIFF_G3FAX2D: compression = COMPRESSION_CCITTFAX3; bilevel = true; break;
        case ioTIFF_G4FAX: compression = COMPRESSION_CCITTFAX4; bilevel = true; break;
        // Unsupported values throw before TIFFOpen, so no empty file is created.
        default:
            throw EIEException("TIFF: the compression \"old JPEG\" or \"unknown\" cannot be written");
    }
    // Mode letters: "w" plus "b" or "l" for byte order, and "8" for BigTIFF. For example,
    // big-endian BigTIFF gives "wb8".
    std::string mode = "w";
    mode += p.TIFF_ByteOrder == ioBigEndian ? "b" : "l";
    if (p.TIFF_BigTIFF) mode += "8";
    tTiffError.clear();
    TIFF* t = TIFFOpen(file.c_str(), mode.c_str());
    if (!t) throw EIEException("Cannot create \"" + file + "\": " + tTiffError);
    std::unique_ptr<TIFF, void (*)(TIFF*)> guard(t, TIFFClose);
    const int32_t w = bmp.Width(), h = bmp.Height();
    // Alpha is kept only for 8-bit output that is not JPEG. Samples per pixel are 1 for bilevel, 4
    // with alpha and 3 otherwise.
    const bool alpha = bmp.HasAlpha() && !bilevel && compression != COMPRESSION_JPEG;
    const int spp = bilevel ? 1 : alpha ? 4 : 3;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Compression is set before the JPEG, ZIP, predictor and Group 3 tags below, because those
    // tags belong to the codec it selects.
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    if (bilevel) {
        // MinIsWhite makes bit 1 black, which matches how the row packing below sets bits for dark
        // pixels.
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        if (p.TIFF_Compression == ioTIFF_G3FAX2D) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
    } else if (compression == COMPRESSION_JPEG && p.TIFF_JPEGColorSpace != ioJPEG_RGB) {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, std::clamp(p.TIFF_JPEGQuality, 1, 100));
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    } else {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        if (compression == COMPRESSION_JPEG) TIFFSetField(t, TIFFTAG_JPEGQUALITY, std::clamp(p.TIFF_JPEGQuality, 1, 100));
    }
    if (alpha) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE) {
        // 0 fast, 1 normal, 2 best; larger values are zlib levels.
        const int z = p.TIFF_ZIPCompression;
        // Mapping examples: 0 or a negative value gives level 1, 1 gives 6, 2 gives 9, 5 gives 5,
        // and 12 gives 9.
        TIFFSetField(t, TIFFTAG_ZIPQUALITY, z <= 0 ? 1 : z == 1 ? 6 : z == 2 ? 9 : std::min(z, 9));
    }
    // The horizontal predictor is used only with LZW and Deflate: it stores the difference from
    // the sample to the left.
    if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE)
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // JPEG gets a fixed 16 rows per strip. The other codecs let libtiff choose a default strip
    // height for this row size.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, compression == COMPRESSION_JPEG ? 16u : TIFFDefaultStripSize(t, 0));
    // Resolution is written only when both values are positive, and always in inches.
    if (p.DpiX > 0 && p.DpiY > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(p.DpiX));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(p.DpiY));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (!p.TIFF_ImageDescription.empty())
        TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, Utf8ToAnsi(p.TIFF_ImageDescription).c_str());
    if (!p.TIFF_DocumentName.empty()) TIFFSetField(t, TIFFTAG_DOCUMENTNAME, Utf8ToAnsi(p.TIFF_DocumentName).c_str());
    if (!p.TIFF_PageName.empty()) TIFFSetField(t, TIFFTAG_PAGENAME, Utf8ToAnsi(p.TIFF_PageName).c_str());
    TIFFSetField(t, TIFFTAG_SOFTWARE, "Tavelo");

    // Bilevel rows pack 8 pixels per byte, rounded up, so w = 10 takes 2 bytes. Other rows take w
    // * spp bytes.
    std::vector<uint8_t> row(bilevel ? size_t((w + 7) / 8) : size_t(w) * size_t(spp));
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* src = bmp.Row(y);
        if (bilevel) {
            // Cleared for every row, because the loop only ORs in black bits.
            std::fill(row.begin(), row.end(), 0);
            for (int32_t x = 0; x < w; ++x) {
                // Integer luma; for example (200,100,50) gives (59800+58700+5700)/1000 = 124,
                // which is below 128 and so black. Bits run from the most significant bit: x = 9
                // sets mask 0x40 in byte 1.
                const int luma = (src[x].r * 299 + src[x].g * 587 + src[x].b * 114) / 1000;
                if (luma < 128) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));  // 1 = black
            }
        } else {
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* d = &row[size_t(x) * size_t(spp)];
                d[0] = src[x].r;
                d[1] = src[x].g;
                d[2] = src[x].b;
                // The alpha is unassociated, matching EXTRASAMPLE_UNASSALPHA, so RGB is written
                // without premultiplying.
                if (alpha) d[3] = bmp.AlphaRow(y)[x];
            }
        }
        // Rows go out strictly in order from 0. The sample argument 0 fits the contiguous planar
        // layout.
        if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0)
            throw EIEException("Cannot write \"" + file + "\": " + tTiffError);
    }
    // Called explicitly so that a failure while writing the last strip or the directory throws.
    // TIFFClose returns nothing to check.
    if (!TIFFWriteDirectory(t)) throw EIEException("Cannot write \"" + file + "\": " + tTiffError);
}

// ---- JPEG 2000 ----

void WriteJ2k(const std::string& file, const TIEBitmap& bmp, const TIOParams& p, bool jp2) {
    const int32_t w = bmp.Width(), h = bmp.Height();
    // Only the grayscale setting gives one component; every other colour space gives three.
    const bool gray = p.J2000_ColorSpace == ioJ2000_GRAYLEV;
    const int n = gray ? 1 : 3;
    // Describes up to three unsigned 8-bit components at full resolution (dx = dy = 1). The unused
    // entries stay zeroed.
    opj_image_cmptparm_t cp[3];
    std::memset(cp, 0, sizeof cp);
    for (int i = 0; i < n; ++i) {
        cp[i].dx = 1;
        cp[i].dy = 1;
        cp[i].w = OPJ_UINT32(w);
        cp[i].h = OPJ_UINT32(h);
        cp[i].prec = 8;
        cp[i].sgnd = 0;
    }
    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(
        opj_image_create(OPJ_UINT32(n), cp, gray ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB), opj_image_destroy);
    if (!image) throw EIEException("JPEG 2000: out of memory");
    // The encoder takes the image extent from x1 and y1.
    image->x1 = OPJ_UINT32(w);
    image->y1 = OPJ_UINT32(h);
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* src = bmp.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            // Each component holds one int per sample, row-major, at index y*w + x.
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (gray) {
                // Rounded luma; for example (255,0,0) gives 76.245, which becomes 76.
                image->comps[0].data[i] =
                    OPJ_INT32(std::nearbyint(0.299 * src[x].r + 0.587 * src[x].g + 0.114 * src[x].b));
            } else {
                image->comps[0].data[i] = src[x].r;
                image->comps[1].data[i] = src[x].g;
                image->comps[2].data[i] = src[x].b;
            }
        }
    }
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    // With one layer and rate 0 the result is lossless. The branches below replace this for lossy
    // output.
    params.cp_disto_alloc = 1;
    // The multi-component transform is applied only for the YCbCr and RGB choices. Gray and the
    // other colour-space values get none.
    params.tcp_mct = gray ? 0 : (p.J2000_ColorSpace == ioJ2000_YCbCr || p.J2000_ColorSpace == ioJ2000_RGB ? 1 : 0);
    // Only values from 1 to 99 select this branch. For example, 40 targets 40 dB with the
    // irreversible wavelet.
    if (p.J2000_Quality > 0 && p.J2000_Quality < 100) {
        // Quality as a target PSNR in decibels.
        params.cp_disto_alloc = 0;
        params.cp_fixed_quality = 1;
        params.tcp_distoratio[0] = float(p.J2000_Quality);
        params.irreversible = 1;
    } else if (p.J2000_Rate > 0 && p.J2000_Rate < 1) {
        // Rate as the fraction of the uncompressed size to keep.
        params.tcp_rates[0] = float(1.0 / p.J2000_Rate);
        params.irreversible = 1;
    } else {
        params.tcp_rates[0] = 0;  // lossless
    }
    // Lowers the number of resolution levels until the smallest level is at least 1 pixel each
    // way. Starting from 6 with w = 20, 20 >> 5 = 0, so it drops to 5, where 20 >> 4 = 1.
    while (params.numresolution > 1 && ((w >> (params.numresolution - 1)) < 1 || (h >> (params.numresolution - 1)) < 1))
        --params.numresolution;
    // jp2 selects the boxed JP2 file; otherwise a bare J2K codestream is written.
    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K),
                                                               opj_destroy_codec);
    if (!codec || !opj_setup_encoder(codec.get(), &params, image.get()))
        throw EIEException("JPEG 2000: the encoder could not be set up");
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(
        opj_stream_create_default_file_stream(file.c_str(), OPJ_FALSE), opj_stream_destroy);
    if (!stream) throw EIEException("Cannot create \"" + file + "\"");
    // Start, encode and end must run in this order. The first call that fails stops the chain.
    if (!opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get()))
        throw EIEException("Cannot write \"" + file + "\": JPEG 2000 encoding failed");
}

// ---- PDF ----

void WritePdf(const std::string& file, const TIEBitmap& bmp, const TIOParams& p) {
    const int32_t w = bmp.Width(), h = bmp.Height();
    // Paper in points; none given means a page of the photo's size.
    const double pw = p.PDF_PaperWidth > 0 ? p.PDF_PaperWidth : w;
    const double ph = p.PDF_PaperHeight > 0 ? p.PDF_PaperHeight : h;
    // The margin is capped at half the shorter side minus 1, so at least 2 points remain for the
    // image. For example, 595x842 with a margin of 400 is capped to 296.5.
    const double margin = std::clamp<double>(p.PDF_PageMargin, 0, std::min(pw, ph) / 2 - 1);
    cairo_surface_t* pdf = cairo_pdf_surface_create(file.c_str(), pw, ph);
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> pdfGuard(pdf, cairo_surface_destroy);
    // Cairo reports failure through the surface status rather than a null pointer.
    if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS)
        throw EIEException("Cannot create \"" + file + "\": " + cairo_status_to_string(cairo_surface_status(pdf)));
    // Empty fields are skipped; the others are converted from UTF-16 to UTF-8.
    auto meta = [&](cairo_pdf_metadata_t key, const std::u16string& v) {
        if (!v.empty()) cairo_pdf_surface_set_metadata(pdf, key, Utf16ToUtf8(v).c_str());
    };
    meta(CAIRO_PDF_METADATA_TITLE, p.PDF_Title);
    meta(CAIRO_PDF_METADATA_AUTHOR, p.PDF_Author);
    meta(CAIRO_PDF_METADATA_SUBJECT, p.PDF_Subject);
    meta(CAIRO_PDF_METADATA_KEYWORDS, p.PDF_Keywords);
    meta(CAIRO_PDF_METADATA_CREATOR, p.PDF_Creator);

    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> imgGuard(img, cairo_surface_destroy);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) throw EIEException("PDF: out of memory");
    // Flush before writing the pixel memory directly, and mark it dirty afterwards, so cairo uses
    // the new pixels.
    cairo_surface_flush(img);
    uint8_t* data = cairo_image_surface_get_data(img);
    const int stride = cairo_image_surface_get_stride(img);
    for (int32_t y = 0; y < h; ++y) {
        const TRGB* src = bmp.Row(y);
        uint32_t* d = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        // Each RGB24 pixel is one 32-bit word with the top byte unused; (255,128,0) becomes
        // 0x00FF8000. Rows start every stride bytes.
        for (int32_t x = 0; x < w; ++x) d[x] = (uint32_t(src[x].r) << 16) | (uint32_t(src[x].g) << 8) | src[x].b;
    }
    cairo_surface_mark_dirty(img);
    if (p.PDF_Compression == ioPDF_JPEG) {
        // The JPEG stream goes into the file unchanged.
        auto* jpeg = new std::string(EncodeJpegMemory(bmp, p));
        cairo_surface_set_mime_data(img, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(jpeg->data()),
                                    jpeg->size(), [](void* s) { delete static_cast<std::string*>(s); }, jpeg);
    }
    cairo_t* cr = cairo_create(pdf);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> crGuard(cr, cairo_destroy);
    const double areaW = pw - 2 * margin, areaH = ph - 2 * margin;
    // Fits the image inside the margins, keeps its aspect ratio and centres it. For example, a
    // 4000x3000 image on 595x842 with a 36-point margin: scale = min(523/4000, 770/3000) =
    // 0.13075, giving 523x392.25 placed at y = 224.875.
    const double scale = std::min(areaW / w, areaH / h);
    cairo_translate(cr, margin + (areaW - w * scale) / 2, margin + (areaH - h * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_show_page(cr);
    // The context is destroyed before the surface is finished, so all drawing is complete when the
    // file is written.
    crGuard.reset();
    // Finishing writes the file. Write errors show up only in the status checked afterwards.
    cairo_surface_finish(pdf);
    if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS)
        throw EIEException("Cannot write \"" + file + "\": " + cairo_status_to_string(cairo_surface_status(pdf)));
}

}  // namespace tavelo::codec
