// The export from stored adjustments to finished files, through the real
// pipeline and through tavelo-cli.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestUtil.h"
#include "core/base/AtomicFile.h"
#include "core/export/ExportRunner.h"
#include "core/effects/EffectsList.h"
#include "core/export/ExportFormatParams.h"
#include "core/export/ExportPhoto.h"
#include "core/io/FileMD5.h"
#include "core/io/ImageIO.h"
#include "core/processing/ImageProc.h"

using namespace tavelo;
using tavelo::test::Q;
using tavelo::test::RunCli;
using tavelo::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Noise with a few ramps: any change of a pixel shows.
void MakePhoto(TIEBitmap& b, int32_t w, int32_t h, unsigned seed) {
    // Red ramps across the width and blue down the height, with the top four bits of the state
    // added and wrapped by `& 255`. Green is the state's top byte. The seed is mixed by a multiply
    // so that nearby seeds start far apart, and the state steps once per pixel. `std::max(1, w -
    // 1)` keeps a one-pixel width from dividing by zero. For example, with w = 41, x = 40 gives
    // 40*255/40 = 255.
    b.Allocate(w, h);
    unsigned s = seed * 2654435761u + 1;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            b.Pixel(x, y) = CreateRGB(uint8_t(x * 255 / std::max(1, w - 1)), uint8_t(s >> 24),
                                      uint8_t((y * 255 / std::max(1, h - 1) + (s >> 28)) & 255));
        }
}

// Generates the test photo for `seed` and saves it through `TIEImageIO` at `path`.
void WritePhoto(const std::string& path, int32_t w, int32_t h, unsigned seed) {
    TIEBitmap b;
    MakePhoto(b, w, h, seed);
    TIEImageIO io;
    io.SaveToFile(path, b);
}

void Decode(const std::string& path, TIEBitmap& b) {
    TIEImageIO io;
    io.LoadFromFile(path, b);
}

// The default chain stored for photos: two effect texts, each read by `SetAsString`.
const std::vector<std::string> kChain = {"1/1/30/0/0/0/0/1", "2/1/0/0/40"};

// The chain file is named by the MD5 of the photo's bytes plus `.ndeg`, so it must be stored after
// the photo is written. The export finds it by content, not by file name. The folder is created if
// needed.
void StoreChain(const std::string& adjustments, const std::string& photo,
                const std::vector<std::string>& texts = kChain) {
    TIEImageEffectsList chain;
    for (const auto& text : texts) {
        TIEImageEffect e;
        e.SetAsString(text);
        chain.Add(e);
    }
    fs::create_directories(adjustments);
    chain.SaveToFile(adjustments + "/" + FileMD5Hex(photo) + ".ndeg");
}

// Sorted names joined with `|` make the result independent of directory order; an empty folder
// gives "".
std::string Files(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "" : "|") + n;
    return s;
}

}  // namespace

TEST(ExportPhoto, AdjustedAtFullResolutionAndUnadjustedUnchanged) {
    TempDir dir;
    const std::string a = dir.file("a.png"), b = dir.file("b.png"), nde = dir.file("NDE");
    WritePhoto(a, 41, 29, 1);
    WritePhoto(b, 41, 29, 2);
    StoreChain(nde, a);
    // Only `a` has a stored chain; `b` is exported with none.
    auto r = RunCli("export --adjustments " + Q(nde) + " --format png -o " + Q(dir.file("out")) + " " + Q(a) + " " +
                    Q(b));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 written, 0 skipped, 0 failed\n");

    // What the editor shows: the decoded photo with the chain applied.
    TIEBitmap expected, got;
    Decode(a, expected);
    TIEImageEffectsList chain;
    chain.LoadFromFile(nde + "/" + FileMD5Hex(a) + ".ndeg");
    // The expected picture is the decoded source with the same stored chain applied at full
    // resolution.
    ApplyChainFullResolution(expected, chain);
    Decode(dir.file("out/a.png"), got);
    EXPECT_TRUE(got.SamePixels(expected));
    TIEBitmap original;
    Decode(a, original);
    EXPECT_FALSE(got.SamePixels(original));  // the chain did something

    // Without a chain, the export equals the decoded source pixel for pixel.
    Decode(b, expected);
    Decode(dir.file("out/b.png"), got);
    EXPECT_TRUE(got.SamePixels(expected));
}

