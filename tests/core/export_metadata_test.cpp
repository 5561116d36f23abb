// What an export leaves behind besides the pixels: the photo's metadata,
// no stale temporaries, messages about the right file, and records that stay
// one per line.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <filesystem>
#include <fstream>

#include "TestUtil.h"
#include "core/base/AtomicFile.h"
#include "core/export/ExportPhoto.h"
#include "core/io/FileMD5.h"
#include "core/io/ImageIO.h"
#include "core/store/AdjustmentStore.h"

using namespace tavelo;
using tavelo::test::Q;
using tavelo::test::RunCli;
using tavelo::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A minimal ICC profile: its header's size field and signature are what readers check.
std::string FakeIccProfile() {
    std::string p(132, '\0');
    p[3] = char(132);
    p.replace(4, 4, "tvlo");
    p.replace(12, 4, "mntr");
    p.replace(16, 4, "RGB ");
    p.replace(20, 4, "XYZ ");
    p.replace(36, 4, "acsp");
    return p;
}

// A 60 x 40 JPEG turned sideways (orientation 6) with camera, GPS, a
// thumbnail, IPTC keywords, XMP and an ICC profile.
std::string MakeTaggedPhoto(const TempDir& dir) {
    const std::string path = dir.file("tagged.jpg");
    TIEBitmap b(60, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) b.Pixel(x, y) = CreateRGB(uint8_t(x * 4), uint8_t(y * 6), 90);
    TIEImageIO io;
    io.SaveToFile(path, b);
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "Tavelo Test Camera";
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Photo.PixelXDimension"] = uint32_t(60);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(40);
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 0/1";
    const std::string thumb = ReadWholeFile(path);  // any JPEG does as a thumbnail
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumb.data()), long(thumb.size()));
    image->iptcData()["Iptc.Application2.Keywords"] = "harbour";
    image->xmpData()["Xmp.dc.subject"] = "boats";
    image->xmpData()["Xmp.tiff.Orientation"] = "6";
    image->xmpData()["Xmp.exif.GPSLatitude"] = "48,51.0N";
    const std::string icc = FakeIccProfile();
    Exiv2::DataBuf buf(reinterpret_cast<const Exiv2::byte*>(icc.data()), long(icc.size()));
    image->setIccProfile(buf, true);
    image->writeMetadata();
    return path;
}

struct Found {
    std::string make, orientation, width, gps, thumbnail, keyword, subject, xmpOrientation, xmpGps, icc;
};

Found ReadBack(const std::string& path) {
    Found f;
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    auto exifValue = [&](const char* key) {
        auto it = image->exifData().findKey(Exiv2::ExifKey(key));
        return it == image->exifData().end() ? std::string() : it->toString();
    };
    f.make = exifValue("Exif.Image.Make");
    f.orientation = exifValue("Exif.Image.Orientation");
    f.width = exifValue("Exif.Photo.PixelXDimension") + "x" + exifValue("Exif.Photo.PixelYDimension");
    f.gps = exifValue("Exif.GPSInfo.GPSLatitude");
    f.thumbnail = exifValue("Exif.Thumbnail.JPEGInterchangeFormat");
    auto kw = image->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Keywords"));
    if (kw != image->iptcData().end()) f.keyword = kw->toString();
    auto xmpValue = [&](const char* key) {
        auto it = image->xmpData().findKey(Exiv2::XmpKey(key));
        return it == image->xmpData().end() ? std::string() : it->toString();
    };
    f.subject = xmpValue("Xmp.dc.subject");
    f.xmpOrientation = xmpValue("Xmp.tiff.Orientation");
    f.xmpGps = xmpValue("Xmp.exif.GPSLatitude");
    if (image->iccProfileDefined())
        f.icc.assign(reinterpret_cast<const char*>(image->iccProfile()->pData_), size_t(image->iccProfile()->size_));
    return f;
}

}  // namespace

