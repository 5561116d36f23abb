// JPEG through the libjpeg API (libjpeg-turbo): the only API that offers the
// DCT method, optimal Huffman tables and smoothing on writing.
#include <algorithm>
#include <csetjmp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "core/base/AtomicFile.h"
#include "core/base/EIEException.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"

namespace tavelo::codec {

namespace {

// The libjpeg fields come first, so the error pointer that libjpeg hands back can be cast to the
// whole struct; jump is the return point armed by Decode or Encode, and message holds the
// formatted text for the exception.
struct ErrorMgr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's fatal exit: it formats the message and jumps back with code 1 to the setjmp
// in Decode or Encode, which rethrows it as an EIEException with a "JPEG error: " prefix; it must
// only run while one of those frames is live.
void ErrorExit(j_common_ptr c) {
    auto* e = reinterpret_cast<ErrorMgr*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

// Set by the decoder: whether data that ran out is an error or only noted.
struct DamageMode {
    // True when the caller passed a flag to learn about damage; damaged then records that a
    // truncation warning was swallowed.
    bool tolerant = false;
    bool damaged = false;
};

// Corrupt-data warnings are tolerated, except data that runs out (the file
// ends early, or an EOI marker cuts the scan short): the rest of that image
// would be silently grey, so it fails unless the caller accepts damage.
void EmitMessage(j_common_ptr c, int level) {
    // Non-negative levels are trace and informational messages; only negative levels are warnings.
    if (level >= 0) return;
    c->err->num_warnings++;
    const int code = c->err->msg_code;
    // Any other warning, such as corrupt entropy data, is counted and decoding goes on.
    if (code != JWRN_JPEG_EOF && code != JWRN_HIT_MARKER) return;
    // client_data is set by the Decoder constructor; it may be null, which is treated as strict
    // mode.
    auto* mode = static_cast<DamageMode*>(c->client_data);
    if (mode && mode->tolerant) {
        mode->damaged = true;
        return;
    }
    auto* e = reinterpret_cast<ErrorMgr*>(c->err);
    // Jump code 2 makes Decode throw the bare kDamagedMessage, so ReadJpeg can recognise it with
    // strcmp and add the file name.
    std::snprintf(e->message, sizeof e->message, "%s", kDamagedMessage);
    std::longjmp(e->jump, 2);
}

// Holds everything that must outlive a longjmp out of Decode: the decompressor, its error manager,
// the damage flags, the open file and the row buffers, all released by the destructor. Copying is
// deleted because cinfo.err and client_data point into this object's own members.
struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorMgr err{};
    DamageMode damage;
    std::FILE* file = nullptr;
    // Stays -1 when the size cannot be found, which turns off the plausibility check in Decode.
    int64_t inputSize = -1;  // bytes of compressed data, when known
    // row is the CMYK scratch row; first holds the first band of decoded rows.
    std::vector<uint8_t> row, first;
    explicit Decoder(bool* damaged) {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = ErrorExit;
        err.pub.emit_message = EmitMessage;
        jpeg_create_decompress(&cinfo);
        // Only a caller that passed a damaged pointer gets tolerant mode.
        damage.tolerant = damaged != nullptr;
        cinfo.client_data = &damage;
    }
    ~Decoder() {
        jpeg_destroy_decompress(&cinfo);
        if (file) std::fclose(file);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    void OpenFile(const std::string& name) {
        std::string reason;
        file = TryOpenRegularFile(name, &reason);
        if (!file) throw EIEException("Cannot open \"" + name + "\": " + reason);
        // If seeking fails, the size stays unknown; rewind puts the stream back at its start
        // either way, before libjpeg reads it.
        if (fseeko(file, 0, SEEK_END) == 0) inputSize = int64_t(ftello(file));
        std::rewind(file);
        jpeg_stdio_src(&cinfo, file);
    }
};

std::string MarkerData(jpeg_saved_marker_ptr m) {
    return std::string(reinterpret_cast<const char*>(m->data), m->data_length);
}

// The smallest DCT scale that still covers the wanted size once upright.
unsigned PickScale(const jpeg_decompress_struct& c, const TIOParams& p, int needW, int needH) {
    // EXIF orientations 5 to 8 transpose the image, so the wanted size is swapped back into stored
    // orientation.
    const int o = ExifOrientation(p);
    const int nw = o >= 5 ? needH : needW, nh = o >= 5 ? needW : needH;
    // Tries the strongest reduction first, rounding each scaled side up. For a 4000×3000 image
    // needing 600×400: 8 gives 500, which is under 600, so it fails; 4 gives 1000×750 and is
    // picked. Clamping to the image size keeps a request larger than the image from failing every
    // test, so 1 is used.
    for (int denom : {8, 4, 2}) {
        if ((int(c.image_width) + denom - 1) / denom >= std::min<int>(nw, c.image_width) &&
            (int(c.image_height) + denom - 1) / denom >= std::min<int>(nh, c.image_height))
            return unsigned(denom);
    }
    return 1;
}

void Decode(Decoder& d, TIEBitmap& bmp, TIOParams& p, int scaleDenom, int needW = 0, int needH = 0,
            const std::function<bool()>* cancel = nullptr) {
    jpeg_decompress_struct& c = d.cinfo;
    // A non-zero value means libjpeg jumped back here, and the jump code chooses the message.
    // Anything that must survive a jump lives in the Decoder, not in locals.
    if (const int why = setjmp(d.err.jump))
        throw EIEException(why == 2 ? std::string(d.err.message) : std::string("JPEG error: ") + d.err.message);
    // Progressive files keep every coefficient in memory: bound that too.
    c.mem->max_memory_to_use = long(kMaxImageBytes);
    // The markers have to be requested before the header is read, because they are collected while
    // it is parsed: APP1 carries EXIF, APP2 ICC chunks, APP13 Photoshop and IPTC data.
    jpeg_save_markers(&c, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&c, JPEG_APP0 + 2, 0xFFFF);
    jpeg_save_markers(&c, JPEG_APP0 + 13, 0xFFFF);
    jpeg_read_header(&c, TRUE);
    p.OriginalWidth = int32_t(c.image_width);
    p.OriginalHeight = int32_t(c.image_height);
    p.BitsPerSample = 8;
    p.SamplesPerPixel = c.num_components;
    // Unit 1 is dots per inch and unit 2 dots per cm, converted with rounding: 118 per cm gives
    // 118 × 2.54 + 0.5 = 300.22, so 300. Unit 0 only gives an aspect ratio, so it yields 0.
    if (c.saw_JFIF_marker && c.X_density > 0) {
        p.DpiX = c.density_unit == 2 ? int32_t(c.X_density * 2.54 + 0.5) : c.density_unit == 1 ? c.X_density : 0;
        p.DpiY = c.density_unit == 2 ? int32_t(c.Y_density * 2.54 + 0.5) : c.density_unit == 1 ? c.Y_density : 0;
    }
    switch (c.jpeg_color_space) {
        case JCS_GRAYSCALE: p.JPEG_ColorSpace = ioJPEG_GRAYLEV; break;
        case JCS_RGB: p.JPEG_ColorSpace = ioJPEG_RGB; break;
        case JCS_CMYK: p.JPEG_ColorSpace = ioJPEG_CMYK; break;
        case JCS_YCCK: p.JPEG_ColorSpace = ioJPEG_YCbCrK; break;
        default: p.JPEG_ColorSpace = ioJPEG_YCbCr; break;
    }
    p.JPEG_Progressive = jpeg_has_multiple_scans(&c);
    // Huffman coding spends at least one bit on every block of a component:
    // fewer bytes than that cannot hold the image the header promises. Such
    // a lie is refused before a progressive file's coefficients or any row
    // is allocated.
    if (!c.arith_code && d.inputSize >= 0 && !d.damage.tolerant) {
        // Example: an 8000×8000 4:2:0 image has chroma components of 500×500 = 250000 blocks, so
        // it needs at least 31250 bytes, and a 10 KB file is refused. Arithmetic coding is exempt,
        // and so is tolerant mode, where a partial picture is wanted.
        int64_t fewest = -1;
        for (int i = 0; i < c.num_components; ++i) {
            const int64_t blocks = int64_t(c.comp_info[i].width_in_blocks) * c.comp_info[i].height_in_blocks;
            if (fewest < 0 || blocks < fewest) fewest = blocks;
        }
        if (fewest > 0 && d.inputSize * 8 < fewest) throw EIEException(kDamagedMessage);
    }
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
        // The length tests come before memcmp, so a short marker is never read past its end. ICC
        // payloads skip a 14-byte chunk header.
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
            TakeExif(MarkerData(m), p);
        else if (m->marker == JPEG_APP0 + 13)
            TakeIptcResources(MarkerData(m), p);
        else if (m->marker == JPEG_APP0 + 2 && m->data_length > 14 &&
                 std::memcmp(m->data, "ICC_PROFILE", 11) == 0)
            p.InputICCProfile += MarkerData(m).substr(14);  // chunks arrive in order in practice
    }
    if (needW > 0 && needH > 0) {
        // The reduced path picks the denominator itself and uses libjpeg's simpler upsampling.
        c.do_fancy_upsampling = FALSE;
        c.scale_denom = PickScale(c, p, needW, needH);
    } else {
        c.scale_denom = unsigned(scaleDenom);
    }
    // With scale_num 1, libjpeg's output is each side divided by scale_denom and rounded up;
    // ScaleDenom supplies 1, 2, 4 or 8.
    c.scale_num = 1;
    c.dct_method = p.JPEG_DCTMethod == ioJPEG_IFAST ? JDCT_IFAST : p.JPEG_DCTMethod == ioJPEG_FLOAT ? JDCT_FLOAT
                                                                                                   : JDCT_ISLOW;
    // Both CMYK and YCCK come out as CMYK and are converted below; everything else decodes
    // straight to the bitmap's 3-byte BGR layout.
    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    c.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    // Output dimensions are computed and checked before any pixel memory exists.
    jpeg_calc_output_dimensions(&c);
    CheckImageSize(c.output_width, c.output_height);
    if (cmyk) d.row.resize(size_t(c.output_width) * 4);
    jpeg_start_decompress(&c);
    // The first band of rows is decoded before the bitmap exists: a small
    // file that lies about its size runs out of data there, before a
    // gigabyte of pixels is allocated and cleared.
    const uint32_t firstRows = std::min<uint32_t>(c.output_height, 64);
    const size_t rowBytes = size_t(c.output_width) * (cmyk ? 4 : 3);
    std::vector<uint8_t>& first = d.first;  // owned outside: longjmp skips destructors
    first.resize(rowBytes * firstRows);
    // Rows are read one at a time; output_scanline advances with each call and ends the loop.
    while (c.output_scanline < firstRows) {
        JSAMPROW r = first.data() + rowBytes * c.output_scanline;
        jpeg_read_scanlines(&c, &r, 1);
    }
    bmp.Allocate(int32_t(c.output_width), int32_t(c.output_height));
    for (uint32_t y = 0; y < c.output_height; ++y) {
        // Cancellation is polled every 64 rows, and only when the function object is non-empty.
        if (cancel && *cancel && y % 64 == 0 && (*cancel)()) throw EIEException(kCancelledMessage);
        JSAMPROW r;
        // First-band rows are already decoded: BGR rows are copied, while CMYK rows fall through
        // to the conversion.
        if (y < firstRows) {
            r = first.data() + rowBytes * y;
            if (!cmyk) {
                std::memcpy(bmp.Scanline(int32_t(y)), r, rowBytes);
                continue;
            }
        } else if (!cmyk) {
            r = bmp.Scanline(int32_t(y));
            jpeg_read_scanlines(&c, &r, 1);
            continue;
        } else {
            r = d.row.data();
            jpeg_read_scanlines(&c, &r, 1);
        }
        // Adobe writes CMYK inverted; that is what photo software produces.
        const bool inverted = c.saw_Adobe_marker;
        uint8_t* out = bmp.Scanline(int32_t(y));
        for (uint32_t x = 0; x < c.output_width; ++x) {
            int cc = r[4 * x], m = r[4 * x + 1], yy = r[4 * x + 2], k = r[4 * x + 3];
            if (!inverted) {
                cc = 255 - cc; m = 255 - m; yy = 255 - yy; k = 255 - k;
            }
            out[3 * x + 0] = uint8_t(yy * k / 255);
            out[3 * x + 1] = uint8_t(m * k / 255);
            out[3 * x + 2] = uint8_t(cc * k / 255);
        }
    }
    jpeg_finish_decompress(&c);
}

// Any other JPEG_Scale value decodes at full size.
int ScaleDenom(const TIOParams& p) {
    switch (p.JPEG_Scale) {
        case ioJPEG_HALF: return 2;
        case ioJPEG_QUARTER: return 4;
        case ioJPEG_EIGHTH: return 8;
        default: return 1;
    }
}

}  // namespace

// IPTC IIM records (0x1C, record, dataset, 16-bit length, data).
void TakeIptcRecords(const std::string& b, TIOParams& p) {
    // Each record has a 5-byte header. Parsing stops at a byte other than 0x1C, at an extended
    // length, or at a length that overruns the block. Example: 1C 02 78 00 05 then 5 bytes gives
    // record 2, dataset 0x78 and 5 bytes of data, and the next record starts at k = 10.
    size_t k = 0;
    while (k + 5 <= b.size() && uint8_t(b[k]) == 0x1C) {
        TIEIPTCItem item;
        item.Record = uint8_t(b[k + 1]);
        item.DataSet = uint8_t(b[k + 2]);
        const size_t len = (size_t(uint8_t(b[k + 3])) << 8) | uint8_t(b[k + 4]);
        if (len & 0x8000) return;  // extended lengths do not occur in photos
        if (k + 5 + len > b.size()) return;
        item.Data = b.substr(k + 5, len);
        p.IPTC_Info.push_back(std::move(item));
        k += 5 + len;
    }
}

// Pulls IPTC items from a Photoshop resource block (resource 0x0404).
void TakeIptcResources(const std::string& app13, TIOParams& p) {
    const std::string sig = "Photoshop 3.0";
    if (app13.compare(0, sig.size(), sig) != 0) return;
    // Resources start after the signature and its NUL. Each has "8BIM", a 2-byte id and a Pascal
    // name padded to an even length with its length byte, so an empty name takes 2 bytes and data
    // starts 12 bytes in.
    size_t i = sig.size() + 1;
    while (i + 12 <= app13.size() && app13.compare(i, 4, "8BIM") == 0) {
        const uint16_t id = uint16_t((uint8_t(app13[i + 4]) << 8) | uint8_t(app13[i + 5]));
        const size_t nameLen = uint8_t(app13[i + 6]);
        size_t at = i + 6 + ((nameLen + 2) & ~size_t(1));
        if (at + 4 > app13.size()) return;
        const uint32_t size = (uint32_t(uint8_t(app13[at])) << 24) | (uint32_t(uint8_t(app13[at + 1])) << 16) |
                              (uint32_t(uint8_t(app13[at + 2])) << 8) | uint32_t(uint8_t(app13[at + 3]));
        at += 4;
        // Compares against the remaining length, so at + size cannot overflow.
        if (size > app13.size() - at) return;
        if (id == 0x0404) TakeIptcRecords(app13.substr(at, size), p);
        // Resource data is padded to an even length.
        i = at + ((size + 1) & ~size_t(1));
    }
}

void ReadJpeg(const std::string& file, TIEBitmap& bmp, TIOParams& p, bool* damaged,
              const std::function<bool()>* cancel) {
    Decoder d(damaged);
    d.OpenFile(file);
    try {
        Decode(d, bmp, p, ScaleDenom(p), 0, 0, cancel);
    } catch (const EIEException& e) {
        // Only the damage message gets the file name added; all other errors pass through
        // unchanged, and the damage flag is only reported on success.
        if (std::strcmp(e.what(), kDamagedMessage) != 0) throw;
        throw EIEException("Cannot read \"" + file + "\": " + kDamagedMessage);
    }
    if (damaged) *damaged = d.damage.damaged;
}

void ReadJpegReduced(const std::string& file, TIEBitmap& bmp, TIOParams& p, int needW, int needH) {
    // A thumbnail shows what could be read.
    bool damaged = false;
    Decoder d(&damaged);
    d.OpenFile(file);
    Decode(d, bmp, p, 1, needW, needH);
}

void ReadJpegMemory(const std::string& data, TIEBitmap& bmp, TIOParams& p, int scaleDenom, int needW, int needH) {
    // libjpeg raises an error for empty data at once, before Decode could catch it.
    if (data.empty()) throw EIEException(kDamagedMessage);
    Decoder d(nullptr);
    // The size is known exactly, so the plausibility check always runs. jpeg_mem_src reads from
    // data in place, so data must outlive the decode.
    d.inputSize = int64_t(data.size());
    jpeg_mem_src(&d.cinfo, reinterpret_cast<const unsigned char*>(data.data()), (unsigned long)data.size());
    Decode(d, bmp, p, scaleDenom, needW, needH);
}

namespace {

// The encoding counterpart of Decoder; it keeps libjpeg's default warning handling.
struct Encoder {
    jpeg_compress_struct cinfo{};
    ErrorMgr err{};
    std::FILE* file = nullptr;
    std::vector<uint8_t> row;
    Encoder() {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = ErrorExit;
        jpeg_create_compress(&cinfo);
    }
    ~Encoder() {
        jpeg_destroy_compress(&cinfo);
        if (file) std::fclose(file);
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
};

void Encode(Encoder& e, const TIEBitmap& bmp, const TIOParams& p, const std::string& exif,
            const std::string& iptc = std::string()) {
    jpeg_compress_struct& c = e.cinfo;
    if (setjmp(e.err.jump)) throw EIEException(std::string("JPEG error: ") + e.err.message);
    c.image_width = JDIMENSION(bmp.Width());
    c.image_height = JDIMENSION(bmp.Height());
    const bool gray = p.JPEG_ColorSpace == ioJPEG_GRAYLEV;
    // Input is always the bitmap's 3-byte BGR rows. in_color_space must be set before
    // jpeg_set_defaults, and the settings after it override its defaults.
    c.input_components = 3;
    c.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&c);
    if (gray) jpeg_set_colorspace(&c, JCS_GRAYSCALE);
    else if (p.JPEG_ColorSpace == ioJPEG_RGB) jpeg_set_colorspace(&c, JCS_RGB);
    // TRUE keeps quantisation tables within baseline limits.
    jpeg_set_quality(&c, std::clamp(p.JPEG_Quality, 1, 100), TRUE);
    c.optimize_coding = p.JPEG_OptimalHuffman ? TRUE : FALSE;
    c.smoothing_factor = std::clamp(p.JPEG_Smooth, 0, 100);
    c.dct_method = p.JPEG_DCTMethod == ioJPEG_IFAST ? JDCT_IFAST : p.JPEG_DCTMethod == ioJPEG_FLOAT ? JDCT_FLOAT
                                                                                                   : JDCT_ISLOW;
    // Only the luma sampling factors change while chroma stays at 1, so MEDIUM gives h=2, v=1,
    // which is 4:2:2.
    if (!gray && c.jpeg_color_space == JCS_YCbCr) {
        // HIGH = 4:2:0 (the usual), MEDIUM = 4:2:2, NONE = 4:4:4.
        const int h = p.JPEG_CromaSubsampling == ioJPEG_NONE ? 1 : 2;
        const int v = p.JPEG_CromaSubsampling == ioJPEG_HIGH ? 2 : 1;
        c.comp_info[0].h_samp_factor = h;
        c.comp_info[0].v_samp_factor = v;
    }
    // Density fields are 16-bit; values out of range keep jpeg_set_defaults' density.
    if (p.DpiX > 0 && p.DpiY > 0 && p.DpiX <= 65535 && p.DpiY <= 65535) {
        c.density_unit = 1;
        c.X_density = UINT16(p.DpiX);
        c.Y_density = UINT16(p.DpiY);
    }
    // The progression script depends on the component count, so it follows the colour space
    // choice.
    if (p.JPEG_Progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // Markers can only be written after start_compress and before the first scanline.
    if (!exif.empty()) jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                                         unsigned(exif.size()));
    if (!iptc.empty()) jpeg_write_marker(&c, JPEG_APP0 + 13, reinterpret_cast<const JOCTET*>(iptc.data()),
                                         unsigned(iptc.size()));
    // 65533 is the most a marker can hold, because its 2-byte length field counts itself.
    for (const auto& m : p.JPEG_MarkerList)
        if (m.Data.size() <= 65533)
            jpeg_write_marker(&c, m.Type, reinterpret_cast<const JOCTET*>(m.Data.data()), unsigned(m.Data.size()));
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = const_cast<JSAMPROW>(bmp.Scanline(int32_t(c.next_scanline)));
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
}

}  // namespace

void WriteJpeg(const std::string& file, const TIEBitmap& bmp, const TIOParams& p) {
    std::string exif;
    // The APP1 payload is "Exif" plus two NULs, followed by the TIFF block.
    if (p.EXIF_HasEXIFData()) {
        exif = "Exif";
        exif.append(2, '\0');
        exif += p.MetaDataBlock();
        if (exif.size() > 65533) exif.clear();  // cannot fit one marker; dropped rather than split
    }
    std::string iptc;
    if (!p.IPTC_Info.empty()) {
        // IPTC goes into a Photoshop resource block (APP13), where readers look for it.
        std::string iim;
        for (const auto& it : p.IPTC_Info) {
            // Skips items whose length needs more than 15 bits or whose record or dataset does not
            // fit in one byte.
            if (it.Data.size() > 0x7FFF || it.Record < 0 || it.Record > 255 || it.DataSet < 0 || it.DataSet > 255)
                continue;
            iim += char(0x1C);
            iim += char(it.Record);
            iim += char(it.DataSet);
            iim += char(it.Data.size() >> 8);
            iim += char(it.Data.size() & 0xFF);
            iim += it.Data;
        }
        // 22 bytes: the signature with its NUL (14), "8BIM" (4), id 0x0404 (2) and an empty padded
        // name (2). TakeIptcResources reads exactly this layout.
        iptc = std::string("Photoshop 3.0\0" "8BIM\x04\x04\0\0", 22);
        // The resource size is written big-endian.
        for (int i = 3; i >= 0; --i) iptc += char(iim.size() >> (8 * i));
        iptc += iim;
        if (iim.size() & 1) iptc += '\0';
        if (iptc.size() > 65533) iptc.clear();  // cannot fit one marker; dropped rather than split
    }
    Encoder e;
    e.file = std::fopen(file.c_str(), "wb");
    if (!e.file) throw EIEException("Cannot create \"" + file + "\": " + std::strerror(errno));
    jpeg_stdio_dest(&e.cinfo, e.file);
    Encode(e, bmp, p, exif, iptc);
    // Write errors still buffered in stdio surface here, after compression has finished.
    if (std::fflush(e.file) != 0 || std::ferror(e.file))
        throw EIEException("Cannot write \"" + file + "\": " + std::strerror(errno));
}

std::string EncodeJpegMemory(const TIEBitmap& bmp, const TIOParams& p) {
    Encoder e;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates buf itself; the guard frees it whether Encode returns or throws,
    // after the return value has copied it.
    jpeg_mem_dest(&e.cinfo, &buf, &size);
    struct Free {
        unsigned char** b;
        ~Free() { std::free(*b); }
    } freeBuf{&buf};
    Encode(e, bmp, p, std::string());
    return std::string(reinterpret_cast<const char*>(buf), size);
}

void TakeExif(const std::string& block, TIOParams& p) {
    // Accepts the block with or without the "Exif\0\0" prefix. If parsing throws, EXIF_Data keeps
    // its earlier value.
    const std::string tiff = block.compare(0, 6, std::string("Exif\0\0", 6)) == 0 ? block.substr(6) : block;
    try {
        p.EXIF_Data = ParseExifTiff(tiff);
    } catch (const EIEException&) {
        // damaged EXIF: the image itself is still good
    }
}

}  // namespace tavelo::codec
