// WebP, AVIF and JPEG XL written by the export, and HEIC, AVIF, JPEG XL and
// WebP read by the loader and the thumbnails.
#include <gtest/gtest.h>

#include <libheif/heif.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TestUtil.h"
#include "core/base/AtomicFile.h"
#include "core/base/EIEException.h"
#include "core/export/ExportFormats.h"
#include "core/export/ExportPhoto.h"
#include "core/io/ImageIO.h"
#include "core/io/IsoBoxes.h"
#include "core/io/Thumbnail.h"

using namespace tavelo;
using tavelo::test::Q;
using tavelo::test::RunCli;
using tavelo::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Soft ramps with a little grain, as a photo has: lossy encoders keep it
// close, and a channel mix-up or a flip shows at once.
void MakePhoto(TIEBitmap& b, int32_t w, int32_t h) {
    b.Allocate(w, h);
    unsigned s = 7;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            const int grain = int(s >> 29) - 4;
            b.Pixel(x, y) = CreateRGB(uint8_t(std::clamp(x * 255 / (w - 1) + grain, 0, 255)),
                                      uint8_t(std::clamp(y * 255 / (h - 1) + grain, 0, 255)),
                                      uint8_t(std::clamp(128 + (x - y) / 2 + grain, 0, 255)));
        }
}

// Mean absolute difference over every channel of two bitmaps of one size.
double MeanError(const TIEBitmap& a, const TIEBitmap& b) {
    double sum = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width() * 3; ++x) sum += std::abs(int(a.Scanline(y)[x]) - int(b.Scanline(y)[x]));
    return sum / (double(a.Width()) * a.Height() * 3);
}

std::unique_ptr<TIEBitmap> Read(const std::string& file, TIOParams* p = nullptr) { return test::Load(file, p); }

// A file written by libvips itself, as another program would write it.
void VipsWrite(const TIEBitmap& b, const std::string& file, const char* options, int orientation = 1) {
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const uint8_t* p = b.Scanline(y) + 3 * x;
            rgb.insert(rgb.end(), {p[2], p[1], p[0]});
        }
    VipsImage* im = vips_image_new_from_memory(rgb.data(), rgb.size(), b.Width(), b.Height(), 3, VIPS_FORMAT_UCHAR);
    ASSERT_NE(im, nullptr);
    if (orientation != 1) vips_image_set_int(im, VIPS_META_ORIENTATION, orientation);
    const int rc = vips_image_write_to_file(im, (file + options).c_str(), NULL);
    g_object_unref(im);
    ASSERT_EQ(rc, 0) << vips_error_buffer();
}

}  // namespace

// The three formats come after the sixteen, each with its own options.
TEST(ModernFormats, ListedAfterTheSixteen) {
    const auto& list = ExportFormats();
    ASSERT_EQ(list.size(), 19u);
    EXPECT_EQ(list[0].itemText, "JPG - JPG/JPEG Format(*.jpg)");
    EXPECT_EQ(list[15].extension, ".dicom");
    const char* texts[] = {"WEBP - WebP (*.webp)", "AVIF - AV1 Image (*.avif)", "JXL - JPEG XL (*.jxl)"};
    const char* exts[] = {".webp", ".avif", ".jxl"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[size_t(16 + i)].itemText, texts[i]);
        EXPECT_EQ(list[size_t(16 + i)].extension, exts[i]);
        EXPECT_TRUE(list[size_t(16 + i)].modernOptions);
        EXPECT_FALSE(list[size_t(16 + i)].parameterPage);
    }
    for (size_t i = 0; i < 16; ++i) EXPECT_FALSE(list[i].modernOptions) << list[i].extension;
    // The "Parameters..." pages of the sixteen, as before.
    std::string paged;
    for (const auto& f : list)
        if (f.parameterPage) paged += f.extension;
    EXPECT_EQ(paged, ".jpg.png.bmp.tif.gif.tga.pdf.j2k.pcx");
    EXPECT_EQ(ExportItemExtension("Odd (*.WebP)"), ".webp");
    EXPECT_EQ(ExportItemExtension("no marks"), "");
    EXPECT_EQ(ExportItemExtension("star * without close"), "");
    const TModernFormatOptions defaults;
    EXPECT_EQ(defaults.quality, 85);
    EXPECT_FALSE(defaults.lossless);
    EXPECT_EQ(defaults.effort, 4);
    // 0..9 onto each encoder's own scale, ends included.
    EXPECT_EQ(WebpEffort(0), 0);
    EXPECT_EQ(WebpEffort(9), 6);
    EXPECT_EQ(WebpEffort(4), 3);
    EXPECT_EQ(JxlEffort(0), 3);
    EXPECT_EQ(JxlEffort(9), 9);
    EXPECT_EQ(AvifEffort(4), 4);
    EXPECT_EQ(AvifEffort(42), 9);
    EXPECT_EQ(WebpEffort(-3), 0);
}

