/*
 * Runs TExportRunner on jobs built by Job and checks the returned summary (counts, per-photo
 * outcomes, the cancelled flag), the callbacks it makes, and the output folder as read back by
 * Folder. Most builds go through SlowBuild, whose uneven timing makes two workers finish out of
 * order. Each test therefore pins what must not depend on that order: output names, question
 * order, progress values, and that failed or cancelled photos leave no file behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "TestUtil.h"
#include "core/base/AtomicFile.h"
#include "core/export/ExportRunner.h"

using namespace tavelo;
using tavelo::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Maps each file name to its contents, so two runs compare as whole folders and a stray temporary
// file shows up in the size.
std::map<std::string, std::string> Folder(const fs::path& folder) {
    std::map<std::string, std::string> m;
    for (auto& e : fs::directory_iterator(folder)) m[e.path().filename().string()] = ReadWholeFile(e.path().string());
    return m;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A stand-in for the real photo pipeline: writes in pieces, taking uneven
// time, so that a parallel run finishes photos out of order.
void SlowBuild(const std::string& source, const std::string& out) {
    std::ofstream f(out, std::ios::binary);
    // Each piece waits 1 to 7 ms, chosen by the source's hash: a given source always takes the
    // same time, while different sources differ.
    const unsigned h = unsigned(std::hash<std::string>()(source));
    for (int part = 0; part < 3; ++part) {
        f << "[" << source << ":" << part << "]";
        // Flushing puts a half-written file on disk during each wait, which the cancel and failure
        // tests then expect to be gone.
        f.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(h % 7 + 1));
    }
}

// Every output gets .jpg, so sources that differ only in folder or extension compete for one
// output name.
TExportJob Job(const fs::path& out, std::vector<std::string> sources, TExportConflictRule rule, int workers) {
    TExportJob job;
    job.sources = std::move(sources);
    job.outputFolder = out.string();
    job.extension = ".jpg";
    job.conflict = rule;
    job.workers = workers;
    return job;
}

}  // namespace

TEST(ExportRunner, ParallelOutputEqualsSerialOutput) {
    // Same bare names from several folders and a pre-existing file: names
    // depend on the order in which earlier photos were written.
    std::vector<std::string> sources;
    // This gives 24 photos over 7 bare names in 5 folders. img0 comes from i = 0, 7, 14 and 21,
    // that is /p0, /p2, /p4 and /p1, so under ecrKeepBoth its fourth copy is "img0 New New
    // New.jpg" from /p1. img3 first meets the existing file and becomes "img3 New.jpg".
    for (int i = 0; i < 24; ++i) sources.push_back("/p" + std::to_string(i % 5) + "/img" + std::to_string(i % 7) + ".CR2");
    std::map<std::string, std::string> results[2];
    for (int w : {1, 2}) {
        TempDir out;
        WriteText(out.file("img3.jpg"), "existing");
        std::vector<int> progress;
        TExportRunner runner(Job(out.path(), sources, ecrKeepBoth, w), SlowBuild);
        TExportCallbacks cb;
        cb.progress = [&](int done, int total) { EXPECT_EQ(total, 24); progress.push_back(done); };
        auto s = runner.Run(cb);
        EXPECT_EQ(s.written, 24);
        EXPECT_FALSE(s.cancelled);
        // Twenty-five calls carry 0 through 24 in order, so progress never jumps or repeats, even
        // with two workers.
        EXPECT_EQ(progress.size(), 25u);
        for (size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i], int(i));
        results[w - 1] = Folder(out.path());
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0].size(), 25u);
    EXPECT_EQ(results[0]["img3.jpg"], "existing");
    EXPECT_EQ(results[0]["img3 New.jpg"], "[/p3/img3.CR2:0][/p3/img3.CR2:1][/p3/img3.CR2:2]");
    EXPECT_EQ(results[0]["img0 New New New.jpg"], "[/p1/img0.CR2:0][/p1/img0.CR2:1][/p1/img0.CR2:2]");
}

TEST(ExportRunner, QuestionsInListOrderWithMemory) {
    TempDir out;
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) WriteText(out.file(n), "old");
    std::vector<std::string> sources = {"/x/a.png", "/x/b.png", "/y/a.tif", "/x/c.png", "/x/d.png", ""};
    std::vector<std::string> asked;
    std::atomic<int> builds{0};
    TExportRunner runner(Job(out.path(), sources, ecrAsk, 2), [&](const std::string& src, const std::string& o) {
        ++builds;
        SlowBuild(src, o);
    });
    TExportCallbacks cb;
    cb.question = [&](const std::string& name) {
        asked.push_back(name);
        // a: overwrite; b: no to all -> the second a and c are skipped unasked.
        return asked.size() == 1 ? eaYes : eaNoToAll;
    };
    // Questions follow list order: a.jpg gets yes and b.jpg gets no to all, after which the second
    // a and c are skipped without asking. d meets no existing file and is written, and the empty
    // source has no name and is skipped.
    auto s = runner.Run(cb);
    EXPECT_EQ(asked, (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(s.written, 2);
    EXPECT_EQ(s.skipped, 4);  // b, the second a, c, and the photo without a name
    EXPECT_EQ(s.done, 6);
    std::string outcomes;
    // The outcome value indexes "wsf", giving one letter per photo in list order: written,
    // skipped, failed.
    for (const auto& p : s.photos) outcomes += "wsf"[p.outcome];
    EXPECT_EQ(outcomes, "wsssws");
    auto files = Folder(out.path());
    EXPECT_EQ(files.size(), 4u);  // no temporary file remains
    EXPECT_EQ(files["a.jpg"], "[/x/a.png:0][/x/a.png:1][/x/a.png:2]");
    EXPECT_EQ(files["b.jpg"], "old");
    EXPECT_EQ(files["c.jpg"], "old");
    EXPECT_EQ(files["d.jpg"], "[/x/d.png:0][/x/d.png:1][/x/d.png:2]");
    // This is only an upper bound: at most one build per photo, without fixing which unwritten
    // photos were built.
    EXPECT_LE(builds.load(), 6);
}

TEST(ExportRunner, SkipRuleDoesNotBuildSkippedPhotos) {
    TempDir out;
    WriteText(out.file("a.jpg"), "old");
    std::atomic<int> builds{0};
    TExportRunner runner(Job(out.path(), {"/p/a.png", "/p/b.png", "/q/a.gif"}, ecrSkip, 2),
                         [&](const std::string& s, const std::string& o) { ++builds; SlowBuild(s, o); });
    // With ecrSkip no callbacks are needed: both a sources meet the existing a.jpg, and the build
    // counter shows only b was built.
    auto s = runner.Run();
    EXPECT_EQ(s.written, 1);
    EXPECT_EQ(s.skipped, 2);
    EXPECT_EQ(builds.load(), 1);
    EXPECT_EQ(Folder(out.path())["a.jpg"], "old");
}

TEST(ExportRunner, FailuresAreReportedPerPhotoAndLeaveNoFile) {
    for (bool stopOnError : {false, true}) {
        SCOPED_TRACE(stopOnError);
        TempDir out;
        auto job = Job(out.path(), {"/p/a.png", "/p/bad.png", "/p/c.png"}, ecrAsk, 2);
        job.stopOnError = stopOnError;
        TExportRunner runner(job, [](const std::string& src, const std::string& o) {
            SlowBuild(src, o);  // half a file is on disk when it fails
            if (src.find("bad") != std::string::npos) throw std::runtime_error("File stream is corrupt");
        });
        auto s = runner.Run();
        EXPECT_EQ(s.failed, 1);
        // photos keeps list order, so the failure is always at index 1.
        ASSERT_GE(s.photos.size(), 2u);
        EXPECT_EQ(s.photos[1].outcome, eoFailed);
        EXPECT_EQ(s.photos[1].error, "File stream is corrupt");
        EXPECT_EQ(s.photos[1].source, "/p/bad.png");
        auto files = Folder(out.path());
        // Stopping on the error ends the run after two photos with only a.jpg on disk; otherwise c
        // is written too. Either way, bad.png's half-written file is gone.
        if (stopOnError) {
            EXPECT_EQ(s.done, 2);
            EXPECT_EQ(files.size(), 1u);
            EXPECT_TRUE(files.count("a.jpg"));
        } else {
            EXPECT_EQ(s.written, 2);
            EXPECT_EQ(files.size(), 2u);
            EXPECT_TRUE(files.count("a.jpg") && files.count("c.jpg"));
        }
    }
}

TEST(ExportRunner, CancelLeavesNoPartialFile) {
    // Cancelled between photos (after the first one is written) and while a
    // photo is still being built.
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode);
        TempDir out;
        TExportRunner* self = nullptr;
        TExportRunner runner(Job(out.path(), {"/p/a.png", "/p/b.png", "/p/c.png", "/p/d.png"}, ecrAsk, 2),
                             [&](const std::string& src, const std::string& o) {
                                 SlowBuild(src, o);
                                 // Every photo except a sleeps 300 ms after building, so a
                                 // mid-build cancel can let only a finish.
                                 if (src != "/p/a.png")
                                     std::this_thread::sleep_for(std::chrono::milliseconds(300));
                             });
        self = &runner;
        TExportCallbacks cb;
        int idles = 0;
        if (mode == 0) {
            cb.photoDone = [&](const TExportPhotoResult&) { self->RequestCancel(); };
        } else {
            cb.idle = [&] {
                // The second idle call requests the cancel, while the slow builds are still
                // sleeping.
                if (++idles == 2) self->RequestCancel();
            };
        }
        auto s = runner.Run(cb);
        EXPECT_TRUE(s.cancelled);
        if (mode == 0) {
            EXPECT_EQ(s.written, 1);
        } else {
            EXPECT_LE(s.written, 1);  // only the quick first photo can make it
        }
        auto files = Folder(out.path());
        // The files on disk match the written count and none carries ".~", so no cancelled build
        // leaves a partial or temporary file.
        EXPECT_EQ(int(files.size()), s.written);
        for (const auto& [name, content] : files) EXPECT_EQ(name.find(".~"), std::string::npos) << name;
        if (mode == 1) {
            EXPECT_GE(idles, 2);
        }
    }
}

TEST(ExportRunner, InFlightPhotosAreBounded) {
    TempDir out;
    std::vector<std::string> sources;
    for (int i = 0; i < 12; ++i) sources.push_back("/p/" + std::to_string(i) + ".png");
    std::atomic<int> inFlight{0}, peak{0};
    TExportRunner runner(Job(out.path(), sources, ecrAsk, 2), [&](const std::string& s, const std::string& o) {
        int now = ++inFlight;
        int p = peak.load();
        // Raises peak to now unless a higher value is already there. compare_exchange_weak reloads
        // p on failure, so the loop ends once peak >= now.
        while (now > p && !peak.compare_exchange_weak(p, now)) {}
        SlowBuild(s, o);
        --inFlight;
    });
    TExportCallbacks cb;
    // A slow question-free consumer: the workers must not run far ahead.
    cb.progress = [&](int, int) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    auto s = runner.Run(cb);
    EXPECT_EQ(s.written, 12);
    EXPECT_EQ(peak.load(), 2);  // both workers build at once, never more
    EXPECT_EQ(Folder(out.path()).size(), 12u);
}

TEST(ExportRunner, SourceReplacedByAnEarlierOutputIsReadAfterIt) {
    // out/a.jpg is both the output of the first photo and the source of the
    // second: a one-at-a-time run reads it after the first photo replaced it.
    for (int w : {1, 2}) {
        TempDir dir;
        fs::create_directories(dir.path() / "out");
        WriteText(dir.file("out/a.jpg"), "old");
        const std::vector<std::string> sources = {dir.file("a.png"), dir.file("out/a.jpg")};
        TExportRunner runner(Job(dir.path() / "out", sources, ecrOverwrite, w),
                             [&](const std::string& src, const std::string& o) {
                                 // The first build is held back 100 ms; with two workers, the
                                 // second would otherwise read out/a.jpg before it is replaced.
                                 if (src == sources[0]) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                 const std::string in = src == sources[0] ? "first" : ReadWholeFile(src);
                                 WriteText(o, "from " + in);
                             });
        auto s = runner.Run();
        EXPECT_EQ(s.written, 2);
        auto files = Folder(dir.path() / "out");
        EXPECT_EQ(files.size(), 1u);
        // The first build writes "from first" to out/a.jpg; the second reads that and writes "from
        // from first" over it, leaving one file.
        EXPECT_EQ(files["a.jpg"], "from from first") << w;
    }
}