// Every format that can hold metadata carries the photo's: EXIF upright and
// at the written size without the thumbnail, IPTC, XMP and the ICC profile.
TEST(ExportMetadata, KeptInEveryFormatThatHoldsIt) {
    TempDir dir;
    const std::string photo = MakeTaggedPhoto(dir);
    for (const char* ext : {".jpg", ".png", ".tif", ".jp2", ".psd"}) {
        SCOPED_TRACE(ext);
        TExportPhotoSettings s;
        s.adjustmentFolder = dir.file("NDE");
        s.size = ParseExportSizeRule("pct:50:50");
        const std::string out = dir.file(std::string("out") + ext);
        ExportPhoto(s, photo, out);
        const Found f = ReadBack(out);
        EXPECT_EQ(f.make, "Tavelo Test Camera");
        EXPECT_EQ(f.orientation, "1");
        EXPECT_EQ(f.width, "20x30") << "upright (40 x 60) and halved";
        EXPECT_EQ(f.gps, "48/1 51/1 0/1");
        EXPECT_EQ(f.thumbnail, "");
        EXPECT_EQ(f.keyword, "harbour");
        EXPECT_EQ(f.subject, "boats");
        EXPECT_EQ(f.xmpOrientation, "1");
        if (std::string(ext) == ".psd")  // exiv2 reads no profile from PSD: look for its resource
            EXPECT_NE(ReadWholeFile(out).find(std::string("8BIM\x04\x0F\0\0\0\0\0\x84", 12) + FakeIccProfile()),
                      std::string::npos);
        else
            EXPECT_EQ(f.icc, FakeIccProfile());
        TIEImageIO io;
        TIEBitmap b;
        io.LoadFromFile(out, b);
        EXPECT_EQ(b.Width(), 20);
        EXPECT_EQ(b.Height(), 30);
    }
}

// The two options, from the core and from the command line, and the output
// set's own metadata winning over the photo's.
TEST(ExportMetadata, LocationAndMetadataCanBeLeftOut) {
    TempDir dir;
    const std::string photo = MakeTaggedPhoto(dir);
    const std::string base = "export --adjustments " + Q(dir.file("NDE")) + " --format jpg --overwrite -o ";

    auto r = RunCli(base + Q(dir.file("loc")) + " --strip-location " + Q(photo));
    ASSERT_EQ(r.status, 0) << r.err;
    Found f = ReadBack(dir.file("loc/tagged.jpg"));
    EXPECT_EQ(f.make, "Tavelo Test Camera");
    EXPECT_EQ(f.gps, "");
    EXPECT_EQ(f.xmpGps, "");
    EXPECT_EQ(f.keyword, "harbour");

    r = RunCli(base + Q(dir.file("none")) + " --strip-metadata " + Q(photo));
    ASSERT_EQ(r.status, 0) << r.err;
    f = ReadBack(dir.file("none/tagged.jpg"));
    EXPECT_EQ(f.make, "");
    EXPECT_EQ(f.keyword, "");
    EXPECT_EQ(f.subject, "");
    EXPECT_EQ(f.icc, "");

    // An output set with EXIF and a profile of its own.
    TIOParams out;
    TIETiffTag make;
    make.Tag = 271;
    make.Type = 2;
    make.Data = std::string("Mine\0", 5);
    make.Count = 5;
    out.EXIF_Data.Main.push_back(make);
    out.OutputICCProfile = FakeIccProfile();
    out.OutputICCProfile[4] = 'X';
    TExportPhotoSettings s;
    s.adjustmentFolder = dir.file("NDE");
    s.outputParams = &out;
    ExportPhoto(s, photo, dir.file("own.jpg"));
    f = ReadBack(dir.file("own.jpg"));
    EXPECT_EQ(f.make, "Mine");
    EXPECT_EQ(f.icc, out.OutputICCProfile);
    EXPECT_EQ(f.keyword, "harbour") << "the set holds no IPTC: the photo's stays";
}