// Each file read back at its size with pixels close to the photo's; lossless
// WebP and JPEG XL give them back exactly; the quality reaches the encoder.
TEST(ModernFormats, WrittenAndReadBack) {
    TempDir dir;
    TIEBitmap photo;
    MakePhoto(photo, 96, 64);
    for (const char* ext : {".webp", ".avif", ".jxl"}) {
        SCOPED_TRACE(ext);
        TIEImageIO io;
        const std::string lossy = dir.file(std::string("q85") + ext);
        io.SaveToFile(lossy, photo);
        TIOParams p;
        auto back = Read(lossy, &p);
        ASSERT_EQ(back->Width(), 96);
        ASSERT_EQ(back->Height(), 64);
        EXPECT_EQ(p.FileType, FileTypeFromExtension(lossy));
        EXPECT_LT(MeanError(*back, photo), 4.0);

        io.ModernOptions.quality = 20;
        io.SaveToFile(dir.file(std::string("q20") + ext), photo);
        EXPECT_LT(fs::file_size(dir.file(std::string("q20") + ext)), fs::file_size(lossy));

        io.ModernOptions.lossless = true;
        const std::string exact = dir.file(std::string("lossless") + ext);
        io.SaveToFile(exact, photo);
        back = Read(exact);
        if (std::string(ext) != ".avif") {  // AV1's lossless mode still goes through YCbCr here
            EXPECT_TRUE(back->SamePixels(photo));
        } else {
            EXPECT_LT(MeanError(*back, photo), 2.0);
        }
    }
}

// The command line: the three options, their ranges, and only for these formats.
TEST(ModernFormats, CommandLineOptions) {
    TempDir dir;
    TIEBitmap photo;
    MakePhoto(photo, 48, 32);
    TIEImageIO().SaveToFile(dir.file("Photo.Final.PNG"), photo);
    const std::string base = "export --adjustments " + Q(dir.file("NDE")) + " -o " + Q(dir.file("out")) + " ";
    // Upper-case format and source extension: the output gets the lower-case one.
    auto r = RunCli(base + "--format WEBP --lossless --effort 9 " + Q(dir.file("Photo.Final.PNG")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 written, 0 skipped, 0 failed\n");
    ASSERT_TRUE(fs::exists(dir.file("out/Photo.Final.webp")));
    EXPECT_TRUE(Read(dir.file("out/Photo.Final.webp"))->SamePixels(photo));
    for (const char* fmt : {"avif", "jxl"}) {
        r = RunCli(base + "--format " + fmt + " --quality 60 --effort 0 " + Q(dir.file("Photo.Final.PNG")));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Read(dir.file(std::string("out/Photo.Final.") + fmt))->Width(), 48);
    }
    for (const char* bad : {"--format webp --quality 0", "--format webp --quality 101", "--format avif --effort 10",
                            "--format jxl --effort x", "--format jpg --quality 50", "--format png --lossless",
                            "--format webp --quality"}) {
        r = RunCli(base + bad + " " + Q(dir.file("Photo.Final.PNG")));
        EXPECT_EQ(r.status, 2) << bad;
    }
    r = RunCli("help");
    EXPECT_NE(r.out.find("--size fit:W:H"), std::string::npos);
    EXPECT_NE(r.out.find("--effort"), std::string::npos);
    EXPECT_NE(r.out.find("webp avif jxl"), std::string::npos);
}

// Files other programs wrote: found by extension and by content, read
// upright as the container says (the EXIF orientation of HEIF and AVIF does
// not count), and their thumbnails made.
TEST(ModernFormats, ReadByLoaderAndThumbnails) {
    TempDir dir;
    TIEBitmap photo;
    MakePhoto(photo, 80, 48);
    const struct {
        const char* name;
        const char* options;
        int32_t type;
    } kFiles[] = {
        {"phone.heic", "[compression=hevc,Q=90]", ioHEIF},
        {"web.avif", "[compression=av1,Q=90]", ioAVIF},
        {"still.jxl", "[Q=95]", ioJXL},
        {"page.webp", "[Q=95]", ioWEBP},
    };
    for (const auto& f : kFiles) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(f.name);
        VipsWrite(photo, path, f.options, 6);  // orientation 6 in EXIF where the format keeps it
        EXPECT_EQ(FileTypeFromExtension(path), f.type);
        EXPECT_EQ(FileTypeFromContent(path), f.type);
        const std::string anon = dir.file(std::string("anon-") + f.name + ".bin");
        fs::copy_file(path, anon);
        EXPECT_EQ(FileTypeFromExtension(anon), ioUnknown);

        TIOParams p;
        p.EnableAdjustOrientation = true;
        auto b = Read(anon, &p);
        EXPECT_EQ(p.FileType, f.type);
        if (f.type == ioWEBP) {  // no orientation of its own: the EXIF tag turns it
            EXPECT_EQ(b->Width(), 48);
            EXPECT_EQ(b->Height(), 80);
            continue;
        }
        ASSERT_EQ(b->Width(), 80);
        ASSERT_EQ(b->Height(), 48);
        EXPECT_LT(MeanError(*b, photo), 4.0);
        EXPECT_EQ(ExifOrientation(p), 1);

        TIEBitmap thumb;
        TIOParams info;
        LoadThumbnail(path, 40, 40, thumb, &info);
        EXPECT_EQ(thumb.Width(), 40);
        EXPECT_EQ(thumb.Height(), 24);
        EXPECT_EQ(info.OriginalWidth, 80);
    }
    // A damaged file fails with a message and leaves the bitmap alone.
    std::string bytes = ReadWholeFile(dir.file("phone.heic"));
    bytes.resize(bytes.size() / 2);
    std::ofstream(dir.file("cut.heic"), std::ios::binary) << bytes;
    TIEBitmap keep(3, 3);
    TIEImageIO io;
    EXPECT_THROW(io.LoadFromFile(dir.file("cut.heic"), keep), EIEException);
    EXPECT_EQ(keep.Width(), 3);
}

