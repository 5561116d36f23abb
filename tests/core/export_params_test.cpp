/*
 * Checks the round trip of format parameters through a file in the application folder. Loading
 * before any save returns false. A save writes exactly the bytes SaveToStream produces and leaves
 * one file in the folder, and a reload restores the changed fields. A file cut to half its length
 * makes loading throw, while the target keeps its default quality.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestUtil.h"
#include "core/base/AtomicFile.h"
#include "core/base/EIEException.h"
#include "core/base/Stream.h"
#include "core/export/ExportFormatParams.h"
#include "core/io/IOParams.h"

using namespace tavelo;
using tavelo::test::TempDir;
namespace fs = std::filesystem;

TEST(FormatParamsFile, SaveLoadAndDamage) {
    TempDir dir;
    const std::string app = dir.file("share/Tavelo");
    TIOParams p;
    EXPECT_FALSE(LoadFormatParams(app, p));  // nothing stored yet: the set stays fresh

    p.JPEG_Quality = 90;
    p.JPEG_Progressive = true;
    SaveFormatParams(app, p);
    EXPECT_EQ(FormatParamsPath(app), app + "/formatparams.dt");
    TMemoryStream expected;
    p.SaveToStream(expected);
    EXPECT_EQ(ReadWholeFile(FormatParamsPath(app)), expected.Data());
    EXPECT_EQ(std::distance(fs::directory_iterator(app), fs::directory_iterator()), 1);  // no temporary left

    TIOParams q;
    ASSERT_TRUE(LoadFormatParams(app, q));
    EXPECT_EQ(q.JPEG_Quality, 90);
    EXPECT_TRUE(q.JPEG_Progressive);

    // A truncated file is refused and leaves the set as it was.
    const std::string bytes = expected.Data();
    // Only the first half of the saved bytes is written back, which cuts the record short.
    std::ofstream(FormatParamsPath(app), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    TIOParams r;
    EXPECT_THROW(LoadFormatParams(app, r), EIEException);
    EXPECT_EQ(r.JPEG_Quality, TIOParams().JPEG_Quality);
}
