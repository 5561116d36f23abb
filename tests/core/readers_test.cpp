// Format readers on small files made here: JPEG 2000 layouts, lying headers
// and the files other readers open.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <malloc.h>
#include <memory>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <openjpeg.h>

#include "TestUtil.h"
#include "../common/DngFixture.h"
#include "core/base/AtomicFile.h"
#include "core/base/EIEException.h"
#include "core/io/ByteReader.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"

using namespace tavelo;
using codec::Put16;
using codec::Put16BE;
using codec::Put32;
using codec::Put32BE;
using test::HaveTool;
using test::Load;
using test::Shell;
namespace fs = std::filesystem;

namespace {

void Spit(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string LoadError(const std::string& file) {
    try {
        Load(file);
    } catch (const EIEException& e) {
        return e.what();
    }
    return "(read)";
}

// ---- JPEG 2000 codestreams made with OpenJPEG ----

struct J2kComp {
    int dx = 1, dy = 1, prec = 8;
    bool sgnd = false;
    bool alpha = false;
    std::function<int(int cx, int cy)> value;  // at component coordinates
};

// Encodes a lossless codestream whose image area is x0,y0 .. x0+w,y0+h on the reference grid.
void MakeJ2k(const std::string& file, int x0, int y0, int w, int h, const std::vector<J2kComp>& comps,
             OPJ_COLOR_SPACE space = OPJ_CLRSPC_UNSPECIFIED) {
    std::vector<opj_image_cmptparm_t> cp(comps.size());
    const int x1 = x0 + w, y1 = y0 + h;
    auto ceilDiv = [](int a, int b) { return (a + b - 1) / b; };
    for (size_t c = 0; c < comps.size(); ++c) {
        std::memset(&cp[c], 0, sizeof cp[c]);
        cp[c].dx = OPJ_UINT32(comps[c].dx);
        cp[c].dy = OPJ_UINT32(comps[c].dy);
        cp[c].x0 = OPJ_UINT32(ceilDiv(x0, comps[c].dx));
        cp[c].y0 = OPJ_UINT32(ceilDiv(y0, comps[c].dy));
        cp[c].w = OPJ_UINT32(ceilDiv(x1, comps[c].dx)) - cp[c].x0;
        cp[c].h = OPJ_UINT32(ceilDiv(y1, comps[c].dy)) - cp[c].y0;
        cp[c].prec = OPJ_UINT32(comps[c].prec);
        cp[c].sgnd = comps[c].sgnd;
    }
    opj_image_t* image = opj_image_create(OPJ_UINT32(comps.size()), cp.data(), space);
    ASSERT_NE(image, nullptr);
    image->x0 = OPJ_UINT32(x0);
    image->y0 = OPJ_UINT32(y0);
    image->x1 = OPJ_UINT32(x1);
    image->y1 = OPJ_UINT32(y1);
    for (size_t c = 0; c < comps.size(); ++c) {
        opj_image_comp_t& k = image->comps[c];
        k.alpha = comps[c].alpha;
        for (OPJ_UINT32 y = 0; y < k.h; ++y)
            for (OPJ_UINT32 x = 0; x < k.w; ++x)
                k.data[y * k.w + x] = comps[c].value(int(k.x0 + x), int(k.y0 + y));
    }
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.numresolution = 2;
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0;
    params.cp_disto_alloc = 1;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    ASSERT_TRUE(opj_setup_encoder(codec, &params, image));
    opj_stream_t* stream = opj_stream_create_default_file_stream(file.c_str(), OPJ_FALSE);
    const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    ASSERT_TRUE(ok) << file;
}

uint8_t To8(int v, int prec) {
    const int max = (1 << prec) - 1;
    return uint8_t(std::lround(double(v) * 255 / max));
}

}  // namespace

// Image area away from 0,0 (which crashed the former reader), sub-sampled chroma,
// 1 to 16 bits signed or not, and alpha without a channel definition.
TEST(Jpeg2000, ComponentLayouts) {
    test::TempDir dir;
    const int x0 = 5, y0 = 3, w = 37, h = 23;
    auto R = [](int x, int y) { return (x * 7 + y) % 256; };
    auto G = [](int x, int y) { return (x * 3 + y * 11) % 256; };
    auto B = [](int x, int y) { return (x ^ y) * 5 % 256; };
    struct Case {
        const char* name;
        std::vector<J2kComp> comps;
        // Expected colour and alpha at grid position x, y.
        std::function<void(int x, int y, TRGB& c, int& a)> expect;
    };
    const std::vector<Case> cases = {
        {"rgb", {{1, 1, 8, false, false, R}, {1, 1, 8, false, false, G}, {1, 1, 8, false, false, B}},
         [&](int x, int y, TRGB& c, int& a) {
             c = CreateRGB(uint8_t(R(x, y)), uint8_t(G(x, y)), uint8_t(B(x, y)));
             a = -1;
         }},
        // 4:2:0 with the origin on odd positions: the first column and row take the first chroma sample.
        {"ycc420",
         {{1, 1, 8, false, false, [](int x, int y) { return 60 + (x + 2 * y) % 120; }},
          {2, 2, 8, false, false, [](int cx, int) { return 40 + 9 * cx; }},
          {2, 2, 8, false, false, [](int, int) { return 128; }}},
         [&](int x, int y, TRGB& c, int& a) {
             const double Y = 60 + (x + 2 * y) % 120, cb = 40 + 9 * std::max(x / 2, 3) - 128;
             auto c8 = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); };
             c = CreateRGB(c8(Y), c8(Y - 0.344136 * cb), c8(Y + 1.772 * cb));
             a = -1;
         }},
        {"grey12", {{1, 1, 12, false, false, [](int x, int y) { return (x * 600 + y * 37) % 4096; }}},
         [](int x, int y, TRGB& c, int& a) {
             const uint8_t g = To8((x * 600 + y * 37) % 4096, 12);
             c = TRGB{g, g, g};
             a = -1;
         }},
        {"signed16+alpha",
         {{1, 1, 16, true, false, [](int x, int y) { return (x * 1800 + y * 900) % 65536 - 32768; }},
          {1, 1, 8, false, false, [](int x, int) { return x * 6; }}},
         [](int x, int y, TRGB& c, int& a) {
             const uint8_t g = To8((x * 1800 + y * 900) % 65536, 16);
             c = TRGB{g, g, g};
             a = x * 6;
         }},
        {"bilevel", {{1, 1, 1, false, false, [](int x, int y) { return (x + y) & 1; }}},
         [](int x, int y, TRGB& c, int& a) {
             const uint8_t g = (x + y) & 1 ? 255 : 0;
             c = TRGB{g, g, g};
             a = -1;
         }},
    };
    for (const Case& k : cases) {
        const std::string file = dir.file(std::string(k.name) + ".j2k");
        MakeJ2k(file, x0, y0, w, h, k.comps);
        TIOParams p;
        std::unique_ptr<TIEBitmap> b;
        ASSERT_NO_THROW(b = Load(file, &p)) << k.name;
        ASSERT_EQ(b->Width(), w) << k.name;
        ASSERT_EQ(b->Height(), h) << k.name;
        EXPECT_EQ(p.FileType, ioJ2K);
        int bad = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                TRGB c;
                int a;
                k.expect(x0 + x, y0 + y, c, a);
                const TRGB g = b->Pixel(x, y);
                // YCbCr to RGB may differ by one from rounding the coefficients.
                const int tol = std::string(k.name) == "ycc420" ? 1 : 0;
                if (std::abs(g.r - c.r) > tol || std::abs(g.g - c.g) > tol || std::abs(g.b - c.b) > tol) ++bad;
                if ((a >= 0) != b->HasAlpha() || (a >= 0 && b->AlphaRow(y)[x] != a)) ++bad;
            }
        EXPECT_EQ(bad, 0) << k.name;
    }
}