// A phone's HEIC carries a small picture of itself: a thumbnail that it
// covers comes from there (here a plain red one, so it shows), a larger one
// from the photo.
TEST(ModernFormats, HeicThumbnailFromItsOwnSmallPicture) {
    TempDir dir;
    const std::string path = dir.file("phone.heic");
    auto image = [](int w, int h, bool red) {
        heif_image* img = nullptr;
        heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
        heif_image_add_plane(img, heif_channel_interleaved, w, h, 8);
        int stride = 0;
        uint8_t* p = heif_image_get_plane(img, heif_channel_interleaved, &stride);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* q = p + y * stride + 3 * x;
                q[0] = red ? 255 : uint8_t(x * 255 / (w - 1));
                q[1] = red ? 0 : uint8_t(y * 255 / (h - 1));
                q[2] = red ? 0 : 128;
            }
        return img;
    };
    heif_context* ctx = heif_context_alloc();
    heif_encoder* enc = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &enc).code, heif_error_Ok);
    heif_encoder_set_lossy_quality(enc, 90);
    heif_image* photo = image(320, 200, false);
    heif_image* small = image(320, 200, true);
    heif_image_handle* handle = nullptr;
    heif_image_handle* thumb = nullptr;
    ASSERT_EQ(heif_context_encode_image(ctx, photo, enc, nullptr, &handle).code, heif_error_Ok);
    ASSERT_EQ(heif_context_encode_thumbnail(ctx, small, handle, enc, nullptr, 80, &thumb).code, heif_error_Ok);
    ASSERT_EQ(heif_context_write_to_file(ctx, path.c_str()).code, heif_error_Ok);
    heif_image_handle_release(thumb);
    heif_image_handle_release(handle);
    heif_image_release(small);
    heif_image_release(photo);
    heif_encoder_release(enc);
    heif_context_free(ctx);

    TIEBitmap b;
    TIOParams info;
    LoadThumbnail(path, 40, 40, b, &info);
    EXPECT_EQ(b.Width(), 40);
    EXPECT_EQ(b.Height(), 25);
    EXPECT_EQ(info.OriginalWidth, 320);
    EXPECT_EQ(info.OriginalHeight, 200);
    const TRGB c = b.Pixel(20, 12);
    EXPECT_GT(c.r, 200);
    EXPECT_LT(c.g, 60);
    LoadThumbnail(path, 160, 160, b, &info);  // more than its 80 x 50 picture holds
    EXPECT_EQ(b.Width(), 160);
    EXPECT_EQ(b.Height(), 100);
    EXPECT_LT(b.Pixel(2, 2).r, 60) << "the photo itself, dark at its top left";
    EXPECT_EQ(info.OriginalWidth, 320);
}

// Box surgery on files that are not laid out as expected leaves them alone.
TEST(ModernFormats, MetadataBoxesRefuseOddFiles) {
    const std::string tiff("II*\0\x08\0\0\0\0\0", 10);
    for (std::string odd : {std::string(), std::string("\0\0\0\x08mdat", 8), std::string("\0\0\0\x30meta", 8),
                            std::string("\xFF\xFF\xFF\xFF" "ftypavif", 12), std::string(100, '\x01')}) {
        const std::string before = odd;
        EXPECT_FALSE(ReplaceHeifExifItem(odd, tiff));
        EXPECT_EQ(odd, before);
        EXPECT_FALSE(AddJxlMetadataBoxes(odd, tiff, "x"));
        EXPECT_EQ(odd, before);
    }
    // A bare codestream becomes a container whose boxes hold the blocks.
    std::string jxl("\xFF\x0A" "codestream", 12);
    ASSERT_TRUE(AddJxlMetadataBoxes(jxl, tiff, "<x/>"));
    EXPECT_EQ(jxl.compare(0, 12, std::string("\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12)), 0);
    EXPECT_NE(jxl.find(std::string("\0\0\0\x16" "Exif\0\0\0\0", 12) + tiff), std::string::npos);
    EXPECT_NE(jxl.find(std::string("\0\0\0\x0Cxml <x/>", 12)), std::string::npos);
    EXPECT_EQ(jxl.substr(jxl.size() - 20), std::string("\0\0\0\x14jxlc\xFF\x0A" "codestream", 20));
}
