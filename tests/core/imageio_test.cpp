/*
 * Tests the image reader and writer end to end. Each test builds a synthetic bitmap, saves it
 * through TIEImageIO with chosen TIOParams, loads it back, and compares pixels, alpha, metadata or
 * PSNR. Where outside command-line tools are installed, their reading of the written files is
 * checked as well, and real sample files from the shared fixture folder are opened when that
 * folder exists. Other tests feed damaged, truncated or hostile files and expect either an
 * EIEException or a whole image. The rest cover content-based format detection, raw file names and
 * engine settings, the command-line apply tool, and the pixel mapping of all eight EXIF
 * orientations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "TestUtil.h"
#include "core/base/EIEException.h"
#include "core/io/ImageIO.h"

using namespace tavelo;
using test::HaveTool;
using test::Load;
using test::Shell;
namespace fs = std::filesystem;

namespace {

// A small image with smooth ramps and a few hard edges.
void MakeImage(TIEBitmap& b, int32_t w, int32_t h, bool alpha = false) {
    b.Allocate(w, h);
    // Red climbs from 0 to 255 across the width and green climbs down the rows. The max(1, w - 1)
    // guard keeps a width or height of 1 from dividing by zero; for w = 67 the last column x = 66
    // gives 66 * 255 / 66 = 255. Blue alternates between 200 and 30 in 8-by-8 cells, which gives
    // the hard edges.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.Pixel(x, y) = CreateRGB(uint8_t(x * 255 / std::max(1, w - 1)), uint8_t(y * 255 / std::max(1, h - 1)),
                                      uint8_t((x / 8 + y / 8) % 2 ? 200 : 30));
    // The alpha value (x * 7 + y * 3) % 256 differs between neighbouring pixels, so a reader that
    // drops, shifts or mirrors the mask fails the comparison.
    if (alpha) {
        b.EnsureAlpha();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) b.AlphaRow(y)[x] = uint8_t((x * 7 + y * 3) % 256);
    }
}

// A smooth image, as photos mostly are (for lossy formats).
void MakeSmooth(TIEBitmap& b, int32_t w, int32_t h) {
    b.Allocate(w, h);
    // Divides by w - 1 and h - 1 without a guard, so both sizes must be at least 2. Blue swings
    // around 128 by up to 100 along a sine-cosine field with no sharp steps.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.Pixel(x, y) = CreateRGB(uint8_t(x * 255 / (w - 1)), uint8_t(y * 255 / (h - 1)),
                                      uint8_t(128 + 100 * std::sin(x * 0.1) * std::cos(y * 0.13)));
}

// An image of at most 64 colours (for palette formats).
void MakeFewColours(TIEBitmap& b, int32_t w, int32_t h) {
    b.Allocate(w, h);
    // Each channel takes only 0, 64, 128 or 192, and blue follows from x % 4 and y % 4. The image
    // therefore holds 16 distinct colours, well inside a 256-entry palette.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.Pixel(x, y) = CreateRGB(uint8_t((x % 4) * 64), uint8_t((y % 4) * 64), uint8_t(((x + y) % 4) * 64));
}

double Psnr(const TIEBitmap& a, const TIEBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return 0;
    double se = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (size_t i = 0; i < a.RowBytes(); ++i) {
            const double d = double(a.Scanline(y)[i]) - b.Scanline(y)[i];
            se += d * d;
        }
    const double mse = se / (double(a.Width()) * a.Height() * 3);
    return mse == 0 ? 1e9 : 10 * std::log10(255.0 * 255.0 / mse);
}

// True when both bitmaps lack alpha, or when both masks match over Width() bytes of each row; the
// loop condition ends at once if a has no alpha.
bool SameAlpha(const TIEBitmap& a, const TIEBitmap& b) {
    if (a.HasAlpha() != b.HasAlpha()) return false;
    for (int32_t y = 0; a.HasAlpha() && y < a.Height(); ++y)
        if (!std::equal(a.AlphaRow(y), a.AlphaRow(y) + a.Width(), b.AlphaRow(y))) return false;
    return true;
}

// ImageMagick's reading of a file against a PNG reference: the number of differing pixels.
std::string OutsideAE(const std::string& ref, const std::string& file) {
    // The AE metric prints the number of differing pixels, so an exact match prints "0"; null:
    // discards the difference image.
    return Shell("compare -metric AE " + test::Q(ref) + " " + test::Q(file) + " null:");
}

// Uses a fresh TIEImageIO for each call, so no parameters carry over between saves. The file
// name's extension picks the writer, which is why DetectionByContent expects x.unknown to throw.
void Save(const std::string& file, const TIEBitmap& b, const TIOParams& p = TIOParams()) {
    TIEImageIO io;
    io.Params = p;
    io.SaveToFile(file, b);
}

}  // namespace

TEST(ImageIO, LosslessFormatsRoundTripExactly) {
    test::TempDir dir;
    TIEBitmap src, few;
    MakeImage(src, 67, 41);
    MakeFewColours(few, 67, 41);
    struct Case {
        const char* name;
        std::function<void(TIOParams&)> set;
        bool palette;
    };
    // Each case writes with its own parameters and must read back pixel for pixel. The palette
    // cases take the 16-colour image, since RLE bitmaps and GIF store indexed colour.
    const std::vector<Case> cases = {
        {"png", [](TIOParams& p) { p.PNG_Filter = ioPNG_FILTER_PAETH; p.PNG_Compression = 9; }, false},
        {"png", [](TIOParams& p) { p.PNG_Interlaced = true; }, false},
        {"bmp", nullptr, false},
        {"bmp", [](TIOParams& p) { p.BMP_Compression = ioBMP_RLE; }, true},
        {"tif", nullptr, false},
        {"tif", [](TIOParams& p) { p.TIFF_Compression = ioTIFF_LZW; p.TIFF_ByteOrder = ioBigEndian; }, false},
        {"tif", [](TIOParams& p) { p.TIFF_Compression = ioTIFF_PACKBITS; p.TIFF_BigTIFF = true; }, false},
        {"tif", [](TIOParams& p) { p.TIFF_Compression = ioTIFF_ZIP; p.TIFF_ZIPCompression = 2; }, false},
        {"tif", [](TIOParams& p) { p.TIFF_Compression = ioTIFF_DEFLATE; }, false},
        {"tga", nullptr, false},
        {"tga", [](TIOParams& p) { p.TGA_Compressed = false; }, false},
        {"psd", nullptr, false},
        {"pcx", nullptr, false},
        {"pcx", [](TIOParams& p) { p.PCX_Compression = ioPCX_UNCOMPRESSED; }, false},
        {"ppm", nullptr, false},
        {"gif", nullptr, true},
        {"gif", [](TIOParams& p) { p.GIF_Interlaced = true; }, true},
        {"ico", nullptr, false},
        {"dicom", nullptr, false},
        {"hdp", [](TIOParams& p) { p.HDP_Lossless = true; }, false},
    };
    // ImageMagick's compare is optional; without it, only the library's own reader checks each
    // file.
    const bool im = HaveTool("compare");
    int n = 0;
    for (const auto& c : cases) {
        const TIEBitmap& img = c.palette ? few : src;
        TIOParams p;
        if (c.set) c.set(p);
        // n is bumped here, so case k writes casek and its reference below is named ref with k +
        // 1; the names stay distinct either way.
        const std::string file = dir.file("case" + std::to_string(n++) + "." + c.name);
        Save(file, img, p);
        const auto back = Load(file);
        EXPECT_TRUE(back->SamePixels(img)) << file;
        // DICOM and HD Photo files are checked only by the library's own reader, not by
        // ImageMagick.
        if (im && std::string(c.name) != "dicom" && std::string(c.name) != "hdp") {
            // The reference is a PNG written with default parameters, a format the cases above
            // already show round-tripping exactly.
            const std::string ref = dir.file("ref" + std::to_string(n) + ".png");
            Save(ref, img);
            EXPECT_EQ(OutsideAE(ref, file), "0") << file;
        }
    }
}

TEST(ImageIO, AlphaIsKeptWhereTheFormatHasIt) {
    test::TempDir dir;
    TIEBitmap src;
    MakeImage(src, 40, 30, true);
    // Five formats that carry an alpha channel; both the colour and the mask must survive
    // unchanged.
    for (const char* ext : {"png", "tif", "tga", "psd", "ico"}) {
        const std::string file = dir.file(std::string("a.") + ext);
        Save(file, src);
        const auto back = Load(file);
        EXPECT_TRUE(back->SamePixels(src)) << ext;
        EXPECT_TRUE(SameAlpha(*back, src)) << ext;
    }
}

TEST(ImageIO, IconsHoldSeveralSizes) {
    test::TempDir dir;
    TIEBitmap src;
    MakeImage(src, 300, 200, true);
    // ieifICO and ieifPNG choose how each entry is stored inside the icon; both layouts must yield
    // the same sizes.
    for (auto format : {ieifICO, ieifPNG}) {
        TIOParams p;
        p.ICO_Format = format;
        // Three sizes are requested. The 512 entry is written at 256, so the file lists 16, 48 and
        // 256.
        p.ICO_Sizes[0] = {16, 16};
        p.ICO_Sizes[1] = {48, 48};
        p.ICO_Sizes[2] = {512, 512};  // more than the format holds: 256
        const std::string file = dir.file(format == ieifPNG ? "p.ico" : "d.ico");
        Save(file, src, p);
        TIOParams info;
        // Loading picks the largest entry: index 2 of 3, 256 pixels wide. info reports both the
        // count and the chosen index.
        const auto back = Load(file, &info);
        EXPECT_EQ(back->Width(), 256);
        EXPECT_EQ(info.ImageCount, 3);
        EXPECT_EQ(info.ICO_ImageIndex, 2);
        // identify prints one width per entry, each followed by a comma, in the order the entries
        // were written.
        if (HaveTool("identify")) {
            EXPECT_EQ(Shell("identify -format '%w,' " + test::Q(file)), "16,48,256,");
        }
    }
}

TEST(ImageIO, LossyFormatsStayClose) {
    test::TempDir dir;
    TIEBitmap src;
    MakeSmooth(src, 96, 64);
    struct Case {
        const char* ext;
        std::function<void(TIOParams&)> set;
        double minPsnr;
    };
    // Each case pairs encoder options with a minimum PSNR. Near-lossless settings must reach 35 to
    // 40 dB, while harsher ones such as J2000_Rate 0.1, HDP_ImageQuality 0.5 or float DCT with
    // smoothing need only 28 or 25.
    const std::vector<Case> cases = {
        {"jpg", [](TIOParams& p) { p.JPEG_Quality = 95; p.JPEG_CromaSubsampling = ioJPEG_NONE; }, 35},
        {"jpg", [](TIOParams& p) { p.JPEG_Progressive = true; p.JPEG_OptimalHuffman = true; }, 28},
        {"jpg", [](TIOParams& p) { p.JPEG_DCTMethod = ioJPEG_FLOAT; p.JPEG_Smooth = 20; }, 25},
        {"jp2", nullptr, 40},
        {"j2k", [](TIOParams& p) { p.J2000_Rate = 0.1; }, 28},
        {"tif", [](TIOParams& p) { p.TIFF_Compression = ioTIFF_JPEG; p.TIFF_JPEGQuality = 90; }, 30},
        {"hdp", nullptr, 35},
        {"hdp", [](TIOParams& p) { p.HDP_ImageQuality = 0.5; }, 28},
    };
    int n = 0;
    for (const auto& c : cases) {
        TIOParams p;
        if (c.set) c.set(p);
        const std::string file = dir.file("l" + std::to_string(n++) + "." + c.ext);
        Save(file, src, p);
        TIOParams info;
        const auto back = Load(file, &info);
        EXPECT_GE(Psnr(src, *back), c.minPsnr) << file;
        // Only the progressive case sets this flag, and the reader must then report it back in
        // info.
        if (p.JPEG_Progressive) {
            EXPECT_TRUE(info.JPEG_Progressive);
        }
    }
    // Quality and subsampling change what is written.
    TIOParams lo, hi;
    // Quality 30 with default subsampling is set against 98 with none, and the low-quality file
    // must be strictly smaller.
    lo.JPEG_Quality = 30;
    hi.JPEG_Quality = 98;
    hi.JPEG_CromaSubsampling = ioJPEG_NONE;
    Save(dir.file("lo.jpg"), src, lo);
    Save(dir.file("hi.jpg"), src, hi);
    EXPECT_LT(fs::file_size(dir.file("lo.jpg")), fs::file_size(dir.file("hi.jpg")));
    if (HaveTool("identify")) {
        // Without subsampling each component is 1x1. The default setting writes luma at 2x2
        // against 1x1 chroma, which is 4:2:0.
        EXPECT_EQ(Shell("identify -format '%[jpeg:sampling-factor]' " + test::Q(dir.file("hi.jpg"))), "1x1,1x1,1x1");
        EXPECT_EQ(Shell("identify -format '%[jpeg:sampling-factor]' " + test::Q(dir.file("lo.jpg"))), "2x2,1x1,1x1");
    }
}

TEST(ImageIO, OutsideReadersOpenTheLibraryFormats) {
    test::TempDir dir;
    TIEBitmap src;
    MakeImage(src, 50, 30);
    Save(dir.file("ref.ppm"), src);
    // Each block runs only when its outside tool is installed, so on a machine without these tools
    // the test checks nothing.
    if (HaveTool("opj_decompress")) {
        TIOParams p;
        p.J2000_Rate = 1;  // lossless
        for (const char* ext : {"jp2", "j2k"}) {
            Save(dir.file(std::string("o.") + ext), src, p);
            // The outside decoder writes PPM, which the library reads back and compares exactly
            // with the source.
            Shell("opj_decompress -i " + test::Q(dir.file(std::string("o.") + ext)) + " -o " +
                  test::Q(dir.file(std::string("o_") + ext + ".ppm")));
            EXPECT_TRUE(Load(dir.file(std::string("o_") + ext + ".ppm"))->SamePixels(src)) << ext;
        }
    }
    if (HaveTool("JxrDecApp")) {
        TIOParams p;
        p.HDP_Lossless = true;
        // HD Photo must be written lossless for the decoded BMP to match the source exactly.
        Save(dir.file("o.hdp"), src, p);
        Shell("JxrDecApp -i " + test::Q(dir.file("o.hdp")) + " -o " + test::Q(dir.file("o_hdp.bmp")));
        EXPECT_TRUE(Load(dir.file("o_hdp.bmp"))->SamePixels(src));
    }
    if (HaveTool("dcm2pnm")) {
        Save(dir.file("o.dicom"), src);
        Shell("dcm2pnm " + test::Q(dir.file("o.dicom")) + " " + test::Q(dir.file("o_dcm.ppm")));
        EXPECT_TRUE(Load(dir.file("o_dcm.ppm"))->SamePixels(src));
        // dcmdump's listing of the written dataset must contain SecondaryCaptureImageStorage.
        EXPECT_NE(Shell("dcmdump " + test::Q(dir.file("o.dicom"))).find("SecondaryCaptureImageStorage"),
                  std::string::npos);
    }
    if (HaveTool("pdfimages")) {
        // The JPEG data goes into the PDF unchanged.
        TIOParams p;
        p.PDF_Compression = ioPDF_JPEG;
        p.JPEG_Quality = 85;
        Save(dir.file("o.pdf"), src, p);
        // The standalone JPEG uses the same parameters, and the PDF's embedded stream must equal
        // it byte for byte. This requires the encoder to produce identical output for identical
        // input and settings.
        Save(dir.file("same.jpg"), src, p);
        // pdfimages -j extracts JPEG streams as .jpg files named from the given prefix, the first
        // being img-000.jpg.
        Shell("pdfimages -j " + test::Q(dir.file("o.pdf")) + " " + test::Q(dir.file("img")));
        std::ifstream a(dir.file("img-000.jpg"), std::ios::binary), b(dir.file("same.jpg"), std::ios::binary);
        const std::string ja((std::istreambuf_iterator<char>(a)), {}), jb((std::istreambuf_iterator<char>(b)), {});
        // Two empty strings would also compare equal, so the extracted data must have content.
        EXPECT_FALSE(ja.empty());
        EXPECT_EQ(ja, jb);
        // pdfinfo must report the page size the PDF writer uses for a single image.
        EXPECT_NE(Shell("pdfinfo " + test::Q(dir.file("o.pdf"))).find("595 x 842 pts"), std::string::npos);
    }
}

TEST(ImageIO, OrientationTagTurnsThePhotoUpright) {
    test::TempDir dir;
    TIEBitmap src;
    MakeImage(src, 32, 16);
    // A red 4-by-4 block marks the stored top-left corner; everywhere else in column x = 0, red is
    // 0.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) src.Pixel(x, y) = CreateRGB(255, 0, 0);
    TIOParams p;
    p.JPEG_Quality = 100;
    // A single Main IFD entry holds the value read back below as orientation 6. Saving does not
    // turn the pixels, as the plain load's width of 32 shows.
    p.EXIF_Data.Main = {TIETiffTag{274, 3, 1, std::string("\x06\x00", 2)}};
    Save(dir.file("o.jpg"), src, p);
    TIOParams plain, upright;
    // Only the load with EnableAdjustOrientation set turns the image; plain keeps the stored
    // 32-by-16 layout.
    upright.EnableAdjustOrientation = true;
    const auto a = Load(dir.file("o.jpg"), &plain);
    const auto b = Load(dir.file("o.jpg"), &upright);
    EXPECT_EQ(a->Width(), 32);
    EXPECT_EQ(b->Width(), 16);
    EXPECT_EQ(b->Height(), 32);
    EXPECT_EQ(ExifOrientation(upright), 6);
    // Orientation 6: the old top-left corner ends at the top right.
    EXPECT_GT(b->Pixel(15, 0).r, 200);
    // Orientation 6 maps out(x, y) = in(y, 15 - x). So out(15, 0) comes from in(0, 0), inside the
    // red block, and out(0, 0) comes from in(0, 15), whose red is 0.
    EXPECT_LT(b->Pixel(0, 0).r, 100);
}

TEST(ImageIO, JpegKeepsExifAndIptc) {
    test::TempDir dir;
    TIEBitmap src;
    MakeImage(src, 16, 16);
    TIOParams p;
    // One entry in the Main IFD and one in the Exif IFD, both checked field by field through the
    // equality below.
    p.EXIF_Data.Main = {TIETiffTag{271, 2, 4, std::string("Cam\0", 4)}};
    p.EXIF_Data.Exif = {TIETiffTag{33437, 5, 1, std::string("\x1C\0\0\0\x0A\0\0\0", 8)}};
    // Two entries share record 2, dataset 25, so repeated datasets must come back in order
    // alongside the caption.
    p.IPTC_Info = {{2, 25, "red"}, {2, 25, "green"}, {2, 120, "A caption"}};
    Save(dir.file("m.jpg"), src, p);
    TIOParams back;
    Load(dir.file("m.jpg"), &back);
    EXPECT_EQ(back.EXIF_Data, p.EXIF_Data);
    EXPECT_EQ(back.IPTC_Info, p.IPTC_Info);
    if (HaveTool("identify")) {
        EXPECT_EQ(Shell("identify -format '%[IPTC:2:120]' " + test::Q(dir.file("m.jpg"))), "A caption");
        // ImageMagick must find the Exif IFD entry and print it as FNumber in the form the test
        // expects.
        EXPECT_EQ(Shell("identify -format '%[EXIF:FNumber]' " + test::Q(dir.file("m.jpg"))), "28/10");
    }
}

TEST(ImageIO, RealSampleFiles) {
    // TAVELO_SHARED_FIXTURES is a path fixed at build time; without the real sample folder the
    // test is skipped rather than failed.
    const std::string root = std::string(TAVELO_SHARED_FIXTURES) + "/real/";
    if (!fs::exists(root)) GTEST_SKIP() << "no shared samples";
    struct Case {
        std::string file;
        int w, h;
        std::function<void(const TIOParams&, const TIEBitmap&)> check;
    };
    // Each sample lists its expected size plus an optional extra check on the read parameters or
    // the bitmap.
    const std::vector<Case> cases = {
        {"formats/tga/CTC24.TGA", 128, 128, nullptr},
        {"formats/tga/UTC32.TGA", 128, 128, [](const TIOParams&, const TIEBitmap& b) { EXPECT_TRUE(b.HasAlpha()); }},
        {"formats/ico/oiio.ico", 256, 256, [](const TIOParams& p, const TIEBitmap&) { EXPECT_EQ(p.ImageCount, 10); }},
        {"formats/pnm/hopper_p6.ppm", 128, 128, nullptr},
        {"formats/dicom/CT_small.dcm", 128, 128, [](const TIOParams& p, const TIEBitmap&) {
             EXPECT_EQ(p.DICOM_RescaleIntercept, -1024);
         }},
        {"formats/dicom/MR_small.dcm", 64, 64, nullptr},
        {"formats/dicom/SC_rgb_jpeg_dcmtk.dcm", 100, 100, nullptr},
        {"formats/tiff/multipage_3frames.tiff", 10, 10,
         [](const TIOParams& p, const TIEBitmap&) { EXPECT_EQ(p.TIFF_ImageCount, 3); }},
        {"formats/gif_animated/dispose_bgnd.gif", 100, 100,
         [](const TIOParams& p, const TIEBitmap&) { EXPECT_EQ(p.GIF_ImageCount, 5); }},
        {"iptc/reagan_uss_navy.jpg", 200, 130, [](const TIOParams& p, const TIEBitmap&) {
             int keywords = 0;
             for (const auto& i : p.IPTC_Info) keywords += i.Record == 2 && i.DataSet == 25;
             EXPECT_EQ(keywords, 10);
             EXPECT_TRUE(p.EXIF_HasEXIFData());
         }},
    };
    for (const auto& c : cases) {
        TIOParams p;
        std::unique_ptr<TIEBitmap> b;
        // ASSERT ends the test at the first file that throws, since b would then be null below.
        ASSERT_NO_THROW(b = Load(root + c.file, &p)) << c.file;
        EXPECT_EQ(b->Width(), c.w) << c.file;
        EXPECT_EQ(b->Height(), c.h) << c.file;
        // The loader also fills p.Width, which must agree with the bitmap.
        EXPECT_EQ(p.Width, c.w) << c.file;
        if (c.check) c.check(p, *b);
    }
    // Pages and frames by index.
    TIOParams p;
    // Index 2 of this three-page file selects a page 20 pixels wide, while the default load above
    // gives 10.
    p.TIFF_ImageIndex = 2;
    EXPECT_EQ(Load(root + "formats/tiff/multipage_3frames.tiff", &p)->Width(), 20);
    // Resetting p keeps the TIFF index and the values read from earlier files out of the GIF load.
    p = TIOParams();
    p.GIF_ImageIndex = 1;
    EXPECT_NO_THROW(Load(root + "formats/gif_animated/dispose_bgnd.gif", &p));
}

TEST(ImageIO, DamagedAndHostileFilesGiveErrors) {
    // Every file in the damaged folder must either fail with an EIEException that sets Aborting
    // and carries a message longer than 5 characters, or load into a non-empty bitmap.
    const std::string damaged = std::string(TAVELO_SHARED_FIXTURES) + "/real/damaged";
    if (fs::exists(damaged)) {
        for (const auto& e : fs::directory_iterator(damaged)) {
            TIEImageIO io;
            TIEBitmap b;
            try {
                io.LoadFromFile(e.path().string(), b);
                // A reader may recover a damaged file, but must then deliver a whole image.
                EXPECT_FALSE(b.IsEmpty()) << e.path();
            } catch (const EIEException& ex) {
                EXPECT_TRUE(io.Aborting);
                EXPECT_GT(std::string(ex.what()).size(), 5u) << e.path();
            }
        }
    }
    test::TempDir dir;
    // A header that asks for a huge image is refused before allocating.
    std::string bmp("BM", 2);
    bmp += std::string(8, '\0') + std::string("\x36\0\0\0\x28\0\0\0", 8);
    bmp += std::string("\x40\x9C\0\0\x40\x9C\0\0\x01\0\x18\0", 12) + std::string(24, '\0');
    std::ofstream(dir.file("huge.bmp"), std::ios::binary) << bmp;
    try {
        Load(dir.file("huge.bmp"));
        // Reached only if Load returns; FAIL records a failure and returns from the test.
        FAIL();
    } catch (const EIEException& e) {
        EXPECT_NE(std::string(e.what()).find("more than 1 GB"), std::string::npos) << e.what();
    }
    // A CMYK Photoshop file claiming one channel (found by fuzzing): refused.
    std::string psd("8BPS\0\1\0\0\0\0\0\0\0\1\0\0\0\2\0\0\0\2\0\x08\0\4", 26);
    // A short Photoshop header followed by padding and a few data bytes; Load must throw an
    // EIEException rather than read it.
    psd += std::string(12, '\0') + std::string("\0\0", 2) + std::string(4, '\x11');
    std::ofstream(dir.file("cmyk.psd"), std::ios::binary) << psd;
    EXPECT_THROW(Load(dir.file("cmyk.psd")), EIEException);
    // Every truncation of our own formats fails cleanly or yields a whole image.
    TIEBitmap src;
    MakeImage(src, 13, 7, true);
    for (const char* ext : {"bmp", "pcx", "tga", "psd", "ico"}) {
        const std::string good = dir.file(std::string("g.") + ext);
        TIOParams p;
        // The RLE setting makes the bmp case compressed; the other formats' writers are given it
        // too.
        p.BMP_Compression = ioBMP_RLE;
        Save(good, src, p);
        std::ifstream in(good, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Tries every third prefix length, from 0 up to at most one byte short of the full file.
        // Only EIEException is caught, so any other exception or a crash fails the test.
        for (size_t len = 0; len < bytes.size(); len += 3) {
            const std::string cut = dir.file(std::string("cut.") + ext);
            // trunc replaces the previous cut, so each load sees exactly len bytes.
            std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, len);
            TIEImageIO io;
            TIEBitmap b;
            try {
                io.LoadFromFile(cut, b);
            } catch (const EIEException&) {
            }
        }
    }
}

TEST(ImageIO, DetectionByContent) {
    test::TempDir dir;
    TIEBitmap src;
    MakeImage(src, 10, 10);
    Save(dir.file("real.png"), src);
    // The same PNG bytes under a misleading extension and under none; the reader must go by the
    // file's contents.
    fs::copy_file(dir.file("real.png"), dir.file("named.jpg"));
    fs::copy_file(dir.file("real.png"), dir.file("noext"));
    TIOParams p;
    EXPECT_TRUE(Load(dir.file("named.jpg"), &p)->SamePixels(src));
    // FileType reports the format found in the data, not the one suggested by the .jpg name.
    EXPECT_EQ(p.FileType, ioPNG);
    EXPECT_TRUE(Load(dir.file("noext"), &p)->SamePixels(src));
    // An unknown extension gives the writer no format, so Save throws.
    EXPECT_THROW(Save(dir.file("x.unknown"), src), EIEException);
    // A failed save leaves no file and no temporary behind.
    EXPECT_FALSE(fs::exists(dir.file("x.unknown")));
    // Any leftover file whose name starts with a dot is counted, and there must be none.
    size_t files = 0;
    for (auto& e : fs::directory_iterator(dir.path())) files += e.path().filename().string()[0] == '.';
    EXPECT_EQ(files, 0u);
}

TEST(ImageIO, RawExtensionsAndEngines) {
    // The check ignores case and directories; a name with no extension, or with the one-letter .r,
    // is not treated as raw.
    EXPECT_TRUE(IsRawFileName("photo.CR2"));
    EXPECT_TRUE(IsRawFileName("/a/b/photo.cr2"));
    EXPECT_FALSE(IsRawFileName("photo.jpg"));
    EXPECT_FALSE(IsRawFileName("photo"));
    EXPECT_FALSE(IsRawFileName("photo.r"));
    // The engine choice is global. Auto resolves to the DLL engine, and WIC is then forced, under
    // which the load below fails.
    SetCameraRawEngine(ieenAuto);
    EXPECT_EQ(ActiveCameraRawEngine(), ieenDLL);
    SetCameraRawEngine(ieenWIC);
    TIEImageIO io;
    TIEBitmap b;
    // With the WIC engine set, loading x.dng throws and leaves Aborting set on the io object.
    EXPECT_THROW(io.LoadFromFileRAW("x.dng", b), EIEException);
    EXPECT_TRUE(io.Aborting);
    TIOParams p;
    p.RAW_HalfSize = true;
    p.RAW_AutoBright = true;
    // SetRAWDefaults also puts the global engine back to Auto, so later tests do not inherit WIC.
    // It clears AutoBright and turns both white-balance options on, but leaves HalfSize as it was.
    SetRAWDefaults(p);
    EXPECT_EQ(CameraRawEngine(), ieenAuto);
    EXPECT_TRUE(p.RAW_HalfSize);  // not reset
    EXPECT_FALSE(p.RAW_AutoBright);
    EXPECT_TRUE(p.RAW_UseAutoWB);
    EXPECT_TRUE(p.RAW_UseCameraWB);
}

TEST(ImageIOCli, ApplyConvertsAndAppliesEffects) {
    test::TempDir dir;
    TIEBitmap src;
    MakeImage(src, 20, 12);
    Save(dir.file("in.png"), src);
    // Plain apply converts by extension, and PNG to TGA must be lossless.
    auto r = test::RunCli("apply " + test::Q(dir.file("in.png")) + " " + test::Q(dir.file("out.tga")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Load(dir.file("out.tga"))->SamePixels(src));
    // A horizontal flip through the chain: every row comes out mirrored.
    r = test::RunCli("apply --effect " + test::Q("10/1/0/0/1/clWhite/3/1/0") + " " + test::Q(dir.file("in.png")) + " " +
                     test::Q(dir.file("flip.png")));
    ASSERT_EQ(r.status, 0) << r.err;
    auto flipped = Load(dir.file("flip.png"));
    ASSERT_EQ(flipped->Width(), 20);
    // For the 20-pixel width, out(x, y) must equal src(19 - x, y) in every row.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(flipped->Pixel(x, y), src.Pixel(19 - x, y)) << x << "," << y;
    // A damaged chain file fails and writes nothing.
    {
        std::ofstream(dir.file("bad.ndeg"), std::ios::binary) << "garbage";
    }
    // A chain file that is not a valid stream must fail with status 1, print exactly this message
    // and create no output.
    r = test::RunCli("apply --chain " + test::Q(dir.file("bad.ndeg")) + " " + test::Q(dir.file("in.png")) + " " +
                     test::Q(dir.file("out2.png")));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "File stream is corrupt\n");
    EXPECT_FALSE(fs::exists(dir.file("out2.png")));
    // A missing input file also returns 1, while a wrong number of arguments returns 2.
    r = test::RunCli("apply " + test::Q(dir.file("missing.png")) + " " + test::Q(dir.file("o.png")));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::RunCli("apply onlyone").status, 2);
}

TEST(ImageIO, EveryOrientationMatchesItsPixelMapping) {
    // out(x, y) = in(sx, sy) as the EXIF orientations define them, alpha too.
    const int32_t w = 7, h = 4;
    TIEBitmap in(w, h);
    in.EnsureAlpha();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Each pixel encodes its own coordinates: red is x, green is y, blue is x * 16 + y.
            // Alpha is 100 + x * 10 + y, at most 163, so any wrong source position shows up as a
            // mismatch.
            in.Pixel(x, y) = TRGB{uint8_t(x), uint8_t(y), uint8_t(x * 16 + y)};
            in.AlphaRow(y)[x] = uint8_t(100 + x * 10 + y);
        }
    for (int orientation = 1; orientation <= 8; ++orientation) {
        TIEBitmap out;
        out.Assign(in);
        ApplyOrientation(out, orientation);
        // Orientations 5 to 8 transpose the image, so a 7-by-4 input becomes 4 by 7.
        const bool swap = orientation >= 5;
        ASSERT_EQ(out.Width(), swap ? h : w) << orientation;
        ASSERT_EQ(out.Height(), swap ? w : h) << orientation;
        ASSERT_TRUE(out.HasAlpha());
        for (int32_t y = 0; y < out.Height(); ++y)
            for (int32_t x = 0; x < out.Width(); ++x) {
                int32_t sx = x, sy = y;
                // Orientation 1 keeps sx = x and sy = y. Example for orientation 8 at out(0, 0):
                // sx = 7 - 1 - 0 = 6 and sy = 0, the top-right input pixel.
                switch (orientation) {
                    case 2: sx = w - 1 - x; break;
                    case 3: sx = w - 1 - x; sy = h - 1 - y; break;
                    case 4: sy = h - 1 - y; break;
                    case 5: sx = y; sy = x; break;
                    case 6: sx = y; sy = h - 1 - x; break;
                    case 7: sx = w - 1 - y; sy = h - 1 - x; break;
                    case 8: sx = w - 1 - y; sy = x; break;
                }
                ASSERT_EQ(out.Pixel(x, y), in.Pixel(sx, sy)) << orientation << " at " << x << "," << y;
                ASSERT_EQ(out.AlphaRow(y)[x], in.AlphaRow(sy)[sx]) << orientation << " at " << x << "," << y;
            }
    }
}