TEST(ExportPhoto, ApplyTakesTheSameRoad) {
    TempDir dir;
    const std::string a = dir.file("a.png"), nde = dir.file("NDE");
    WritePhoto(a, 23, 17, 9);
    StoreChain(nde, a);
    auto r = RunCli("export --adjustments " + Q(nde) + " --format png -o " + Q(dir.file("out")) + " " + Q(a));
    ASSERT_EQ(r.status, 0) << r.err;
    TIEImageEffectsList chain;
    chain.LoadFromFile(nde + "/" + FileMD5Hex(a) + ".ndeg");
    // Applying the chain straight to the file must give a file identical byte for byte to the CLI
    // export.
    ApplyChainToFile(a, "", chain, dir.file("applied.png"));
    EXPECT_EQ(ReadWholeFile(dir.file("applied.png")), ReadWholeFile(dir.file("out/a.png")));
}

TEST(ExportPhoto, EveryExportFormat) {
    TempDir dir;
    const std::string a = dir.file("a.png"), nde = dir.file("NDE");
    WritePhoto(a, 23, 17, 11);
    StoreChain(nde, a);
    TExportPhotoSettings settings;
    settings.adjustmentFolder = nde;
    // A 23 x 17 source is asked for at 40 x 30, so each decoded result must show the requested
    // size.
    settings.size = {esuPixels, 40, 30};
    for (const auto& ext : ExportFormatExtensions()) {
        SCOPED_TRACE(ext);
        const std::string out = dir.file("a" + ext);
        ASSERT_NO_THROW(ExportPhoto(settings, a, out));
        if (ext == ".pdf") {  // a page, not the image's own size
            EXPECT_GT(fs::file_size(out), 0u);
            continue;
        }
        TIEBitmap back;
        ASSERT_NO_THROW(Decode(out, back));
        EXPECT_EQ(back.Width(), 40);
        EXPECT_EQ(back.Height(), 30);
    }
}

TEST(ExportPhoto, WrittenUprightWithOrientationOne) {
    TempDir dir;
    // Builds a one-value tag 274 whose two data bytes hold `v` in little-endian order. This works
    // only for v below 256.
    auto orientation = [](int v) {
        TIETiffTag t;
        t.Tag = 274;
        t.Type = 3;
        t.Count = 1;
        t.Data = std::string{char(v), '\0'};
        return t;
    };
    // A photo stored sideways (orientation 6), and output parameters that carry orientation 8.
    TIEBitmap b;
    MakePhoto(b, 20, 10, 12);
    TIEImageIO w;
    w.Params.EXIF_Data.Main.push_back(orientation(6));
    w.SaveToFile(dir.file("side.jpg"), b);
    TIOParams out;
    out.EXIF_Data.Main.push_back(orientation(8));
    out.SaveToFile(dir.file("out.dt"));

    auto r = RunCli("export --adjustments " + Q(dir.file("NDE")) + " --params " + Q(dir.file("out.dt")) +
                    " --format jpg -o " + Q(dir.file("out")) + " " + Q(dir.file("side.jpg")));
    ASSERT_EQ(r.status, 0) << r.err;
    TIEImageIO back;  // read as stored, without turning
    TIEBitmap got;
    back.LoadFromFile(dir.file("out/side.jpg"), got);
    // The stored 20 x 10 picture comes back as 10 x 20 with orientation 1. The pixels were turned
    // upright, and the output parameters' orientation 8 was not written.
    EXPECT_EQ(got.Width(), 10);
    EXPECT_EQ(got.Height(), 20);
    EXPECT_EQ(ExifOrientation(back.Params), 1);
}