TEST(Jpeg2000, LiesAndDamage) {
    test::TempDir dir;
    const std::string good = dir.file("g.j2k");
    MakeJ2k(good, 0, 0, 40, 30, {{1, 1, 8, false, false, [](int x, int y) { return x * y % 256; }}});
    const std::string bytes = ReadWholeFile(good);
    // SIZ after SOC: marker, length, Rsiz, then Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz (big-endian).
    ASSERT_EQ(bytes.substr(2, 2), std::string("\xFF\x51", 2));
    std::string huge = bytes;
    for (int i : {8, 12, 24, 28}) huge.replace(size_t(i), 4, std::string("\x00\x00\xEA\x60", 4));  // 60000
    Spit(dir.file("huge.j2k"), huge);
    EXPECT_NE(LoadError(dir.file("huge.j2k")).find("more than 1 GB"), std::string::npos);
    // Cut anywhere: refused, never a half image.
    for (size_t len : {size_t(20), bytes.size() / 2, bytes.size() - 3}) {
        Spit(dir.file("cut.j2k"), bytes.substr(0, len));
        EXPECT_NE(LoadError(dir.file("cut.j2k")).find("JPEG 2000"), std::string::npos) << len;
    }
    // Found by content whatever the name says; .jpf is a JP2 name.
    fs::copy_file(good, dir.file("noext"));
    EXPECT_EQ(Load(dir.file("noext"))->Width(), 40);
    TIEBitmap src;
    src.Allocate(20, 10);
    src.Fill(CreateRGB(10, 200, 30));
    TIEImageIO io;
    io.SaveToFile(dir.file("w.jp2"), src);
    fs::copy_file(dir.file("w.jp2"), dir.file("w.jpf"));
    TIOParams p;
    EXPECT_TRUE(Load(dir.file("w.jpf"), &p)->SamePixels(src));
    EXPECT_EQ(p.FileType, ioJP2);
}

