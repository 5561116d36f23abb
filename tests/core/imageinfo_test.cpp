/*
 * Tests how metadata becomes display text: byte sizes, exposure times, colour depths, EXIF tags
 * and IPTC records. Most tests fill a TIOParams by hand, build rows with ExifInfoRows or
 * IptcInfoRows, and look rows up by name with RowValue. The tests on real camera files skip when
 * the shared fixture folder is absent. They check the tab-separated lines that the command-line
 * info prints, and that EXIF and IPTC data come back equal after a round trip through the
 * parameter file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestUtil.h"
#include "core/io/ImageIO.h"
#include "core/io/ImageInfo.h"

using namespace tavelo;

namespace {
// Returns the first row with that name, or "<missing>", so that an absent row fails an equality
// check with a visible value instead of matching an empty one.
std::string RowValue(const std::vector<TInfoRow>& rows, const std::string& name) {
    for (const auto& r : rows)
        if (r.Name == name) return r.Value;
    return "<missing>";
}
// Writes each UTF-16 unit low byte first and adds a two-byte zero terminator, the form the XP
// Title data takes below.
std::string U16Bytes(const std::u16string& s) {
    std::string b;
    for (char16_t c : s) {
        b += char(c & 0xFF);
        b += char(c >> 8);
    }
    return b + std::string(2, '\0');
}
}  // namespace

TEST(ImageInfo, TextForms) {
    // 500 bytes shows as 0.49 KB; exactly 1048576 stays in KB and one byte more switches to MB; -1
    // gives "-0 KB".
    const std::vector<std::pair<int64_t, std::string>> sizes = {
        {500, "0.49 KB"}, {1048576, "1024 KB"}, {1048577, "1 MB"}, {-1, "-0 KB"}, {3 * 1024 * 1024 + 512 * 1024, "3.5 MB"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(SizeText(bytes), text) << bytes;
    EXPECT_EQ(ExposureTimeText(0.004), "1/250");
    EXPECT_EQ(ExposureTimeText(2), "2/1");
    EXPECT_EQ(ExposureTimeText(0), "0/1");
    // One third has no short fraction, so it comes out in millionths: 333333/1000000.
    EXPECT_EQ(ExposureTimeText(1.0 / 3.0), "333333/1000000");
    EXPECT_EQ(ColorDepthText(0), "");
    EXPECT_EQ(ColorDepthText(1), "Monochrome");
    EXPECT_EQ(ColorDepthText(8), "256 colors");
    EXPECT_EQ(ColorDepthText(16), "65,536 colors");
    EXPECT_EQ(ColorDepthText(24), "24 bit color");
}

TEST(ImageInfo, ExifRowsFromTags) {
    TIOParams p;
    auto rows = ExifInfoRows(p);
    // With no tags, each of the 61 rows is still present, with an empty value.
    ASSERT_EQ(rows.size(), 61u);
    for (const auto& r : rows) EXPECT_EQ(r.Value, "") << r.Name;

    // Builds a TIFF rational as two little-endian 32-bit words, numerator first; for example,
    // 28/10 gives the F-Number 2.8.
    auto rat = [](uint32_t n, uint32_t d) {
        std::string s;
        for (uint32_t v : {n, d})
            for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
        return s;
    };
    p.EXIF_Data.Main = {TIETiffTag{271, 2, 6, std::string("Canon\0", 6)},
                        TIETiffTag{40091, 1, 0, U16Bytes(u"Sj\u00f8 \u65e5")}};
    // The count is the encoded byte length, terminator included.
    p.EXIF_Data.Main[1].Count = uint32_t(p.EXIF_Data.Main[1].Data.size());
    p.EXIF_Data.Exif = {TIETiffTag{33434, 5, 1, rat(1, 3)}, TIETiffTag{33437, 5, 1, rat(28, 10)},
                        TIETiffTag{37396, 3, 2, std::string("\x10\0\x20\0", 4)}};
    p.EXIF_Data.Gps = {TIETiffTag{1, 2, 2, std::string("S\0", 2)},
                       TIETiffTag{2, 5, 3, rat(33, 1) + rat(5125, 100) + rat(0, 1)}};
    rows = ExifInfoRows(p);
    EXPECT_EQ(RowValue(rows, "Make"), "Canon");
    EXPECT_EQ(RowValue(rows, "Exposure Time"), "333333/1000000 sec");
    EXPECT_EQ(RowValue(rows, "F-Number"), "2.8");
    EXPECT_EQ(RowValue(rows, "XP Title"), "Sj\xC3\xB8 \xE6\x97\xA5");
    EXPECT_EQ(RowValue(rows, "Subject Area"), "16, 32, 0, 0");
    EXPECT_EQ(RowValue(rows, "GPS Latitude"), "33.00\xC2\xB0 51.25' 0.00'' S");
}

TEST(ImageInfo, IptcViews) {
    TIOParams p;
    // The three 2:25 records are joined in order with ", ". In the 2:120 caption, the CR becomes a
    // space and the trailing NULs are dropped: "a b".
    p.IPTC_Info = {{2, 25, "red"}, {2, 25, "green"}, {2, 120, std::string("a\rb\0\0", 5)}, {2, 25, "blue"}};
    const auto ps = IptcInfoRows(p, false);
    ASSERT_EQ(ps.size(), 31u);
    EXPECT_EQ(RowValue(ps, "Keywords"), "red, green, blue");
    EXPECT_EQ(RowValue(ps, "Caption"), "a b");
    EXPECT_EQ(RowValue(ps, "City"), "");
    // The raw view gives one row per record, in input order, named "(record, dataset)".
    const auto raw = IptcInfoRows(p, true);
    ASSERT_EQ(raw.size(), 4u);
    EXPECT_EQ(raw[0].Name, "(2, 25)");
    EXPECT_EQ(raw[3].Value, "blue");
}

TEST(ImageInfoCli, RealCameraJpegs) {
    const std::string root = std::string(TAVELO_SHARED_FIXTURES) + "/real/";
    if (!std::filesystem::exists(root)) GTEST_SKIP();
    auto r = test::RunCli("info " + test::Q(root + "exif/iphone7_subjectarea_8x8.jpg"));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"EXIF\tExposure Time\t1/20 sec\n", "EXIF\tF-Number\t1.8\n",
                             "EXIF\tGPS Latitude\t53.00\xC2\xB0 22.00' 58.25'' N\n",
                             "EXIF\tGPS Longitude\t1.00\xC2\xB0 27.00' 24.04'' W\n",
                             "EXIF\tSubject Area\t2015, 1511, 2217, 1330\n", "General\tCurrent Size:\t8 x 8 pixels\n",
                             "General\tResolution:\t72 x 72 DPI\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    // Only the label is checked, since the quality value is an estimate.
    EXPECT_NE(r.out.find("General\tEstimated Quality:\t"), std::string::npos);
    r = test::RunCli("info " + test::Q(root + "iptc/reagan_uss_navy.jpg"));
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"EXIF\tExposure Time\t1/125 sec\n", "EXIF\tF-Number\t5\n", "IPTC\tCredit\tU.S Navy\n",
                             "IPTC\tKeywords\tronald reagan, reagan, cvn 76, cvn-76, straights magellan, magellan, "
                             "carrier, nimitz-class, ship, underway\n",
                             "IPTC\tBy-line 1\tPhotographer\xC3\xADs Mate"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

TEST(ImageInfo, MetadataSurvivesTheParameterFile) {
    const std::string root = std::string(TAVELO_SHARED_FIXTURES) + "/real/";
    if (!std::filesystem::exists(root)) GTEST_SKIP();
    TIEImageIO io;
    TIEBitmap b;
    io.LoadFromFile(root + "iptc/reagan_uss_navy.jpg", b);
    test::TempDir dir;
    io.Params.SaveToFile(dir.file("p.nder"));
    TIOParams back;
    back.LoadFromFile(dir.file("p.nder"));
    EXPECT_EQ(back.EXIF_Data, io.Params.EXIF_Data);
    EXPECT_EQ(back.IPTC_Info, io.Params.IPTC_Info);
    // Row 9 of the EXIF rows is the exposure time, read back from the reloaded parameters.
    EXPECT_EQ(ExifInfoRows(back)[9].Value, "1/125 sec");
}
