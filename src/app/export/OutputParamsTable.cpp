/*
 * Declares each output format's page as constant tables and finds a page by its extension.
 * OUT_FIELD turns one member of the parameter set into an integer getter and setter. The Check,
 * Slider, Number and List helpers fill in the parts of a control that its kind fixes. Fields built
 * from several members (JPEG 2000 mode, paper size, orientation) have their own functions that
 * read and rewrite those members. The enabled predicates tie a control to another field's current
 * value. J2000Mode reads quality and rate in the same order that SetJ2000Mode writes them.
 */
#include "app/export/OutputParamsTable.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavelo {

namespace {

// The member's name, turned into a string, becomes the field name. The getter casts the member to
// int and the setter casts back with the member's own type, so every value passes through int and
// the member must take that conversion.
#define OUT_FIELD(f)                                                  \
    TOutputField {                                                    \
        #f, [](const TIOParams& p) { return int(p.f); },              \
            [](TIOParams& p, int v) { p.f = decltype(p.f)(v); }       \
    }

using EnabledWhen = bool (*)(const TIOParams&);

// A check box is a list of the two values 0 and 1, with no items or suffix.
constexpr TOutputControl Check(TOutputField f, const char* caption, EnabledWhen en = nullptr) {
    return {f, TOutputControlKind::Check, caption, 0, 1, {}, nullptr, en};
}
constexpr TOutputControl Slider(TOutputField f, const char* caption, int min, int max, const char* suffix = nullptr,
                                EnabledWhen en = nullptr) {
    return {f, TOutputControlKind::Slider, caption, min, max, {}, suffix, en};
}
constexpr TOutputControl Number(TOutputField f, const char* caption, int min, int max, const char* suffix = nullptr,
                                EnabledWhen en = nullptr) {
    return {f, TOutputControlKind::Number, caption, min, max, {}, suffix, en};
}
// min and max stay 0 here; the items alone give the values a list can store.
constexpr TOutputControl List(TOutputField f, const char* caption, std::span<const TOutputItem> items,
                              EnabledWhen en = nullptr) {
    return {f, TOutputControlKind::List, caption, 0, 0, items, nullptr, en};
}

// ---- JPEG ----

const TOutputItem kChroma[] = {
    {"4:2:0 (smallest files)", ioJPEG_HIGH},
    {"4:2:2", ioJPEG_MEDIUM},
    {"4:4:4 (best color)", ioJPEG_NONE},
};
const TOutputItem kDct[] = {
    {"Accurate integer", ioJPEG_ISLOW},
    {"Fast integer", ioJPEG_IFAST},
    {"Floating point", ioJPEG_FLOAT},
};
const TOutputControl kJpeg[] = {
    Slider(OUT_FIELD(JPEG_Quality), "Quality", 1, 100),
    Slider(OUT_FIELD(JPEG_Smooth), "Smoothing", 0, 100),
    List(OUT_FIELD(JPEG_CromaSubsampling), "Chroma subsampling", kChroma),
    List(OUT_FIELD(JPEG_DCTMethod), "DCT method", kDct),
    Check(OUT_FIELD(JPEG_Progressive), "Progressive"),
    Check(OUT_FIELD(JPEG_OptimalHuffman), "Optimal Huffman coding"),
};

// ---- TIFF ----

// The compressions the TIFF writer can produce ("old JPEG" and "unknown" it cannot).
const TOutputItem kTiffCompression[] = {
    {"None", ioTIFF_UNCOMPRESSED},
    {"LZW", ioTIFF_LZW},
    {"ZIP", ioTIFF_ZIP},
    {"Deflate", ioTIFF_DEFLATE},
    {"PackBits", ioTIFF_PACKBITS},
    {"JPEG", ioTIFF_JPEG},
    {"CCITT 1D (black and white)", ioTIFF_CCITT1D},
    {"G3 Fax 1D (black and white)", ioTIFF_G3FAX1D},
    {"G3 Fax 2D (black and white)", ioTIFF_G3FAX2D},
    {"G4 Fax (black and white)", ioTIFF_G4FAX},
};
// 0 fast, 1 normal, 2 best: what the writer turns into zlib levels.
const TOutputItem kZipLevel[] = {
    {"Fast", 0},
    {"Normal", 1},
    {"Best", 2},
};
const TOutputItem kByteOrder[] = {
    {"Little-endian (Intel)", ioLittleEndian},
    {"Big-endian (Motorola)", ioBigEndian},
};
bool TiffIsJpeg(const TIOParams& p) { return p.TIFF_Compression == ioTIFF_JPEG; }
// The ZIP level stays enabled for both ZIP and Deflate, since both take the same level setting.
bool TiffIsZip(const TIOParams& p) { return p.TIFF_Compression == ioTIFF_ZIP || p.TIFF_Compression == ioTIFF_DEFLATE; }
const TOutputControl kTiff[] = {
    List(OUT_FIELD(TIFF_Compression), "Compression", kTiffCompression),
    Slider(OUT_FIELD(TIFF_JPEGQuality), "JPEG quality", 1, 100, nullptr, TiffIsJpeg),
    List(OUT_FIELD(TIFF_ZIPCompression), "ZIP level", kZipLevel, TiffIsZip),
    List(OUT_FIELD(TIFF_ByteOrder), "Byte order", kByteOrder),
};

// ---- PNG, GIF, BMP, PCX, TGA ----

const TOutputItem kPngFilter[] = {
    {"None", ioPNG_FILTER_NONE},
    {"Sub", ioPNG_FILTER_SUB},
    {"Up", ioPNG_FILTER_UP},
    {"Average", ioPNG_FILTER_AVG},
    {"Paeth", ioPNG_FILTER_PAETH},
    {"Adaptive (all filters)", ioPNG_FILTER_ALL},
};
const TOutputControl kPng[] = {
    Slider(OUT_FIELD(PNG_Compression), "Compression level", 0, 9),
    List(OUT_FIELD(PNG_Filter), "Filter", kPngFilter),
    Check(OUT_FIELD(PNG_Interlaced), "Interlaced"),
};

const TOutputControl kGif[] = {
    Check(OUT_FIELD(GIF_Interlaced), "Interlaced"),
};

const TOutputItem kBmpCompression[] = {
    {"None", ioBMP_UNCOMPRESSED},
    {"RLE (256 colors or fewer)", ioBMP_RLE},
};
const TOutputControl kBmp[] = {
    List(OUT_FIELD(BMP_Compression), "Compression", kBmpCompression),
};

const TOutputItem kPcxCompression[] = {
    {"None", ioPCX_UNCOMPRESSED},
    {"RLE", ioPCX_RLE},
};
const TOutputControl kPcx[] = {
    List(OUT_FIELD(PCX_Compression), "Compression", kPcxCompression),
};

const TOutputControl kTga[] = {
    Check(OUT_FIELD(TGA_Compressed), "RLE compression"),
};

// ---- JPEG 2000 ----

void SetJ2000Mode(TIOParams& p, int mode) {
    // Choosing the mode already in force returns at once, so a rate or quality the user set is not
    // reset to the defaults below.
    if (mode == J2000Mode(p)) return;
    switch (mode) {
        case j2kRate:
            p.J2000_Quality = 100.0;  // a quality of 100 leaves the rate in charge
            // A rate already inside (0, 1) is kept; otherwise it becomes 0.95. Quality 100 lies
            // outside the open range that J2000Mode tests, so the mode then reads as rate.
            if (!(p.J2000_Rate > 0 && p.J2000_Rate < 1)) p.J2000_Rate = 0.95;
            break;
        case j2kQuality:
            // 40 lies inside (0, 100), so J2000Mode reports quality whatever the rate holds.
            p.J2000_Quality = 40.0;
            break;
        case j2kLossless:
            p.J2000_Quality = 100.0;
            // Quality 100 and rate 1 both fall outside the open ranges, so the mode reads back as
            // lossless.
            p.J2000_Rate = 1.0;
            break;
        default: break;
    }
}
const TOutputItem kJ2000Mode[] = {
    {"Rate", j2kRate},
    {"Quality (PSNR)", j2kQuality},
    {"Lossless", j2kLossless},
};
const TOutputItem kJ2000ColorSpace[] = {
    {"Grayscale", ioJ2000_GRAYLEV},
    {"RGB", ioJ2000_RGB},
    {"YCbCr", ioJ2000_YCbCr},
};
bool J2000ByRate(const TIOParams& p) { return J2000Mode(p) == j2kRate; }
bool J2000ByQuality(const TIOParams& p) { return J2000Mode(p) == j2kQuality; }
// The rate slider shows J2000_Rate times 100, rounded: 0.95 shows 95, and moving the slider to 42
// stores 0.42. The quality box accepts 10..99 only, which keeps it inside (0, 100), so editing it
// never changes the mode.
const TOutputControl kJ2000[] = {
    List({"J2000_Mode", [](const TIOParams& p) { return int(J2000Mode(p)); }, SetJ2000Mode}, "Compression", kJ2000Mode),
    // The rate is the part of the uncompressed size kept, shown in percent.
    Slider({"J2000_Rate", [](const TIOParams& p) { return int(std::lround(p.J2000_Rate * 100)); },
            [](TIOParams& p, int v) { p.J2000_Rate = v / 100.0; }},
           "Rate", 1, 99, "%", J2000ByRate),
    Number({"J2000_Quality", [](const TIOParams& p) { return int(std::lround(p.J2000_Quality)); },
            [](TIOParams& p, int v) { p.J2000_Quality = v; }},
           "Quality (PSNR)", 10, 99, "dB", J2000ByQuality),
    List(OUT_FIELD(J2000_ColorSpace), "Color space", kJ2000ColorSpace),
    Number(OUT_FIELD(J2000_SubSamplingH), "Horizontal subsampling", 1, 4),
    Number(OUT_FIELD(J2000_SubSamplingV), "Vertical subsampling", 1, 4),
};

// ---- PDF ----

const TPaperSize kPapers[] = {
    {"A3", 842, 1191}, {"A4", 595, 842},    {"A5", 420, 595},      {"B5", 499, 709},
    {"Letter", 612, 792}, {"Legal", 612, 1008}, {"Tabloid", 792, 1224},
};
// The paper list's values: 0 a page of the photo's own size, 1.. the sizes
// above, -1 any other size (kept as it is until another is chosen).
constexpr int kPhotoSizePaper = 0, kCustomPaper = -1;
// The shorter and longer sides are compared, so a landscape sheet matches its entry too: 842 x 595
// gives 2 (A4). A page with one side 0 and the other positive matches nothing and reads as custom.
int PaperOf(const TIOParams& p) {
    const int32_t w = p.PDF_PaperWidth, h = p.PDF_PaperHeight;
    if (w <= 0 && h <= 0) return kPhotoSizePaper;
    for (size_t i = 0; i < std::size(kPapers); ++i)
        if (std::min(w, h) == kPapers[i].width && std::max(w, h) == kPapers[i].height) return int(i) + 1;
    return kCustomPaper;
}
void SetPaper(TIOParams& p, int v) {
    // Choosing Custom, or the paper already set, changes nothing, so an odd size survives until a
    // listed size replaces it.
    if (v == kCustomPaper || v == PaperOf(p)) return;
    if (v == kPhotoSizePaper) {
        p.PDF_PaperWidth = p.PDF_PaperHeight = 0;
        return;
    }
    // Values outside the list are ignored.
    if (v < 1 || v > int(std::size(kPapers))) return;
    // Orientation is read before the sides are overwritten, so a landscape page stays landscape.
    // For example, Letter at 792 x 612 becomes A4 at 842 x 595. A photo-size page (0 x 0) turns
    // upright.
    const bool landscape = p.PDF_PaperWidth > p.PDF_PaperHeight;
    p.PDF_PaperWidth = kPapers[v - 1].width;
    p.PDF_PaperHeight = kPapers[v - 1].height;
    if (landscape) std::swap(p.PDF_PaperWidth, p.PDF_PaperHeight);
}
// Values 1..7 are indexes into kPapers plus one, matching PaperOf, so this list must keep the
// order of kPapers.
const TOutputItem kPaper[] = {
    {"Photo size", kPhotoSizePaper},
    {"A3", 1}, {"A4", 2}, {"A5", 3}, {"B5", 4}, {"Letter", 5}, {"Legal", 6}, {"Tabloid", 7},
    {"Custom", kCustomPaper},
};
const TOutputItem kOrientation[] = {
    {"Portrait", 0},
    {"Landscape", 1},
};
// Orientation applies only to a fixed paper; a photo-size page has no sides to swap.
bool HasPaper(const TIOParams& p) { return p.PDF_PaperWidth > 0 && p.PDF_PaperHeight > 0; }
const TOutputItem kPdfCompression[] = {
    {"None", ioPDF_UNCOMPRESSED}, {"RLE", ioPDF_RLE},   {"G4 Fax", ioPDF_G4FAX},
    {"G3 Fax 2D", ioPDF_G3FAX2D}, {"JPEG", ioPDF_JPEG}, {"LZW", ioPDF_LZW},
};
bool PdfIsJpeg(const TIOParams& p) { return p.PDF_Compression == ioPDF_JPEG; }
const TOutputControl kPdf[] = {
    List({"PDF_PaperSize", PaperOf, SetPaper}, "Paper size", kPaper),
    List({"PDF_Orientation", [](const TIOParams& p) { return p.PDF_PaperWidth > p.PDF_PaperHeight ? 1 : 0; },
          [](TIOParams& p, int v) {
              // The sides are swapped only when the chosen orientation differs from the current
              // one. A square sheet always reads as portrait, because swapping equal sides changes
              // nothing.
              if ((v == 1) != (p.PDF_PaperWidth > p.PDF_PaperHeight)) std::swap(p.PDF_PaperWidth, p.PDF_PaperHeight);
          }},
         "Orientation", kOrientation, HasPaper),
    Number(OUT_FIELD(PDF_PageMargin), "Margin", 0, 288, "pt"),
    List(OUT_FIELD(PDF_Compression), "Compression", kPdfCompression),
    // The picture of a PDF with JPEG compression is a JPEG made with the JPEG settings.
    Slider(OUT_FIELD(JPEG_Quality), "JPEG quality", 1, 100, nullptr, PdfIsJpeg),
};

#undef OUT_FIELD

// OutputPages returns the pages in this order.
const TOutputPage kPages[] = {
    {".jpg", "JPEG Options", kJpeg},
    {".png", "PNG Options", kPng},
    {".bmp", "BMP Options", kBmp},
    {".tif", "TIFF Options", kTiff},
    {".gif", "GIF Options", kGif},
    {".tga", "TGA Options", kTga},
    {".pdf", "PDF Options", kPdf},
    {".j2k", "JPEG 2000 Options", kJ2000},
    {".pcx", "PCX Options", kPcx},
};

}  // namespace

// Examples: quality 100 with rate 0.95 gives rate; quality 40 gives quality at any rate; quality
// 100 with rate 1 gives lossless.
TJ2000Mode J2000Mode(const TIOParams& p) {
    // The encoder's own order: a quality inside (0, 100) wins, then a rate inside (0, 1).
    if (p.J2000_Quality > 0 && p.J2000_Quality < 100) return j2kQuality;
    if (p.J2000_Rate > 0 && p.J2000_Rate < 1) return j2kRate;
    return j2kLossless;
}

std::span<const TOutputPage> OutputPages() { return kPages; }

// A linear search with an exact string match, so ".JPG" or "jpg" finds no page.
const TOutputPage* OutputPageFor(const std::string& extension) {
    for (const TOutputPage& page : kPages)
        if (extension == page.extension) return &page;
    return nullptr;
}

std::span<const TPaperSize> PaperSizes() { return kPapers; }

}  // namespace tavelo