namespace {

uint8_t MaxDiff(const TIEBitmap& a, const TIEBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return 255;
    int m = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (size_t i = 0; i < a.RowBytes(); ++i) m = std::max(m, std::abs(a.Scanline(y)[i] - b.Scanline(y)[i]));
    return uint8_t(m);
}

}  // namespace

// Photoshop's single-channel modes read as their composite; the others are named.
TEST(Readers, PsdColourModes) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    test::TempDir dir;
    const std::string src = dir.file("src.png");
    Shell("convert -size 37x19 gradient:yellow-navy -depth 8 " + test::Q(src));
    struct Case {
        const char* name;
        const char* options;
        int mode, depth;
    };
    const Case cases[] = {
        {"bitmap", "-threshold 50% -depth 1 -type bilevel", 0, 1},
        {"grey", "-depth 8 -type Grayscale", 1, 8},
        {"grey16", "-depth 16 -type Grayscale", 1, 16},
        {"indexed", "-colors 7 -type Palette", 2, 8},
    };
    for (const Case& c : cases) {
        const std::string psd = dir.file(std::string(c.name) + ".psd"), ref = dir.file(std::string(c.name) + ".png");
        Shell("convert " + test::Q(src) + " " + c.options + " " + test::Q(psd));
        Shell("convert " + test::Q(src) + " " + c.options + " " + test::Q(ref));
        const std::string bytes = ReadWholeFile(psd);
        ASSERT_GE(bytes.size(), 26u);
        ASSERT_EQ(uint8_t(bytes[25]), c.mode) << c.name << ": ImageMagick wrote another mode";
        ASSERT_EQ(uint8_t(bytes[23]), c.depth) << c.name;
        std::unique_ptr<TIEBitmap> got;
        ASSERT_NO_THROW(got = Load(psd)) << c.name;
        EXPECT_LE(MaxDiff(*got, *Load(ref)), 1) << c.name;
        if (c.mode == 1 && c.depth == 8) {
            // A duotone's composite is its grey channel.
            std::string duo = bytes;
            duo[25] = 8;
            Spit(dir.file("duo.psd"), duo);
            EXPECT_TRUE(Load(dir.file("duo.psd"))->SamePixels(*got));
            std::string lab = bytes;
            lab[25] = 9;
            Spit(dir.file("lab.psd"), lab);
            EXPECT_NE(LoadError(dir.file("lab.psd")).find("Lab colour images are not supported"), std::string::npos);
        }
    }
}

// Headers that promise far more pixels than the file holds are refused before the
// image is allocated: the command line runs here with 400 MB of address space.
TEST(Readers, LyingHeadersFailBeforeAllocating) {
    test::TempDir dir;
    const uint16_t side = 16000;  // within the 1 GB limit at 4 bytes a pixel
    std::map<std::string, std::string> files;
    {  // Photoshop, RGB and alpha, raw planes that are not there (40 bytes)
        std::string s = "8BPS";
        Put16BE(s, 1);
        s.append(6, '\0');
        Put16BE(s, 4);
        Put32BE(s, side);
        Put32BE(s, side);
        Put16BE(s, 8);
        Put16BE(s, 3);
        s.append(12, '\0');
        Put16BE(s, 0);
        files["psd"] = s;
    }
    auto bmpHeader = [&](uint16_t bpp, uint32_t compression, uint32_t colours) {
        std::string s = "BM";
        Put32(s, 0);
        Put32(s, 0);
        Put32(s, 54 + colours * 4);
        Put32(s, 40);
        Put32(s, side);
        Put32(s, side);
        Put16(s, 1);
        Put16(s, bpp);
        Put32(s, compression);
        s.append(12, '\0');
        Put32(s, colours);
        Put32(s, 0);
        for (uint32_t i = 0; i < colours; ++i) Put32(s, i * 0x010101);
        return s;
    };
    files["bmp"] = bmpHeader(24, 0, 0);
    // RLE8 rows of runs that end without the end-of-bitmap code.
    files["rle.bmp"] = bmpHeader(8, 1, 256) + std::string("\xFF\x07\xFF\x09\0\0\xFF\x01\0\0", 10);
    {  // Targa, RLE true colour: two packets
        std::string s(18, '\0');
        s[2] = 10;
        s[12] = char(side & 255), s[13] = char(side >> 8), s[14] = char(side & 255), s[15] = char(side >> 8);
        s[16] = 24;
        files["tga"] = s + std::string("\xFF\1\2\3\xFF\4\5\6", 8);
    }
    {  // PCX, RLE, three 8-bit planes
        std::string s(128, '\0');
        s[0] = 0x0A, s[1] = 5, s[2] = 1, s[3] = 8;
        s[8] = char((side - 1) & 255), s[9] = char((side - 1) >> 8), s[10] = s[8], s[11] = s[9];
        s[65] = 3, s[66] = char(side & 255), s[67] = char(side >> 8);
        files["pcx"] = s + std::string("\xFF\x10\xFF\x20", 4);
    }
    for (const auto& [ext, bytes] : files) {
        const std::string file = dir.file("lie." + ext);
        Spit(file, bytes);
        const std::string out = Shell("ulimit -v 400000; " + std::string(TAVELO_CLI) + " info " + test::Q(file));
        EXPECT_NE(out.find("the file is damaged or truncated"), std::string::npos) << ext << ": " << out;
    }
}