TEST(ExportPhoto, SizeRules) {
    TempDir dir;
    const std::string p = dir.file("p.png");
    WritePhoto(p, 40, 30, 3);
    // The size string empty means the source size. In the `pct` cases, 40 * 3.75% = 1.5 and 30 *
    // 5% = 1.5 both become 2, and 40 * 12.5% = 5 stays 5.
    struct Case { const char* size; int w, h; } cases[] = {
        {"", 40, 30}, {"pct:50:50", 20, 15}, {"pct:3.75:5", 2, 2},  // 1.5 -> 2, 1.5 -> 2
        {"pct:12.5:5", 5, 2},                                       // 5 and 1.5 -> 2
        {"px:10:7", 10, 7}, {"px:40:30", 40, 30},
    };
    TIEBitmap plain;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Each case writes into its own folder named after its size string.
        const std::string out = dir.file(std::string("out") + c.size);
        auto r = RunCli(std::string("export --adjustments ") + Q(dir.file("NDE")) + " --format png" +
                        (*c.size ? std::string(" --size ") + c.size : "") + " -o " + Q(out) + " " + Q(p));
        ASSERT_EQ(r.status, 0) << r.err;
        TIEBitmap got;
        Decode(out + "/p.png", got);
        EXPECT_EQ(got.Width(), c.w);
        EXPECT_EQ(got.Height(), c.h);
        // `plain` is filled by the first case (no size), which comes before the `px:40:30` case
        // that compares against it.
        if (!*c.size) Decode(out + "/p.png", plain);
        // The photo's own size in pixels is written without resampling.
        if (std::string(c.size) == "px:40:30") { EXPECT_TRUE(got.SamePixels(plain)); }
    }
}

// One box for a landscape, a portrait and a small photo in one run.
TEST(ExportPhoto, FitWithinOneBox) {
    TempDir dir;
    const std::string wide = dir.file("wide.png"), tall = dir.file("tall.png"), small = dir.file("small.png");
    WritePhoto(wide, 40, 30, 5);
    WritePhoto(tall, 30, 40, 6);
    WritePhoto(small, 8, 6, 7);
    // The box is 20 x 10. For `wide` (40 x 30) the scale is min(20/40, 10/30) = 1/3, giving 13.33
    // x 10. For `tall` (30 x 40) it is min(20/30, 10/40) = 0.25, giving 7.5 x 10.
    auto r = RunCli("export --adjustments " + Q(dir.file("NDE")) + " --format png --size fit:20:10 -o " +
                    Q(dir.file("out")) + " " + Q(wide) + " " + Q(tall) + " " + Q(small));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 written, 0 skipped, 0 failed\n");
    const struct { const char* name; int w, h; } kWant[] = {
        {"wide.png", 13, 10},  // 13.33 x 10
        {"tall.png", 8, 10},   // 7.5 -> 8 (half to even) x 10
        {"small.png", 8, 6},   // fits already
    };
    for (const auto& c : kWant) {
        TIEBitmap got;
        Decode(dir.file(std::string("out/") + c.name), got);
        EXPECT_EQ(got.Width(), c.w) << c.name;
        EXPECT_EQ(got.Height(), c.h) << c.name;
    }
    TIEBitmap a, b;
    Decode(small, a);
    Decode(dir.file("out/small.png"), b);
    EXPECT_TRUE(a.SamePixels(b)) << "a photo inside the box is not resampled";
    // A box with a zero side is a usage error: exit status 2.
    r = RunCli("export --adjustments " + Q(dir.file("NDE")) + " --format png --size fit:0:10 -o " +
               Q(dir.file("out")) + " " + Q(wide));
    EXPECT_EQ(r.status, 2);
}

namespace {
// Counts the entries `IsTemporaryName` accepts. With the `error_code` overload, a missing folder
// counts 0 instead of throwing.
int Temporaries(const fs::path& folder) {
    int n = 0;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec)) n += IsTemporaryName(e.path().filename().string());
    return n;
}
}  // namespace