// WebP, AVIF and JPEG XL carry the EXIF (upright, at the written size, no
// thumbnail), the XMP and the profile; IPTC has no place in them. The two
// options leave out the location or everything.
TEST(ExportMetadata, KeptAndLeftOutInTheModernFormats) {
    Exiv2::enableBMFF(true);  // AVIF and JPEG XL keep theirs in ISO media boxes
    TempDir dir;
    const std::string photo = MakeTaggedPhoto(dir);
    for (const char* ext : {".webp", ".avif", ".jxl"}) {
        SCOPED_TRACE(ext);
        TExportPhotoSettings s;
        s.adjustmentFolder = dir.file("NDE");
        s.size = ParseExportSizeRule("pct:50:50");
        const std::string out = dir.file(std::string("out") + ext);
        ExportPhoto(s, photo, out);
        Found f = ReadBack(out);
        EXPECT_EQ(f.make, "Tavelo Test Camera");
        EXPECT_EQ(f.orientation, "1");
        EXPECT_EQ(f.width, "20x30") << "upright (40 x 60) and halved";
        EXPECT_EQ(f.gps, "48/1 51/1 0/1");
        EXPECT_EQ(f.thumbnail, "");
        EXPECT_EQ(f.subject, "boats");
        EXPECT_EQ(f.xmpOrientation, "1");
        EXPECT_EQ(f.xmpGps, "48,51.0N");
        // JPEG XL codes its pictures in the profile itself: one the encoder
        // cannot use (this stand-in) is left out; a real one is below.
        if (std::string(ext) != ".jxl") {
            EXPECT_EQ(f.icc, FakeIccProfile());
        }
        TIEImageIO io;
        TIEBitmap b;
        io.LoadFromFile(out, b);
        EXPECT_EQ(b.Width(), 20);
        EXPECT_EQ(b.Height(), 30);
        if (std::string(ext) == ".avif") {
            EXPECT_EQ(io.Params.InputICCProfile, FakeIccProfile());
        }

        const std::string base = "export --adjustments " + Q(dir.file("NDE")) + " --format " + (ext + 1) +
                                 " --overwrite -o ";
        auto r = RunCli(base + Q(dir.file("loc")) + " --strip-location " + Q(photo));
        ASSERT_EQ(r.status, 0) << r.err;
        f = ReadBack(dir.file(std::string("loc/tagged") + ext));
        EXPECT_EQ(f.make, "Tavelo Test Camera");
        EXPECT_EQ(f.gps, "");
        EXPECT_EQ(f.xmpGps, "");
        EXPECT_EQ(f.subject, "boats");

        r = RunCli(base + Q(dir.file("none")) + " --strip-metadata " + Q(photo));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bare = dir.file(std::string("none/tagged") + ext);
        if (std::string(ext) == ".jxl") {  // a bare codestream: no boxes for metadata at all
            EXPECT_EQ(ReadWholeFile(bare).compare(0, 2, "\xFF\x0A"), 0);
            continue;
        }
        f = ReadBack(bare);
        EXPECT_EQ(f.make, "");
        EXPECT_EQ(f.gps, "");
        EXPECT_EQ(f.subject, "");
        EXPECT_EQ(f.icc, "");
    }
}

// A real wide-gamut profile travels into JPEG XL. Lossless files hand it
// back as it was; lossy ones keep it in the file but decode to sRGB.
TEST(ExportMetadata, JpegXlKeepsAUsableProfile) {
    TempDir dir;
    const std::string photo = MakeTaggedPhoto(dir);
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE made = cmsCreateRGBProfile(&d65, &p3, curves);
    cmsUInt32Number size = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(made, nullptr, &size));
    TIOParams out;
    out.OutputICCProfile.resize(size);
    ASSERT_TRUE(cmsSaveProfileToMem(made, out.OutputICCProfile.data(), &size));
    cmsCloseProfile(made);
    cmsFreeToneCurve(curve);

    TExportPhotoSettings s;
    s.adjustmentFolder = dir.file("NDE");
    s.outputParams = &out;
    s.modernOptions.lossless = true;
    ExportPhoto(s, photo, dir.file("wide.jxl"));
    TIEImageIO io;
    TIEBitmap b;
    io.LoadFromFile(dir.file("wide.jxl"), b);
    EXPECT_EQ(io.Params.InputICCProfile, out.OutputICCProfile);
    EXPECT_EQ(ReadBack(dir.file("wide.jxl")).make, "Tavelo Test Camera");
}