// A TIFF laid out like EXIF with its thumbnail first: the main image is read.
TEST(Readers, TiffThumbnailFirst) {
    test::TempDir dir;
    TIEBitmap thumb;
    thumb.Allocate(16, 12);
    thumb.Fill(CreateRGB(255, 0, 0));
    TIOParams jp;
    const std::string jpeg = codec::EncodeJpegMemory(thumb, jp);
    const int w = 8, h = 6;
    std::string pix;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pix += {char(x * 30), char(y * 40), char(100)};
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    auto ifd = [](std::vector<Entry> e, uint32_t next) {
        std::string s;
        Put16(s, uint16_t(e.size()));
        for (const Entry& k : e) {
            Put16(s, k.tag);
            Put16(s, k.type);
            Put32(s, k.count);
            if (k.type == 3 && k.count == 1) {
                Put16(s, uint16_t(k.value));
                Put16(s, 0);
            } else {
                Put32(s, k.value);
            }
        }
        Put32(s, next);
        return s;
    };
    const uint32_t ifd0 = 8, ifd1 = ifd0 + 2 + 12 * 6 + 4, bps = ifd1 + 2 + 12 * 11 + 4, pixAt = bps + 6,
                   jpegAt = pixAt + uint32_t(pix.size());
    std::string s = "II*";
    s += '\0';
    Put32(s, ifd0);
    s += ifd({{254, 4, 1, 1}, {256, 3, 1, 16}, {257, 3, 1, 12}, {259, 3, 1, 6}, {513, 4, 1, jpegAt},
              {514, 4, 1, uint32_t(jpeg.size())}},
             ifd1);
    s += ifd({{254, 4, 1, 0}, {256, 3, 1, w}, {257, 3, 1, h}, {258, 3, 3, bps}, {259, 3, 1, 1}, {262, 3, 1, 2},
              {273, 4, 1, pixAt}, {277, 3, 1, 3}, {278, 3, 1, h}, {279, 4, 1, uint32_t(pix.size())}, {284, 3, 1, 1}},
             0);
    for (int i = 0; i < 3; ++i) Put16(s, 8);
    s += pix + jpeg;
    Spit(dir.file("t.tif"), s);
    TIOParams p;
    std::unique_ptr<TIEBitmap> b;
    ASSERT_NO_THROW(b = Load(dir.file("t.tif"), &p));
    ASSERT_EQ(b->Width(), w);
    ASSERT_EQ(b->Height(), h);
    EXPECT_EQ(b->Pixel(3, 2).r, 90);
    EXPECT_EQ(b->Pixel(3, 2).g, 80);
    EXPECT_EQ(p.TIFF_ImageIndex, 1);
}

// An uncompressed TIFF in YCbCr with 2 x 2 chroma subsampling, as cameras
// write them: libvips refuses it, libtiff's RGBA interface converts it.
TEST(Readers, TiffSubsampledYCbCr) {
    test::TempDir dir;
    const int w = 8, h = 6;
    // One unit per 2 x 2 block: four lumas, then Cb and Cr. The left half is
    // neutral grey, the right half red-shifted.
    std::string pix;
    for (int by = 0; by < h / 2; ++by)
        for (int bx = 0; bx < w / 2; ++bx) {
            const bool right = bx >= w / 4;
            const char y = char(right ? 100 : 128);
            pix += {y, y, y, y, char(128), char(right ? 200 : 128)};
        }
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    std::string s = "II*";
    s += '\0';
    Put32(s, 8);
    const std::vector<Entry> e = {{256, 3, 1, w}, {257, 3, 1, h}, {258, 3, 3, 0}, {259, 3, 1, 1}, {262, 3, 1, 6},
                                  {273, 4, 1, 0}, {277, 3, 1, 3}, {278, 3, 1, h}, {279, 4, 1, uint32_t(pix.size())},
                                  {284, 3, 1, 1}, {530, 3, 2, 2 | (2u << 16)}};
    const uint32_t bpsAt = 8 + 2 + 12 * uint32_t(e.size()) + 4, pixAt = bpsAt + 6;
    Put16(s, uint16_t(e.size()));
    for (Entry k : e) {
        if (k.tag == 258) k.value = bpsAt;
        if (k.tag == 273) k.value = pixAt;
        Put16(s, k.tag);
        Put16(s, k.type);
        Put32(s, k.count);
        if (k.type == 3 && k.count == 1) {
            Put16(s, uint16_t(k.value));
            Put16(s, 0);
        } else {
            Put32(s, k.value);
        }
    }
    Put32(s, 0);
    for (int i = 0; i < 3; ++i) Put16(s, 8);
    s += pix;
    Spit(dir.file("ycc.tif"), s);
    TIOParams p;
    std::unique_ptr<TIEBitmap> b;
    ASSERT_NO_THROW(b = Load(dir.file("ycc.tif"), &p));
    ASSERT_EQ(b->Width(), w);
    ASSERT_EQ(b->Height(), h);
    auto near = [](TRGB c, int r, int g, int bl) {
        return std::abs(c.r - r) <= 3 && std::abs(c.g - g) <= 3 && std::abs(c.b - bl) <= 3;
    };
    const TRGB grey = b->Pixel(1, 1), red = b->Pixel(6, 4);
    EXPECT_TRUE(near(grey, 128, 128, 128)) << int(grey.r) << " " << int(grey.g) << " " << int(grey.b);
    // R = Y + 1.402 (Cr - 128), G = Y - 0.714 (Cr - 128), B = Y.
    EXPECT_TRUE(near(red, 201, 49, 100)) << int(red.r) << " " << int(red.g) << " " << int(red.b);
}

