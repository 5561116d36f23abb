// Ratings and colour labels in XMP sidecars: where they are read from, what writing
// keeps, damaged and unwritable sidecars, and the command line.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "TestUtil.h"
#include "../common/ReadOnlyFolder.h"
#include "core/base/AtomicFile.h"
#include "core/base/EIEException.h"
#include "core/io/ImageIO.h"
#include "core/io/PhotoRating.h"

using namespace tavelo;
using tavelo::test::Q;
using tavelo::test::RunCli;
using tavelo::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Writes the bytes as given, in binary mode, over any existing file; the temporary stream closes
// at the end of the statement, so a later read sees the whole text.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Wraps rdfBody in a minimal XMP packet with one rdf:Description that declares the xmp and dc
// prefixes; extraNs is pasted into that element's attributes so that a test can add a prefix such
// as foo.
std::string Sidecar(const std::string& rdfBody, const std::string& extraNs = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" " +
           extraNs + ">" + rdfBody + "</rdf:Description></rdf:RDF></x:xmpmeta>\n";
}

// A small JPEG, with an XMP packet embedded when given properties.
std::string MakePhoto(const TempDir& dir, const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& xmp = {}) {
    // A 16x12 gradient saved by the program's own writer; when xmp is given, exiv2 opens the file
    // again and embeds the properties, with keys in the Xmp.prefix.name form.
    const std::string path = dir.file(name);
    TIEBitmap b;
    b.Allocate(16, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) b.Pixel(x, y) = CreateRGB(uint8_t(x * 16), uint8_t(y * 20), 90);
    TIEImageIO io;
    io.SaveToFile(path, b);
    if (!xmp.empty()) {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::XmpData data;
        for (const auto& [k, v] : xmp) data[k] = v;
        image->setXmpData(data);
        image->writeMetadata();
    }
    return path;
}

// Parses the sidecar with exiv2's own XMP parser; a nonzero result fails the calling test, but
// whatever was decoded is still returned.
Exiv2::XmpData ReadBack(const std::string& sidecar) {
    Exiv2::XmpData xmp;
    EXPECT_EQ(Exiv2::XmpParser::decode(xmp, ReadWholeFile(sidecar)), 0);
    return xmp;
}

// Gives the text <absent> for a missing property, so that absence differs from the empty label
// that clearing writes.
std::string Value(const Exiv2::XmpData& xmp, const std::string& key) {
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    return it == xmp.end() ? std::string("<absent>") : it->toString();
}

}  // namespace

TEST(PhotoRating, SidecarNames) {
    // Two namings: ours appends .xmp to the whole name, while the other replaces the last
    // extension and gives an empty path when there is none; a leading dot does not count as an
    // extension.
    EXPECT_EQ(RatingSidecarPath("/p/IMG_1.CR2"), "/p/IMG_1.CR2.xmp");
    EXPECT_EQ(ExtensionSidecarPath("/p/IMG_1.CR2"), "/p/IMG_1.xmp");
    EXPECT_EQ(ExtensionSidecarPath("/p/a.b.jpg"), "/p/a.b.xmp");
    EXPECT_EQ(ExtensionSidecarPath("/p/noext"), "");
    EXPECT_EQ(ExtensionSidecarPath("/p/.hidden"), "");
    // Labels are matched here whatever the case of the first letter; empty text means no label,
    // and unknown text becomes Other rather than None.
    EXPECT_EQ(ColorLabelFromText("red"), TColorLabel::Red);
    EXPECT_EQ(ColorLabelFromText("Blue"), TColorLabel::Blue);
    EXPECT_EQ(ColorLabelFromText(""), TColorLabel::None);
    EXPECT_EQ(ColorLabelFromText("To Do"), TColorLabel::Other);
}