// A photo that cannot be exported is reported with its reason and the
// others are written: a damaged chain among five photos, a damaged RAW
// settings file, a photo gone by its turn. Nothing half-written stays.
TEST(ExportCli, EachFailedPhotoReportedTheOthersWritten) {
    TempDir dir;
    const std::string nde = dir.file("NDE"), out = dir.file("out");
    std::vector<std::string> photos;
    for (int i = 1; i <= 5; ++i) {
        photos.push_back(dir.file("p" + std::to_string(i) + ".png"));
        WritePhoto(photos.back(), 12, 9, unsigned(20 + i));
        StoreChain(nde, photos.back());
    }
    // The third photo's chain is cut short.
    const std::string chain = nde + "/" + FileMD5Hex(photos[2]) + ".ndeg";
    std::string bytes = ReadWholeFile(chain);
    // Keeps only the first half of the chain's bytes, so reading it fails.
    std::ofstream(chain, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    std::string args;
    for (const auto& p : photos) args += " " + Q(p);
    // One and two jobs must give the same summary, message and files; the output folder is removed
    // before each run so files from the last run cannot count.
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(out);
        auto r = RunCli("export --adjustments " + Q(nde) + " --format jpg --jobs " + jobs + " -o " + Q(out) + args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "4 written, 0 skipped, 1 failed\n");
        // `rfind(..., 0)` tests that stderr begins with the failed photo's path followed by a tab.
        EXPECT_EQ(r.err.rfind(photos[2] + "\t", 0), 0u) << r.err;  // the photo, then its reason
        EXPECT_NE(r.err.find("File stream is corrupt"), std::string::npos) << r.err;
        EXPECT_EQ(Files(out), "p1.jpg|p2.jpg|p4.jpg|p5.jpg");
        EXPECT_EQ(Temporaries(out), 0);
    }

    // A RAW photo with damaged settings, and a photo that is not there (any more).
    const std::string raw = dir.file("cam.cr2");
    fs::copy_file(std::string(TAVELO_SHARED_FIXTURES) + "/real/raw/stripped/canon_350d_stripped.cr2", raw);
    // A settings file beside the RAW photo that is no parameter stream; `gone.png` is never
    // created.
    std::ofstream(nde + "/" + FileMD5Hex(raw) + ".nder", std::ios::binary) << "not a parameter stream";
    fs::remove_all(out);
    auto r = RunCli("export --adjustments " + Q(nde) + " --format png -o " + Q(out) + " " + Q(raw) + " " +
                    Q(dir.file("gone.png")) + " " + Q(photos[0]));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "1 written, 0 skipped, 2 failed\n");
    EXPECT_NE(r.err.find(raw + "\tInvalid TIOParams stream"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(dir.file("gone.png") + "\tCannot open"), std::string::npos) << r.err;
    EXPECT_EQ(Files(out), "p1.png");
    EXPECT_EQ(Temporaries(out), 0);
}

// The output folder vanishing in the middle of a job fails the photos that
// come after, each with the system's reason; the job itself goes on to its end.
TEST(ExportRunnerReal, OutputFolderThatVanishes) {
    TempDir dir;
    const std::string out = dir.file("out");
    TExportJob job;
    for (int i = 1; i <= 4; ++i) {
        job.sources.push_back(dir.file("p" + std::to_string(i) + ".png"));
        WritePhoto(job.sources.back(), 10, 8, unsigned(40 + i));
    }
    job.adjustmentFolder = dir.file("NDE");
    job.outputFolder = out;
    job.extension = ".webp";  // stopOnError left as it comes: a job goes on after a failure
    // One worker, so photos are done in order and the folder is removed before any later photo
    // starts.
    job.workers = 1;
    fs::create_directories(out);
    TExportCallbacks cb;
    cb.photoDone = [&](const TExportPhotoResult& r) {
        // The next photo is being built in it meanwhile.
        std::error_code ec;
        // Only after photo 0. Removal is retried up to 100 times while the folder exists, since
        // the next photo's file may be created in it between tries.
        for (int k = 0; r.index == 0 && k < 100 && fs::exists(out); ++k) fs::remove_all(out, ec);
    };
    const TExportSummary s = RunExportJob(job, cb);
    EXPECT_EQ(s.done, 4);
    EXPECT_EQ(s.written, 1);
    EXPECT_EQ(s.failed, 3);
    for (size_t i = 1; i < s.photos.size(); ++i) {
        EXPECT_EQ(s.photos[i].outcome, eoFailed);
        EXPECT_NE(s.photos[i].error.find("No such file or directory"), std::string::npos) << s.photos[i].error;
        // Each later failure names its own output path together with the system's message.
        EXPECT_NE(s.photos[i].error.find(s.photos[i].output), std::string::npos) << s.photos[i].error;
    }
    EXPECT_FALSE(fs::exists(out));
}