// The decoded size from the header alone: what the window may prefetch, and
// the size a pasted crop is fitted to. A huge image is told without decoding.
TEST(Readers, ImageSizeFromHeader) {
    test::TempDir dir;
    TIEBitmap b;
    b.Allocate(30, 20);
    TIOParams p;
    Spit(dir.file("a.png"), codec::EncodePngMemory(b));
    Spit(dir.file("a.tga"), codec::WriteTga(b, p));
    Spit(dir.file("a.jpg"), codec::EncodeJpegMemory(b, p));
    Spit(dir.file("r.dng"), fixture::MakeDng(40, 26));
    // A PNG header promising 18000 x 18000 pixels, its data cut short.
    std::string ihdr("IHDR");
    for (uint32_t v : {18000u, 18000u}) ihdr += {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    ihdr += std::string("\x08\x02\0\0\0", 5);
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : ihdr) {
        crc ^= ch;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    std::string bomb = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12) + ihdr;
    bomb += {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    Spit(dir.file("bomb.png"), bomb);
    Spit(dir.file("text.jpg"), "not an image");
    const struct {
        const char* name;
        bool known;
        int64_t w, h;
    } cases[] = {{"a.png", true, 30, 20},      {"a.tga", true, 30, 20},       {"a.jpg", true, 30, 20},
                 {"r.dng", true, 40, 26},      {"bomb.png", true, 18000, 18000}, {"text.jpg", false, 0, 0},
                 {"missing.png", false, 0, 0}};
    for (const auto& c : cases) {
        int64_t w = -1, h = -1;
        EXPECT_EQ(ImageSizeFromHeader(dir.file(c.name), w, h), c.known) << c.name;
        if (c.known) {
            EXPECT_EQ(w, c.w) << c.name;
            EXPECT_EQ(h, c.h) << c.name;
        }
    }
}

namespace {

// Saturated patches over a grey ramp: where a coarse chroma quantiser shows.
void MakeTestCard(TIEBitmap& b, int32_t w, int32_t h) {
    b.Allocate(w, h);
    const TRGB patches[] = {CreateRGB(255, 0, 0), CreateRGB(0, 255, 0), CreateRGB(0, 0, 255),
                            CreateRGB(255, 255, 0), CreateRGB(0, 255, 255), CreateRGB(255, 0, 255)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (y < h / 2) {
                b.Pixel(x, y) = patches[(x * 6 / w) % 6];
            } else {
                const uint8_t g = uint8_t(x * 255 / (w - 1));
                b.Pixel(x, y) = TRGB{g, g, g};
            }
        }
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
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The first directory of an HD Photo file with entries replaced or added, rewritten at the end.
std::string WithJxrTags(const std::string& jxr, const std::map<uint16_t, std::pair<uint16_t, uint32_t>>& tags) {
    auto get16 = [&](size_t at) { return uint16_t(uint8_t(jxr[at]) | (uint8_t(jxr[at + 1]) << 8)); };
    auto get32 = [&](size_t at) { return uint32_t(get16(at)) | (uint32_t(get16(at + 2)) << 16); };
    const size_t at = get32(4);
    std::map<uint16_t, std::string> entries;
    for (size_t i = 0, n = get16(at); i < n; ++i) entries[get16(at + 2 + 12 * i)] = jxr.substr(at + 2 + 12 * i, 12);
    for (const auto& [tag, v] : tags) {
        std::string e;
        Put16(e, tag);
        Put16(e, v.first);
        Put32(e, 1);
        if (v.first == 3) {
            Put16(e, uint16_t(v.second));
            Put16(e, 0);
        } else {
            Put32(e, v.second);
        }
        entries[tag] = e;
    }
    std::string out = jxr;
    while (out.size() % 4) out += '\0';
    const uint32_t ifd = uint32_t(out.size());
    Put16(out, uint16_t(entries.size()));
    for (const auto& [tag, e] : entries) out += e;
    Put32(out, 0);
    out.replace(4, 4, std::string{char(ifd), char(ifd >> 8), char(ifd >> 16), char(ifd >> 24)});
    return out;
}

}  // namespace

// 16-bit and alpha pixel formats made by the reference encoder come in as 8-bit with alpha.
TEST(JpegXr, PixelFormats) {
    if (!HaveTool("JxrEncApp") || !HaveTool("convert")) GTEST_SKIP() << "JxrEncApp or ImageMagick missing";
    test::TempDir dir;
    const char* const cases[][2] = {
        {"rgb16", "gradient:red-blue -depth 16"},
        {"rgba8", "gradient:red-blue -alpha set -channel A -fx i/w +channel -depth 8"},
        {"rgba16", "gradient:red-blue -alpha set -channel A -fx j/h +channel -depth 16"},
        {"grey16", "gradient:white-black -depth 16 -type Grayscale"},
    };
    for (const auto& c : cases) {
        const std::string tif = dir.file(std::string(c[0]) + ".tif"), jxr = dir.file(std::string(c[0]) + ".jxr");
        Shell("convert -size 40x24 " + std::string(c[1]) + " " + test::Q(tif));
        Shell("JxrEncApp -i " + test::Q(tif) + " -o " + test::Q(jxr) + " -q 1");
        std::unique_ptr<TIEBitmap> got, want;
        ASSERT_NO_THROW(got = Load(jxr)) << c[0];
        want = Load(tif);
        EXPECT_LE(MaxDiff(*got, *want), 1) << c[0];
        ASSERT_EQ(got->HasAlpha(), want->HasAlpha()) << c[0];
        for (int32_t y = 0; got->HasAlpha() && y < got->Height(); ++y)
            for (int32_t x = 0; x < got->Width(); ++x)
                ASSERT_LE(std::abs(got->AlphaRow(y)[x] - want->AlphaRow(y)[x]), 1) << c[0] << " alpha " << x;
    }
}

// Metadata tags the decoder does not know are read past quietly, and the
// container's transformation turns the image as the reference decoder does.
TEST(JpegXr, TagsAndTransformation) {
    if (!HaveTool("JxrDecApp")) GTEST_SKIP() << "JxrDecApp missing";
    test::TempDir dir;
    TIEBitmap src;
    MakeTestCard(src, 40, 24);
    src.Pixel(0, 0) = CreateRGB(1, 2, 3);
    TIEImageIO io;
    io.Params.HDP_Lossless = true;
    io.SaveToFile(dir.file("plain.jxr"), src);
    const std::string plain = ReadWholeFile(dir.file("plain.jxr"));
    // Orientation, an unknown tag, and a rating of a type the decoder does not expect.
    Spit(dir.file("tags.jxr"), WithJxrTags(plain, {{0x0112, {3, 6}}, {0x9999, {4, 7}}, {0x4746, {4, 0x11223344}}}));
    const test::RunResult r = test::RunCli("info " + test::Q(dir.file("tags.jxr")));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Load(dir.file("tags.jxr"))->SamePixels(src));
    // The reference decoder applies flips (1 to 3) but writes nothing once it must
    // turn the image, so the turns are checked against their definition: a quarter
    // turn clockwise first, then the flips.
    for (int t = 1; t < 8; ++t) {
        const std::string turned = dir.file("t" + std::to_string(t) + ".jxr"), ref = dir.file("r.bmp");
        Spit(turned, WithJxrTags(plain, {{0xBC02, {4, uint32_t(t)}}}));
        std::unique_ptr<TIEBitmap> got = Load(turned);
        if (t < 4) {
            fs::remove(ref);
            Shell("JxrDecApp -i " + test::Q(dir.file("plain.jxr")) + " -o " + test::Q(ref) + " -O " +
                  std::to_string(t));
            EXPECT_TRUE(got->SamePixels(*Load(ref))) << "transformation " << t;
            continue;
        }
        const int32_t w = src.Height(), h = src.Width();
        ASSERT_EQ(got->Width(), w);
        ASSERT_EQ(got->Height(), h);
        int bad = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int32_t fx = t & 2 ? w - 1 - x : x, fy = t & 1 ? h - 1 - y : y;  // undo the flips
                bad += !(got->Pixel(x, y) == src.Pixel(fy, src.Height() - 1 - fx));   // undo the turn
            }
        EXPECT_EQ(bad, 0) << "transformation " << t;
    }
}