// Temporaries whose writer is gone are removed when the next export starts
// in that folder and when a store opens its folder; a live writer's, and
// every other file, stay.
TEST(Temporaries, StaleOnesAreRemovedLiveOnesKept) {
    TempDir dir;
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);  // its id now names no process
    const std::string dead = ".~tavelo-" + std::to_string(child) + "-1f-IMG_1.jpg";
    const std::string live = ".~tavelo-" + std::to_string(::getpid()) + "-2a-IMG_2.jpg";
    const std::string other = ".~tavelo-notours.jpg";
    for (const char* folder : {"out", "NDE"}) {
        fs::create_directories(dir.file(folder));
        for (const auto& n : {dead, live, other}) std::ofstream(dir.path() / folder / n) << "x";
    }
    EXPECT_TRUE(IsTemporaryName(fs::path(TemporaryNameFor(dir.file("a.jpg"))).filename().string()));
    EXPECT_EQ(fs::path(TemporaryNameFor(dir.file("a.jpg"))).extension(), ".jpg");

    TIEBitmap b(8, 8);
    b.Fill(CreateRGB(1, 2, 3));
    TIEImageIO io;
    io.SaveToFile(dir.file("p.png"), b);
    auto r = RunCli("export --adjustments " + Q(dir.file("NDE")) + " --format png -o " + Q(dir.file("out")) + " " +
                    Q(dir.file("p.png")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "out" / dead));
    EXPECT_TRUE(fs::exists(dir.path() / "out" / live));
    EXPECT_TRUE(fs::exists(dir.path() / "out" / other));
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "p.png"));

    TAdjustmentStore store(dir.file("NDE"));
    EXPECT_FALSE(fs::exists(dir.path() / "NDE" / dead));
    EXPECT_TRUE(fs::exists(dir.path() / "NDE" / live));
    EXPECT_TRUE(fs::exists(dir.path() / "NDE" / other));

    // A backup copies the adjustments, not a save under way.
    TAdjustmentBackupCallbacks cb;
    cb.confirmReplace = [](const std::string&) { return true; };
    auto backup = BackupAdjustments(dir.file("NDE"), dir.file("backup"), cb);
    ASSERT_EQ(backup.kind, TAdjustmentBackupResult::brDone) << backup.error;
    EXPECT_FALSE(fs::exists(dir.path() / "backup" / "NDE" / live));
    EXPECT_TRUE(fs::exists(dir.path() / "backup" / "NDE" / other));
}