TEST(ExportCli, ConflictsFailuresAndUsage) {
    TempDir dir;
    fs::create_directories(dir.file("x"));
    fs::create_directories(dir.file("y"));
    const std::string a1 = dir.file("x/a.png"), a2 = dir.file("y/a.tif"), b = dir.file("x/b.png");
    WritePhoto(a1, 8, 6, 4);
    WritePhoto(a2, 8, 6, 5);
    WritePhoto(b, 8, 6, 6);
    const std::string nde = dir.file("NDE"), out = dir.file("out");
    const std::string base = "export --adjustments " + Q(nde) + " --format png -o " + Q(out) + " ";

    // `a1` twice and `a2` share the name `a.png`. With `--keep-both`, each clash adds " New" once
    // more: `a.png`, `a New.png`, `a New New.png`.
    auto r = RunCli(base + "--keep-both " + Q(a1) + " " + Q(a2) + " " + Q(a1));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Files(out), "a New New.png|a New.png|a.png");
    const std::string first = ReadWholeFile(out + "/a.png");

    // Without a terminal the question is answered No, and said so.
    r = RunCli(base + Q(a2) + " " + Q(b) + " </dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1 written, 1 skipped, 0 failed\n");
    EXPECT_NE(r.err.find("a.png"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(out + "/a.png"), first);
    r = RunCli(base + "--skip-existing " + Q(a2));
    EXPECT_EQ(r.out, "0 written, 1 skipped, 0 failed\n");
    EXPECT_EQ(ReadWholeFile(out + "/a.png"), first);
    r = RunCli(base + "--overwrite " + Q(a2));
    EXPECT_EQ(r.out, "1 written, 0 skipped, 0 failed\n");
    EXPECT_NE(ReadWholeFile(out + "/a.png"), first);

    // A damaged chain fails its photo only; the others are written.
    fs::create_directories(nde);
    { std::ofstream(nde + "/" + FileMD5Hex(a1) + ".ndeg", std::ios::binary) << std::string("\x07\0\0\0IECHAIN", 11); }
    const std::string out2 = dir.file("out2");
    r = RunCli("export --adjustments " + Q(nde) + " --format jpg -o " + Q(out2) + " " + Q(a1) + " " + Q(b) + " " +
               Q(dir.file("missing.png")));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "1 written, 0 skipped, 2 failed\n");
    EXPECT_NE(r.err.find(a1 + "\tFile stream is corrupt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(dir.file("missing.png") + "\t"), std::string::npos) << r.err;
    EXPECT_EQ(Files(out2), "b.jpg");  // nothing half-written

    // Each must fail with usage status 2: no `-o`, an unknown format, no format, two clash
    // policies at once, a zero percentage, zero jobs, and no photos.
    for (const std::string& bad : {"--format png " + Q(a1),                        // no -o
                                  "--format xyz -o " + Q(out) + " " + Q(a1),
                                  "-o " + Q(out) + " " + Q(a1),                   // no format
                                  "--format png --keep-both --overwrite -o " + Q(out) + " " + Q(a1),
                                  "--format png --size pct:0:5 -o " + Q(out) + " " + Q(a1),
                                  "--format png --jobs 0 -o " + Q(out) + " " + Q(a1),
                                  "--format png -o " + Q(out)}) {
        r = RunCli("export " + bad);
        EXPECT_EQ(r.status, 2) << bad;
    }
}

TEST(ExportCli, ParallelEqualsSerialAndStoredOutputParameters) {
    TempDir dir;
    std::string photos;
    const std::string nde = dir.file("NDE");
    for (int i = 0; i < 6; ++i) {
        // `i % 4` gives `p0`..`p3` as PNG, then `p0` and `p1` again as BMP, so `--keep-both` adds
        // `p0 New.jpg` and `p1 New.jpg`. Widths grow by 8 per photo, and chains are stored for
        // even `i` only.
        const std::string p = dir.file("p" + std::to_string(i % 4) + (i < 4 ? ".png" : ".bmp"));
        WritePhoto(p, 96 + 8 * i, 64, unsigned(10 + i));
        if (i % 2 == 0) StoreChain(nde, p);
        photos += " " + Q(p);
    }
    // The stored output parameters of the program are used when none are given.
    TIOParams params;
    params.JPEG_Quality = 35;
    // `XDG_DATA_HOME` must be set, because a null from `getenv` cannot build a `std::string`. The
    // program's stored output parameters go there, and the same quality is saved to `q35.dt` for
    // the third run.
    SaveFormatParams(std::string(std::getenv("XDG_DATA_HOME")) + "/Tavelo", params);
    params.SaveToFile(dir.file("q35.dt"));

    std::string results[3];
    // The third entry ends in a space because the parameter file's quoted path is appended to it
    // in the loop.
    const char* runs[3] = {"--jobs 1", "--jobs 2", "--jobs 2 --params " };
    for (int k = 0; k < 3; ++k) {
        const std::string out = dir.file("out" + std::to_string(k));
        std::string extra = runs[k];
        if (k == 2) extra += Q(dir.file("q35.dt"));
        auto r = RunCli("export --adjustments " + Q(nde) + " --format jpg --keep-both --size pct:75:75 " + extra +
                        " -o " + Q(out) + photos);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "6 written, 0 skipped, 0 failed\n");
        EXPECT_EQ(Files(out), "p0 New.jpg|p0.jpg|p1 New.jpg|p1.jpg|p2.jpg|p3.jpg");
        // Files are read in a fixed order and joined, so one string comparison covers all six.
        for (const char* n : {"p0.jpg", "p0 New.jpg", "p1.jpg", "p1 New.jpg", "p2.jpg", "p3.jpg"})
            results[k] += ReadWholeFile(out + "/" + n) + "|";
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[1], results[2]);

    // A fresh set (quality 80) gives other files.
    fs::remove(FormatParamsPath(std::string(std::getenv("XDG_DATA_HOME")) + "/Tavelo"));
    const std::string out = dir.file("fresh");
    auto r = RunCli("export --adjustments " + Q(nde) + " --format jpg --size pct:75:75 -o " + Q(out) + " " +
                    Q(dir.file("p2.png")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(ReadWholeFile(out + "/p2.jpg").size(), ReadWholeFile(dir.file("out0/p2.jpg")).size());
}

TEST(ExportPhoto, PhotosOfOneJobComeOutAsWhenExportedAlone) {
    // A job hands each photo's pixel memory on to the next photos (their
    // decode and the turns); photos that shrink and grow from one to the
    // next must come out exactly as each does alone.
    TempDir dir;
    const std::string nde = dir.file("NDE");
    const std::vector<std::string> geometry = {"10/1/90/0/0/clWhite/0/0/0", "1/1/20/0/0/0/0/1",
                                               "10/1/7.5/1/1/clWhite/3/0/0", "17/1/5/6/7/8/clWhite"};
    // The sizes shrink and grow from one photo to the next, so the memory handed on is sometimes
    // too small and sometimes larger than needed.
    const int sizes[][2] = {{300, 200}, {120, 90}, {260, 310}, {80, 60}, {310, 240}};
    std::vector<std::string> photos;
    std::string args;
    for (int i = 0; i < 5; ++i) {
        const std::string p = dir.file("p" + std::to_string(i) + ".jpg");
        WritePhoto(p, sizes[i][0], sizes[i][1], unsigned(40 + i));
        StoreChain(nde, p, geometry);
        photos.push_back(p);
        args += " " + Q(p);
    }
    TExportPhotoSettings alone;
    alone.adjustmentFolder = nde;
    for (const char* jobs : {"1", "2"}) {
        const std::string out = dir.file(std::string("out") + jobs);
        auto r = RunCli("export --adjustments " + Q(nde) + " --format png --jobs " + jobs + " -o " + Q(out) + args);
        ASSERT_EQ(r.status, 0) << r.err;
        for (int i = 0; i < 5; ++i) {
            const std::string name = "p" + std::to_string(i) + ".png";
            // Each reference is exported alone, outside any job, and compared byte for byte with
            // the job's output.
            ExportPhoto(alone, photos[size_t(i)], dir.file("alone_" + name));
            EXPECT_EQ(ReadWholeFile(out + "/" + name), ReadWholeFile(dir.file("alone_" + name)))
                << name << " with " << jobs << " jobs";
        }
    }
}

TEST(ExportPhoto, DecodeStoreIsFilledAsFreshMemoryWouldBe) {
    TempDir dir;
    const std::string p = dir.file("small.jpg");
    WritePhoto(p, 60, 40, 3);
    TIEBitmap fresh;
    Decode(p, fresh);
    TIEImageIO io;
    // The store is prefilled larger (100 x 100) than the 60 x 40 photo, with gray pixels and an
    // alpha plane. The decode must cover all of it up, adopt the store's memory, and leave the
    // store empty.
    io.DecodeStore.Allocate(100, 100);
    io.DecodeStore.Fill(CreateRGB(171, 171, 171));
    io.DecodeStore.EnsureAlpha(7);
    const size_t capacity = io.DecodeStore.Capacity();
    TIEBitmap got;
    io.LoadFromFile(p, got);
    EXPECT_TRUE(got.SamePixels(fresh));  // no alpha plane either
    EXPECT_EQ(got.Capacity(), capacity);  // the store's memory, not fresh memory
    EXPECT_TRUE(io.DecodeStore.IsEmpty());
}

namespace {

// A minimal uncompressed 16-bit RGGB DNG that a RAW decoder accepts.
void WriteTinyDng(const std::string& path, uint32_t w, uint32_t h) {
    struct Entry { uint16_t tag, type; uint32_t count; std::string data; };
    // Little-endian encoders for 16- and 32-bit values.
    auto le16 = [](uint32_t v) { return std::string{char(v & 255), char((v >> 8) & 255)}; };
    auto le32 = [](uint32_t v) {
        return std::string{char(v & 255), char((v >> 8) & 255), char((v >> 16) & 255), char((v >> 24) & 255)};
    };
    auto shorts = [&](std::initializer_list<uint32_t> v) { std::string s; for (auto x : v) s += le16(x); return s; };
    auto ascii = [](const std::string& s) { return s + '\0'; };
    std::string srational;
    // Nine value pairs, each with denominator 1 and numerator 1 at i = 0, 4, 8, otherwise 0.
    for (int i = 0; i < 9; ++i) srational += le32(i % 4 == 0 ? 1 : 0) + le32(1);
    std::string pixels;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) pixels += le16(uint32_t(2000 + 40000 * x / w + 20000 * y / h + ((x ^ y) & 1) * 3000));
    std::vector<Entry> e = {
        {254, 4, 1, le32(0)},           {256, 4, 1, le32(w)},          {257, 4, 1, le32(h)},
        {258, 3, 1, shorts({16})},      {259, 3, 1, shorts({1})},      {262, 3, 1, shorts({32803})},
        {271, 2, 8, ascii("TestCam")},  {272, 2, 3, ascii("T1")},      {273, 4, 1, le32(0)},
        {274, 3, 1, shorts({1})},       {277, 3, 1, shorts({1})},      {278, 4, 1, le32(h)},
        {279, 4, 1, le32(uint32_t(pixels.size()))},                    {284, 3, 1, shorts({1})},
        {33421, 3, 2, shorts({2, 2})},  {33422, 1, 4, std::string("\0\1\1\2", 4)},
        {50706, 1, 4, std::string("\1\4\0\0", 4)},                      {50708, 2, 11, ascii("TestCam T1")},
        {50717, 4, 1, le32(65535)},     {50721, 10, 9, srational},     {50778, 3, 1, shorts({21})},
    };
    // Each entry is 12 bytes, framed by a 2-byte count and a 4-byte next-directory offset. With 21
    // entries that is 2 + 252 + 4 = 258 bytes, so out-of-line data starts at `extra` = 8 + 258 =
    // 266.
    const uint32_t ifdSize = 2 + uint32_t(e.size()) * 12 + 4;
    uint32_t extra = 8 + ifdSize;
    std::string ifd = le16(uint32_t(e.size())), data;
    // The pixel offset must be known before the entries are written. It is `extra` plus every
    // out-of-line value, each padded to an even length.
    const uint32_t pixelOffset = [&] {
        uint32_t n = extra;
        for (auto& x : e) if (x.data.size() > 4) n += uint32_t(x.data.size() + (x.data.size() & 1));
        return n;
    }();
    for (auto& x : e) {
        // The tag-273 entry gets the pixel offset now that it is known.
        if (x.tag == 273) x.data = le32(pixelOffset);
        ifd += le16(x.tag) + le16(x.type) + le32(x.count);
        // Values of four bytes or fewer sit inside the entry, zero-padded. Longer ones are written
        // after the directory at their running offset, with one pad byte after odd lengths so the
        // next offset stays even.
        if (x.data.size() <= 4) {
            ifd += x.data + std::string(4 - x.data.size(), '\0');
        } else {
            ifd += le32(extra + uint32_t(data.size()));
            data += x.data;
            if (x.data.size() & 1) data += '\0';
        }
    }
    ifd += le32(0);
    // The header's byte-order mark and first-directory offset 8, then directory, out-of-line data
    // and pixels, in the order the offsets assume.
    std::ofstream(path, std::ios::binary) << std::string("II*\0", 4) + le32(8) + ifd + data + pixels;
}

}  // namespace

TEST(ExportPhoto, CameraRawWithAndWithoutStoredSettings) {
    TempDir dir;
    const std::string raw = dir.file("shot.dng"), nde = dir.file("NDE");
    WriteTinyDng(raw, 64, 48);
    // `--overwrite` lets each run replace `shot.png`.
    const std::string base = "export --adjustments " + Q(nde) + " --format png --overwrite -o " + Q(dir.file("out"));
    auto r = RunCli(base + " " + Q(raw));
    ASSERT_EQ(r.status, 0) << r.err;
    TIEBitmap plain;
    Decode(dir.file("out/shot.png"), plain);
    EXPECT_EQ(plain.Width(), 64);
    EXPECT_EQ(plain.Height(), 48);

    // Its stored RAW settings are used: half size shows.
    TIOParams stored = DefaultInputParams();
    stored.RAW_HalfSize = true;
    fs::create_directories(nde);
    stored.SaveToFile(nde + "/" + FileMD5Hex(raw) + ".nder");
    r = RunCli(base + " " + Q(raw));
    ASSERT_EQ(r.status, 0) << r.err;
    TIEBitmap half;
    Decode(dir.file("out/shot.png"), half);
    EXPECT_EQ(half.Width(), 32);
    EXPECT_EQ(half.Height(), 24);

    // A ".nder" that is no parameter stream fails the photo with the reader's message.
    { std::ofstream(nde + "/" + FileMD5Hex(raw) + ".nder", std::ios::binary) << "garbage!"; }
    r = RunCli(base + " " + Q(raw));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Invalid TIOParams stream"), std::string::npos) << r.err;
}

// Over the file-size limit a write fails like any other: the export reports
// "File too large", removes its temporary and prints its summary, where the
// limit's signal used to end the program without a word.
TEST(ExportCli, FileSizeLimitIsAFailedWriteNotADeath) {
    TempDir dir;
    const std::string a = dir.file("a.png"), out = dir.file("out");
    WritePhoto(a, 300, 200, 5);  // its PNG needs far more than 4 KB
    fs::create_directories(out);
    TempDir tmp;
    const std::string errFile = tmp.file("stderr");
    // `ulimit -f 4` caps file size for the command. `exec` replaces the shell, so the status
    // `pclose` returns is the CLI's own. stderr goes to a file while stdout is read through the
    // pipe.
    const std::string cmd = "ulimit -f 4; exec " + std::string(TAVELO_CLI) + " export --adjustments " +
                            Q(dir.file("NDE")) + " --format png -o " + Q(out) + " " + Q(a) + " 2>" + Q(errFile);
    FILE* p = ::popen(("sh -c " + Q(cmd)).c_str(), "r");
    ASSERT_TRUE(p);
    std::string stdoutText;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) stdoutText.append(buf, n);
    const int st = ::pclose(p);
    // A status from a signal instead of an exit would mean the size limit ended the process.
    ASSERT_TRUE(WIFEXITED(st)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_NE(stdoutText.find("0 written, 0 skipped, 1 failed"), std::string::npos) << stdoutText;
    EXPECT_NE(ReadWholeFile(errFile).find("File too large"), std::string::npos) << ReadWholeFile(errFile);
    // No output file and no temporary may be left behind.
    EXPECT_EQ(Files(out), "");
}