// Quality maps onto the quantisers as the reference encoder does: the same PSNR
// on a test card at every quality, decoded by the reference decoder.
TEST(JpegXr, QualityMatchesTheReferenceEncoder) {
    if (!HaveTool("JxrEncApp") || !HaveTool("JxrDecApp")) GTEST_SKIP() << "jxrlib tools missing";
    test::TempDir dir;
    TIEBitmap card;
    MakeTestCard(card, 96, 64);
    TIEImageIO io;
    io.SaveToFile(dir.file("card.bmp"), card);
    for (double q : {0.2, 0.45, 0.6, 0.8, 0.9, 0.95}) {
        const std::string ours = dir.file("ours.jxr"), theirs = dir.file("theirs.jxr");
        TIEImageIO w;
        w.Params.HDP_ImageQuality = q;
        w.SaveToFile(ours, card);
        Shell("JxrEncApp -i " + test::Q(dir.file("card.bmp")) + " -o " + test::Q(theirs) + " -q " + std::to_string(q));
        double psnr[2];
        int i = 0;
        for (const std::string& f : {ours, theirs}) {
            const std::string out = dir.file("d.bmp");
            fs::remove(out);
            Shell("JxrDecApp -i " + test::Q(f) + " -o " + test::Q(out));
            psnr[i++] = Psnr(*Load(out), card);
        }
        EXPECT_NEAR(psnr[0], psnr[1], 0.5) << "quality " << q;
        if (q >= 0.9) {
            EXPECT_GT(psnr[0], 40) << "quality " << q;
        }
    }
    // The reference tables at a row boundary and stretched above 0.8 for 4:4:4.
    EXPECT_EQ(codec::HdpQuantisersFor(0.5f, false).q[0], 40);
    EXPECT_EQ(codec::HdpQuantisersFor(0.9f, false).q[0], 10);  // halfway between rows 9 and 10
    EXPECT_EQ(codec::HdpQuantisersFor(0.3f, true).q[2], 54);
}