// Our sidecar first, then the one named without the photo's extension, then the
// photo's embedded XMP; each property is taken from the first source that has it.
TEST(PhotoRating, ReadingOrderPerProperty) {
    TempDir dir;
    const std::string photo =
        MakePhoto(dir, "a.jpg", {{"Xmp.xmp.Rating", "2"}, {"Xmp.xmp.Label", "Blue"}});
    // Only the embedded XMP exists so far, so both values come from the photo; passing false skips
    // it and leaves the default rating 0.
    TRatingRead r = ReadPhotoRating(photo);
    EXPECT_EQ(r.value.rating, 2);
    EXPECT_EQ(r.value.label, TColorLabel::Blue);
    EXPECT_EQ(ReadPhotoRating(photo, false).value.rating, 0) << "embedded XMP is not read when asked not to";

    // a.xmp, the naming without the extension, holds only a rating, so the rating switches to it
    // while the label still falls through to the photo.
    WriteText(dir.file("a.xmp"), Sidecar("<xmp:Rating>4</xmp:Rating>"));
    r = ReadPhotoRating(photo);
    EXPECT_EQ(r.value.rating, 4);
    EXPECT_EQ(r.value.label, TColorLabel::Blue) << "the label still comes from the photo";

    // a.jpg.xmp outranks a.xmp, but only for the label it holds, so rating 4 still comes from
    // a.xmp.
    WriteText(dir.file("a.jpg.xmp"), Sidecar("<xmp:Label>Red</xmp:Label>"));
    r = ReadPhotoRating(photo);
    EXPECT_EQ(r.value.rating, 4);
    EXPECT_EQ(r.value.label, TColorLabel::Red);

    // -1 reads as kRatingRejected, and a sidecar that parses leaves damagedSidecar empty.
    WriteText(dir.file("a.jpg.xmp"), Sidecar("<xmp:Rating>-1</xmp:Rating><xmp:Label>Green</xmp:Label>"));
    r = ReadPhotoRating(photo);
    EXPECT_EQ(r.value.rating, kRatingRejected);
    EXPECT_EQ(r.value.label, TColorLabel::Green);
    EXPECT_TRUE(r.damagedSidecar.empty());
}

TEST(PhotoRating, RatingTextsOutsideTheRangeAreNotRatings) {
    TempDir dir;
    const std::string photo = MakePhoto(dir, "b.jpg");
    // Accepted are the whole numbers -1..5, with blanks around them or written with .0; 7, -2,
    // 2.5, letters and empty text all read as 0.
    const std::pair<const char*, int> cases[] = {{"3", 3}, {"3.0", 3}, {" 5 ", 5}, {"-1", -1}, {"0", 0},
                                                 {"7", 0}, {"-2", 0},  {"2.5", 0}, {"abc", 0}, {"", 0}};
    for (const auto& [text, want] : cases) {
        WriteText(dir.file("b.jpg.xmp"), Sidecar(std::string("<xmp:Rating>") + text + "</xmp:Rating>"));
        EXPECT_EQ(ReadPhotoRating(photo).value.rating, want) << text;
    }
}

// Writing changes only the two properties: every other property of the sidecar,
// also in namespaces exiv2 does not know, reads back the same.
TEST(PhotoRating, WritingKeepsOtherProperties) {
    TempDir dir;
    const std::string photo = MakePhoto(dir, "c.jpg");
    const std::string sidecar = RatingSidecarPath(photo);
    WriteText(sidecar,
              Sidecar("<xmp:CreatorTool>Some Tool 1.0</xmp:CreatorTool>"
                      "<dc:subject><rdf:Bag><rdf:li>beach</rdf:li><rdf:li>dog</rdf:li></rdf:Bag></dc:subject>"
                      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Sunset</rdf:li>"
                      "<rdf:li xml:lang=\"de-DE\">Sonnenuntergang</rdf:li></rdf:Alt></dc:title>"
                      "<foo:history><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><foo:op>crop</foo:op>"
                      "<foo:enabled>1</foo:enabled></rdf:li></rdf:Seq></foo:history>"
                      "<foo:version>3</foo:version>",
                      "xmlns:foo=\"http://example.org/foo/1.0/\""));
    // Baseline of every property exiv2 decodes, including the foo namespace it does not know, plus
    // the photo's bytes and write time, for comparison after writing.
    const Exiv2::XmpData before = ReadBack(sidecar);
    ASSERT_GT(before.count(), 5);
    const auto mtimeBefore = fs::last_write_time(photo);
    const std::string photoBytes = ReadWholeFile(photo);

    WritePhotoRating(photo, 3, TColorLabel::Yellow);
    const Exiv2::XmpData after = ReadBack(sidecar);
    EXPECT_EQ(Value(after, "Xmp.xmp.Rating"), "3");
    EXPECT_EQ(Value(after, "Xmp.xmp.Label"), "Yellow");
    // Exactly two properties are added, since the sidecar held neither Rating nor Label.
    EXPECT_EQ(after.count(), before.count() + 2);
    for (const auto& d : before) EXPECT_EQ(Value(after, d.key()), d.toString()) << d.key();
    EXPECT_EQ(ReadWholeFile(photo), photoBytes) << "the photo itself is never written";
    EXPECT_EQ(fs::last_write_time(photo), mtimeBefore);

    // Only what is given changes.
    WritePhotoRating(photo, std::nullopt, TColorLabel::None);
    // The nullopt rating keeps 3, and None with no older label to hide removes the Label property
    // instead of writing empty text.
    EXPECT_EQ(Value(ReadBack(sidecar), "Xmp.xmp.Rating"), "3");
    EXPECT_EQ(Value(ReadBack(sidecar), "Xmp.xmp.Label"), "<absent>");
    // Rejecting with a nullopt label leaves the label absent, and -1 reads back as the rejected
    // value.
    WritePhotoRating(photo, kRatingRejected, std::nullopt);
    EXPECT_EQ(ReadPhotoRating(photo).value.rating, -1);
    EXPECT_EQ(ReadPhotoRating(photo).value.label, TColorLabel::None);
    // No temporary file is left behind.
    int files = 0;
    // Only the photo and its sidecar may remain; a temporary file left over from writing would
    // make this count 3.
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2);
}

