#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "core/export/ExportNames.h"
#include "core/export/ExportSize.h"

using namespace tavelo;

TEST(ExportNames, OutputFileName) {
    struct { const char *folder, *source, *ext, *expected; } cases[] = {
        {"out", "/photos/IMG_0001.CR2", ".jpg", "out/IMG_0001.jpg"},
        {"out/", "/photos/IMG_0001.CR2", ".jpg", "out/IMG_0001.jpg"},
        {"out", "/photos/scan", ".png", "out/scan.png"},           // no extension
        {"out", "/photos/a.b.c.tif", ".jpg", "out/a.b.c.jpg"},     // only the last one goes
        {"out", "/photo.dir/scan", ".jpg", "out/scan.jpg"},        // a dot in the folder is no extension
        {"out", "relative.jpeg", ".tif", "out/relative.tif"},
        {"out", "", ".jpg", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExportOutputFileName(c.folder, c.source, c.ext), c.expected) << c.source;
}

TEST(ExportNames, KeepBothChain) {
    std::set<std::string> existing;
    auto exists = [&](const std::string& n) { return existing.count(n) > 0; };
    TOverwriteMemory m;
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) {
        auto d = DecideExportName("out/a.jpg", ".jpg", ecrKeepBoth, m, nullptr, exists);
        EXPECT_TRUE(d.write);
        got.push_back(d.fileName);
        existing.insert(d.fileName);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"out/a.jpg", "out/a New.jpg", "out/a New New.jpg"}));
    EXPECT_EQ(ExportKeepBothName("scan", ""), "scan New");
}