// Reading many files does not grow the heap (the decoder was never released),
// whether the pixels are copied as stored or go through the library's converter.
TEST(JpegXr, ReadingDoesNotLeak) {
    test::TempDir dir;
    TIEBitmap src;
    MakeTestCard(src, 64, 48);
    TIEImageIO io;
    io.SaveToFile(dir.file("a.jxr"), src);
    std::vector<std::string> files = {dir.file("a.jxr")};
    if (HaveTool("JxrEncApp") && HaveTool("convert")) {
        // Half floats: read through the converter.
        Shell("convert -size 64x48 gradient:red-blue -define quantum:format=floating-point -depth 16 -compress none " +
              test::Q(dir.file("h.tif")));
        Shell("JxrEncApp -i " + test::Q(dir.file("h.tif")) + " -o " + test::Q(dir.file("h.jxr")) + " -q 1");
        files.push_back(dir.file("h.jxr"));
    }
    for (const std::string& f : files) {
        Load(f);
        const size_t before = mallinfo2().uordblks;
        for (int i = 0; i < 30; ++i) Load(f);
        EXPECT_LT(mallinfo2().uordblks - std::min(before, mallinfo2().uordblks), 200u * 1024) << f;
    }
}

// Compressed DICOM through DCMTK's own decoders (registered by the reader) and
// JPEG 2000 through ours; a header that promises more than the file holds is refused.
TEST(Dicom, CompressedTransferSyntaxes) {
    if (!HaveTool("dcmcjpeg") || !HaveTool("dcmcjpls") || !HaveTool("dcmcrle")) GTEST_SKIP() << "dcmtk tools missing";
    test::TempDir dir;
    TIEBitmap src;
    MakeTestCard(src, 48, 32);
    TIEImageIO io;
    io.SaveToFile(dir.file("plain.dcm"), src);
    struct Case {
        const char* tool;
        bool lossless;
    };
    const std::pair<const char*, Case> cases[] = {
        {"jpeg-lossless", {"dcmcjpeg +e1", true}}, {"jpeg-baseline", {"dcmcjpeg +eb +q 95", false}},
        {"jpeg-extended", {"dcmcjpeg +ee +q 95", false}}, {"jpeg-ls", {"dcmcjpls", true}}, {"rle", {"dcmcrle", true}}};
    for (const auto& [name, c] : cases) {
        const std::string out = dir.file(std::string(name) + ".dcm");
        Shell(std::string(c.tool) + " " + test::Q(dir.file("plain.dcm")) + " " + test::Q(out));
        ASSERT_TRUE(fs::exists(out)) << name;
        std::unique_ptr<TIEBitmap> b;
        ASSERT_NO_THROW(b = Load(out)) << name;
        if (c.lossless) {
            EXPECT_TRUE(b->SamePixels(src)) << name;
        } else if (HaveTool("dcmj2pnm")) {
            // Lossy: as DCMTK's own tool decodes it.
            const std::string ref = dir.file(std::string(name) + ".png");
            Shell("dcmj2pnm +on " + test::Q(out) + " " + test::Q(ref));
            EXPECT_LE(MaxDiff(*b, *Load(ref)), 1) << name;
        }
    }
    // JPEG 2000: a 12-bit monochrome codestream from OpenJPEG in an encapsulated pixel sequence.
    const std::string j2k = dir.file("frame.j2k");
    MakeJ2k(j2k, 0, 0, 40, 30, {{1, 1, 12, false, false, [](int x, int y) { return x * 100 + y; }}});
    const std::string code = ReadWholeFile(j2k);
    {
        DcmFileFormat ff;
        DcmDataset* ds = ff.getDataset();
        ds->putAndInsertString(DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
        ds->putAndInsertString(DCM_SOPInstanceUID, "1.2.3.4");
        ds->putAndInsertUint16(DCM_SamplesPerPixel, 1);
        ds->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
        ds->putAndInsertUint16(DCM_Rows, 30);
        ds->putAndInsertUint16(DCM_Columns, 40);
        ds->putAndInsertUint16(DCM_BitsAllocated, 16);
        ds->putAndInsertUint16(DCM_BitsStored, 12);
        ds->putAndInsertUint16(DCM_HighBit, 11);
        ds->putAndInsertUint16(DCM_PixelRepresentation, 0);
        ds->putAndInsertString(DCM_WindowCenter, "2048");
        ds->putAndInsertString(DCM_WindowWidth, "4096");
        auto* seq = new DcmPixelSequence(DCM_PixelSequenceTag);
        seq->insert(new DcmPixelItem(DCM_PixelItemTag));  // empty offset table
        auto* frag = new DcmPixelItem(DCM_PixelItemTag);
        std::string padded = code + (code.size() % 2 ? std::string(1, '\0') : "");
        frag->putUint8Array(reinterpret_cast<const Uint8*>(padded.data()), Uint32(padded.size()));
        seq->insert(frag);
        auto* px = new DcmPixelData(DCM_PixelData);
        px->putOriginalRepresentation(EXS_JPEG2000LosslessOnly, nullptr, seq);
        ds->insert(px, true);
        ASSERT_TRUE(ff.saveFile(dir.file("j2k.dcm").c_str(), EXS_JPEG2000LosslessOnly).good());
    }
    std::unique_ptr<TIEBitmap> b;
    ASSERT_NO_THROW(b = Load(dir.file("j2k.dcm")));
    ASSERT_EQ(b->Width(), 40);
    ASSERT_EQ(b->Height(), 30);
    // Full-range window: each 12-bit sample lands near its 8-bit share.
    for (int y : {0, 29})
        for (int x : {0, 17, 39}) EXPECT_NEAR(b->Pixel(x, y).g, (x * 100 + y) * 255.0 / 4095, 1.5) << x << "," << y;
    // Rows and columns that promise 256 M pixels over the 6 KB the file holds.
    if (HaveTool("dcmodify")) {
        fs::copy_file(dir.file("plain.dcm"), dir.file("lie.dcm"));
        Shell("dcmodify -nb -m '(0028,0010)=16384' -m '(0028,0011)=16384' " + test::Q(dir.file("lie.dcm")));
        EXPECT_NE(LoadError(dir.file("lie.dcm")).find("the file is damaged or truncated"), std::string::npos)
            << LoadError(dir.file("lie.dcm"));
    }
}

// A fax-compressed TIFF whose lines do not decode to their length: libtiff
// reports it and goes on, the image library hands back a picture; it is a
// damaged file all the same, as a damaged JPEG is.
TEST(Readers, TiffWithBadFaxLinesIsDamaged) {
    test::TempDir dir;
    TIEBitmap b;
    b.Allocate(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const int v = ((y * 37 + (x / 8) * 91) ^ ((x / 8) * y)) >> (x % 8) & 1;
            b.Pixel(x, y) = v ? CreateRGB(255, 255, 255) : CreateRGB(0, 0, 0);
        }
    TIEImageIO io;
    io.Params.TIFF_Compression = ioTIFF_G4FAX;
    const std::string good = dir.file("good.tif"), bad = dir.file("bad.tif");
    io.SaveToFile(good, b);
    ASSERT_NO_THROW(Load(good));
    std::string bytes = ReadWholeFile(good);
    ASSERT_GT(bytes.size(), 60u);
    for (int k = 0; k < 4; ++k) bytes[size_t(40 + k)] ^= 0x5A;  // inside the first strip's code
    Spit(bad, bytes);
    try {
        Load(bad);
        FAIL() << "read as good";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("the file is damaged or truncated"), std::string::npos) << e.what();
    }
}