// A write that the system refuses names the output file and the system's
// reason, never the temporary; here the file size limit stands in for a full
// disk (the tests may run as root, for whom no folder is read-only).
TEST(ExportMessages, NameTheOutputAndTheSystemsReason) {
    TempDir dir;
    TIEBitmap b(300, 200);
    unsigned s = 3;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            s = s * 1103515245u + 12345u;
            b.Pixel(x, y) = CreateRGB(uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8));
        }
    TIEImageIO io;
    io.SaveToFile(dir.file("noise.png"), b);
    for (const char* fmt : {"jp2", "jpg", "png", "tif", "bmp", "webp", "avif", "jxl"}) {
        SCOPED_TRACE(fmt);
        // ulimit -f counts 512-byte blocks in sh; SIGXFSZ ignored so that write() reports EFBIG.
        const std::string cmd = "sh -c " + Q(std::string("trap '' XFSZ; ulimit -f 40; exec ") + TAVELO_CLI +
                                             " export --adjustments " + dir.file("NDE") + " --format " + fmt +
                                             " --overwrite -o " + dir.file("out") + " " + dir.file("noise.png") +
                                             " 2>" + dir.file("err"));
        const int st = std::system(cmd.c_str());
        EXPECT_EQ(WEXITSTATUS(st), 1);
        const std::string err = ReadWholeFile(dir.file("err"));
        const std::string output = dir.file("out") + "/noise." + fmt;
        EXPECT_NE(err.find("\"" + output + "\""), std::string::npos) << err;
        EXPECT_NE(err.find("File too large"), std::string::npos) << err;
        EXPECT_EQ(err.find(".~tavelo"), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(output));
    }
    int left = 0;
    for (auto& e : fs::directory_iterator(dir.file("out"))) left += IsTemporaryName(e.path().filename().string());
    EXPECT_EQ(left, 0);

    // A folder the user may not write to: as root, the export runs as nobody.
    const std::string ro = dir.file("ro");
    fs::create_directory(ro);
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(ro, fs::perms(0555));
    fs::permissions(dir.file("noise.png"), fs::perms(0644));
    const std::string as = ::geteuid() == 0 ? "runuser -u nobody -- " : "";
    if (!as.empty() && std::system("command -v runuser >/dev/null 2>&1") != 0) GTEST_SKIP() << "no runuser";
    for (const char* fmt : {"jp2", "jpg"}) {
        const std::string cmd = as + "env HOME=" + dir.path().string() + " " + TAVELO_CLI +
                                " export --adjustments " + dir.file("NDE") + " --format " + fmt + " -o " + ro + " " +
                                dir.file("noise.png") + " 2>" + dir.file("err");
        EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1);
        const std::string err = ReadWholeFile(dir.file("err"));
        EXPECT_NE(err.find("\"" + ro + "/noise." + fmt + "\": Permission denied"), std::string::npos) << err;
    }
}

// File names with a newline, a TAB, a backslash or bytes that are not UTF-8
// stay on one record, escaped; "--" ends the options.
TEST(CliRecords, FileNamesAreEscapedAndDashDashEndsOptions) {
    TempDir dir;
    const struct {
        std::string name, shown;
    } kCases[] = {
        {"two\nlines.jpg", "two\\nlines.jpg"},
        {"tab\there.jpg", "tab\\there.jpg"},
        {"back\\slash.jpg", "back\\\\slash.jpg"},
        {"latin1-\xE9t\xE9.jpg", "latin1-\\xE9t\\xE9.jpg"},
        {"utf8-\xC3\xA9t\xC3\xA9.jpg", "utf8-\xC3\xA9t\xC3\xA9.jpg"},
        {"overlong-\xC0\xAF-surrogate-\xED\xA0\x80.jpg", "overlong-\\xC0\\xAF-surrogate-\\xED\\xA0\\x80.jpg"},
    };
    std::string args;
    for (const auto& c : kCases) {
        std::ofstream(dir.file(c.name)) << "x";
        args += " " + Q(dir.file(c.name));
    }
    const std::string key = FileMD5Hex(dir.file(kCases[0].name));
    ASSERT_EQ(key.size(), 32u);
    auto r = RunCli("key --" + args);
    ASSERT_EQ(r.status, 0) << r.err;
    size_t lines = 0;
    for (char ch : r.out) lines += ch == '\n';
    EXPECT_EQ(lines, std::size(kCases)) << r.out;
    for (const auto& c : kCases)
        EXPECT_NE(r.out.find(key + "\t" + dir.path().string() + "/" + c.shown + "\n"), std::string::npos)
            << c.shown << "\n" << r.out;

    // A photo whose name starts with a dash, after "--".
    TIEBitmap b(8, 8);
    b.Fill(CreateRGB(1, 2, 3));
    TIEImageIO io;
    io.SaveToFile(dir.file("-dash.png"), b);
    const std::string cmd = "cd " + Q(dir.path().string()) + " && " + TAVELO_CLI +
                            " export --adjustments NDE --format jpg -o out -- -dash.png >/dev/null 2>&1 && " +
                            TAVELO_CLI + " apply -- -dash.png -applied.png >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "-dash.jpg"));
    EXPECT_TRUE(fs::exists(dir.path() / "-applied.png"));
}