// Clearing writes 0 and an empty label where an older source would show through.
TEST(PhotoRating, ClearingHidesOlderSources) {
    TempDir dir;
    const std::string photo =
        MakePhoto(dir, "d.jpg", {{"Xmp.xmp.Rating", "4"}, {"Xmp.xmp.Label", "Red"}});
    // The photo's embedded 4 and Red would show through a missing property, so clearing writes
    // Rating 0 and an empty Label into the sidecar.
    WritePhotoRating(photo, 0, TColorLabel::None);
    const TRatingRead r = ReadPhotoRating(photo);
    EXPECT_EQ(r.value.rating, 0);
    EXPECT_EQ(r.value.label, TColorLabel::None);
    EXPECT_EQ(Value(ReadBack(RatingSidecarPath(photo)), "Xmp.xmp.Label"), "");
    // A new sidecar for a photo without any label gets no label property.
    const std::string plain = MakePhoto(dir, "e.jpg");
    // With no older label there is nothing to hide, so None adds no Label property here.
    WritePhotoRating(plain, 2, TColorLabel::None);
    EXPECT_EQ(Value(ReadBack(RatingSidecarPath(plain)), "Xmp.xmp.Label"), "<absent>");
    EXPECT_EQ(Value(ReadBack(RatingSidecarPath(plain)), "Xmp.xmp.Rating"), "2");
}

// A sidecar that cannot be parsed is reported, skipped when reading and never
// overwritten.
TEST(PhotoRating, DamagedSidecarIsLeftAlone) {
    TempDir dir;
    const std::string photo = MakePhoto(dir, "f.jpg", {{"Xmp.xmp.Rating", "1"}});
    const std::string sidecar = RatingSidecarPath(photo);
    // Three kinds of damage: a packet cut off in the middle of an element, plain text, and binary
    // bytes with a NUL inside, whose length of 10 has to be given explicitly.
    for (const std::string& bad : {std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF"),
                                  std::string("just some text\n"), std::string("\x89PNG\r\n\x1a\n\0\0", 10)}) {
        WriteText(sidecar, bad);
        // Reading names the damaged file but still takes rating 1 from the embedded XMP; writing
        // throws and leaves the damaged bytes exactly as they were.
        const TRatingRead r = ReadPhotoRating(photo);
        EXPECT_EQ(r.damagedSidecar, sidecar);
        EXPECT_EQ(r.value.rating, 1) << "the other sources are still read";
        EXPECT_THROW(WritePhotoRating(photo, 5, std::nullopt), EIEException);
        EXPECT_EQ(ReadWholeFile(sidecar), bad);
    }
    // The other naming, damaged, is reported too; writing our own sidecar still works.
    fs::remove(sidecar);
    // Damage in f.xmp is reported, but it does not block writing, which goes to f.jpg.xmp and
    // leaves f.xmp as it was.
    WriteText(dir.file("f.xmp"), "<<<");
    EXPECT_EQ(ReadPhotoRating(photo).damagedSidecar, dir.file("f.xmp"));
    WritePhotoRating(photo, 5, std::nullopt);
    EXPECT_EQ(ReadPhotoRating(photo).value.rating, 5);
    EXPECT_EQ(ReadWholeFile(dir.file("f.xmp")), "<<<");
}