// Four existing names in a row, with scripted answers: what is written, what is asked.
TEST(ExportNames, OverwriteAnswersAndTheirMemory) {
    struct Case {
        TExportConflictRule rule;
        std::vector<TOverwriteAnswer> answers;
        std::string written;  // one letter per photo: w written, s skipped
        int asked;
    } cases[] = {
        {ecrAsk, {eaYes, eaNo, eaYes, eaNo}, "wsws", 4},
        {ecrAsk, {eaNo, eaNoToAll}, "ssss", 2},
        {ecrAsk, {eaYes, eaYesToAll}, "wwww", 2},
        {ecrAsk, {eaNoToAll}, "ssss", 1},
        {ecrOverwrite, {}, "wwww", 0},
        {ecrSkip, {}, "ssss", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        TOverwriteMemory m = TOverwriteMemory::ForRule(c.rule);
        size_t asked = 0;
        std::string written;
        for (const char* name : {"o/a.jpg", "o/b.jpg", "o/c.jpg", "o/d.jpg"}) {
            auto d = DecideExportName(name, ".jpg", c.rule, m,
                                      [&](const std::string& bare) {
                                          EXPECT_EQ(bare, std::string(name).substr(2));
                                          return c.answers.at(asked++);
                                      },
                                      [](const std::string&) { return true; });
            EXPECT_FALSE(d.cancel);
            EXPECT_EQ(d.fileName, name);
            written += d.write ? 'w' : 's';
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(int(asked), c.asked);
    }
    // A free name is written without a question; closing the question cancels.
    TOverwriteMemory m;
    auto d = DecideExportName("o/a.jpg", ".jpg", ecrAsk, m, [](const std::string&) -> TOverwriteAnswer {
        throw std::logic_error("asked");
    }, [](const std::string&) { return false; });
    EXPECT_TRUE(d.write);
    d = DecideExportName("o/a.jpg", ".jpg", ecrAsk, m, [](const std::string&) { return eaCancel; },
                         [](const std::string&) { return true; });
    EXPECT_TRUE(d.cancel);
    EXPECT_FALSE(d.write);
    d = DecideExportName("", ".jpg", ecrAsk, m, nullptr, [](const std::string&) { return true; });
    EXPECT_FALSE(d.write);
}

TEST(ExportSize, Rules) {
    struct Case {
        TExportSizeUnit unit;
        double w, h;
        int32_t photoW, photoH;
        TExportSize expected;
    } cases[] = {
        {esuNoChange, 10, 10, 4000, 3000, {4000, 3000}},
        {esuPercent, 50, 50, 4000, 3000, {2000, 1500}},
        {esuPercent, 50, 50, 3000, 4000, {1500, 2000}},
        {esuPixels, 1000, 750, 4000, 3000, {1000, 750}},
        {esuPixels, 1000, 750, 3000, 4000, {1000, 750}},
        {esuPixels, 4000, 3000, 4000, 3000, {4000, 3000}},
        {esuPercent, 50, 50, 3, 5, {2, 2}},       // 1.5 -> 2 and 2.5 -> 2: halves to even
        {esuPercent, 50, 50, 7, 9, {4, 4}},       // 3.5 -> 4, 4.5 -> 4
        {esuPercent, 150, 25, 101, 10, {152, 2}}, // 151.5 -> 152, 2.5 -> 2
        {esuPercent, 1, 1, 20, 20, {1, 1}},       // 0.2 pixels still leaves one
        {esuPixels, 10.5, 11.5, 1, 1, {10, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.unit) << " " << c.w << "x" << c.h << " of " << c.photoW << "x"
                                        << c.photoH);
        EXPECT_EQ(ExportTargetSize({c.unit, c.w, c.h}, c.photoW, c.photoH), c.expected);
    }
    EXPECT_THROW(ExportTargetSize({esuPixels, 0, 10}, 5, 5), std::invalid_argument);
    EXPECT_THROW(ExportTargetSize({esuFit, 10, 0}, 5, 5), std::invalid_argument);
    EXPECT_THROW(ExportTargetSize({esuPercent, 10, -1}, 5, 5), std::invalid_argument);
    EXPECT_THROW(ExportTargetSize({esuPixels, 100000, 100000}, 5, 5), std::runtime_error);
    EXPECT_THROW(ExportTargetSize({esuPercent, 1e300, 100}, 5, 5), std::runtime_error);
}

// Fit within a box: the side that meets the box first becomes the box's
// side, the other keeps the proportion rounded half to even; never enlarged,
// never beyond the box.
TEST(ExportSize, FitWithin) {
    struct Case {
        double boxW, boxH;
        int32_t photoW, photoH;
        TExportSize expected;
    } cases[] = {
        {1000, 800, 4000, 3000, {1000, 750}},  // landscape: the width meets the box
        {1000, 800, 3000, 4000, {600, 800}},   // portrait, same box: the height does
        {400, 300, 4000, 3000, {400, 300}},    // the box's own proportion
        {1000, 800, 800, 600, {800, 600}},     // smaller already: unchanged
        {1000, 800, 1000, 500, {1000, 500}},   // one side on the box: unchanged
        {2, 2, 4, 3, {2, 2}},                  // 1.5 -> 2
        {100, 2, 5, 4, {2, 2}},                // 2.5 -> 2
        {100, 2, 7, 4, {4, 2}},                // 3.5 -> 4
        {2, 100, 4, 7, {2, 4}},                // 3.5 -> 4
        {2, 100, 4, 9, {2, 4}},                // 4.5 -> 4
        {10, 10, 1000, 1, {10, 1}},            // 0.01 still leaves one pixel
        {10.5, 7.5, 40, 30, {10, 8}},          // the box itself is taken to integers first: 10 x 8
        {1e12, 1e12, 40, 30, {40, 30}},        // a box beyond any bitmap holds the photo as it is
        {3000, 3000, 3000000, 2000000, {3000, 2000}},  // products beyond 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.boxW << "x" << c.boxH << " for " << c.photoW << "x" << c.photoH);
        const TExportSize got = ExportTargetSize({esuFit, c.boxW, c.boxH}, c.photoW, c.photoH);
        EXPECT_EQ(got, c.expected);
        EXPECT_LE(got.width, std::max<int32_t>(c.photoW, 1));
        EXPECT_LE(got.height, std::max<int32_t>(c.photoH, 1));
    }
    const auto r = ParseExportSizeRule("fit:1920:1080");
    EXPECT_EQ(r.unit, esuFit);
    EXPECT_EQ(r.width, 1920);
    EXPECT_EQ(r.height, 1080);
    for (const char* bad : {"fit", "fit:1", "fit:0:10", "fit:10:-1", "fits:1:1"})
        EXPECT_THROW(ParseExportSizeRule(bad), std::invalid_argument) << bad;
}

TEST(ExportSize, Parse) {
    auto r = ParseExportSizeRule("px:1000:750");
    EXPECT_EQ(r.unit, esuPixels);
    EXPECT_EQ(r.width, 1000);
    EXPECT_EQ(r.height, 750);
    r = ParseExportSizeRule("pct:50:33,5");
    EXPECT_EQ(r.unit, esuPercent);
    EXPECT_EQ(r.height, 33.5);
    for (const char* bad : {"", "px", "px:1", "px:1:", "mm:1:1", "px:a:1", "pct:0:50", "px:-3:4", "px:1:2:3",
                            "pct:nan:1", "pct:inf:1"})
        EXPECT_THROW(ParseExportSizeRule(bad), std::invalid_argument) << bad;
}