TEST(PhotoRating, ReadOnlyFolderFailsWithoutLoss) {
    TempDir dir;
    const std::string photo = MakePhoto(dir, "g.jpg");
    WritePhotoRating(photo, 2, std::nullopt);
    const std::string before = ReadWholeFile(RatingSidecarPath(photo));
    // ro.ok tells whether the folder could be made read-only; where it could not, the test is
    // skipped.
    fixture::ReadOnlyFolder ro(dir.path());
    if (!ro.ok) GTEST_SKIP() << "no way to make a folder read-only here";
    // Writing must throw, and the existing sidecar keeps its old bytes and its rating of 2.
    EXPECT_THROW(WritePhotoRating(photo, 4, std::nullopt), EIEException);
    EXPECT_EQ(ReadWholeFile(RatingSidecarPath(photo)), before);
    EXPECT_EQ(ReadPhotoRating(photo).value.rating, 2);
}

// tavelo-cli rate and the rating rows of tavelo-cli info.
TEST(PhotoRating, CommandLine) {
    TempDir dir;
    // A name that begins with '-' would read as an option, so the -- before the files keeps it a
    // path.
    const std::string a = MakePhoto(dir, "-a.jpg"), b = MakePhoto(dir, "b.jpg");
    auto r = RunCli("rate --stars 4 -- " + Q(a) + " " + Q(b));
    ASSERT_EQ(r.status, 0) << r.err;
    // Each file gives one line: the rating, a tab, the label text or nothing, a tab, then the
    // path.
    EXPECT_EQ(r.out, "4\t\t" + a + "\n4\t\t" + b + "\n");
    r = RunCli("rate --label green -- " + Q(a));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "4\tGreen\t" + a + "\n");
    r = RunCli("rate --reject -- " + Q(b));
    EXPECT_EQ(r.out, "-1\t\t" + b + "\n");
    // With no option, rate prints the current values of each file, which are unchanged from the
    // commands before.
    r = RunCli("rate -- " + Q(a) + " " + Q(b));
    EXPECT_EQ(r.out, "4\tGreen\t" + a + "\n-1\t\t" + b + "\n");
    r = RunCli("info -- " + Q(a));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("General\tRating:\t4\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("General\tColor Label:\tGreen\n"), std::string::npos) << r.out;
    r = RunCli("rate --clear -- " + Q(a));
    EXPECT_EQ(r.out, "0\t\t" + a + "\n");

    // Each of these is a usage error with status 2: a rating above 5, a missing value, an unknown
    // label, stars together with reject, no files, and an unknown option.
    for (const char* bad : {"rate --stars 6 -- x.jpg", "rate --stars -- x.jpg", "rate --label pink -- x.jpg",
                            "rate --stars 2 --reject -- x.jpg", "rate --stars 2", "rate --bogus x.jpg"})
        EXPECT_EQ(RunCli(bad).status, 2) << bad;

    // A damaged sidecar: reported on stderr, the other files still rated, status 1.
    WriteText(RatingSidecarPath(a), "garbage");
    // Because a's sidecar is damaged, a is named on stderr and left alone, b is still rated, and
    // the run ends with status 1.
    r = RunCli("rate --stars 1 -- " + Q(a) + " " + Q(b));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(RatingSidecarPath(a)), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "1\t\t" + b + "\n");
    EXPECT_EQ(ReadWholeFile(RatingSidecarPath(a)), "garbage");
}

// Another XMP reader sees what was written.
TEST(PhotoRating, ExifToolReadsTheSidecar) {
    // Skipped where exiftool is missing; -s -s -s prints bare values, one per line, in the order
    // the tags are asked for.
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool is not installed";
    TempDir dir;
    const std::string photo = MakePhoto(dir, "h.jpg");
    WritePhotoRating(photo, 3, TColorLabel::Green);
    const std::string out = dir.file("out.txt");
    ASSERT_EQ(std::system(("exiftool -s -s -s -XMP-xmp:Rating -XMP-xmp:Label " + Q(RatingSidecarPath(photo)) +
                           " >" + Q(out))
                              .c_str()),
              0);
    EXPECT_EQ(ReadWholeFile(out), "3\nGreen\n");
}
