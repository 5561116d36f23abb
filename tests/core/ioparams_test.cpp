/*
 * Checks that TIOParams turns into a byte stream and back without loss, both at the current layout
 * version and at older ones. Sets are written through Bytes, read back with LoadFromStream or
 * LoadFromFile, and compared with operator== and with the text form given by FieldTexts. Damaged,
 * truncated or foreign input must throw EIEException and leave the target exactly as it was. When
 * an older layout lacks a field, the target keeps the value it already held. Further tests cover
 * the TIFF-style metadata block, the 8-bit text conversion, and the command-line tool that builds
 * and shows parameter files.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TestUtil.h"
#include "core/base/EIEException.h"
#include "core/base/Stream.h"
#include "core/io/IOParams.h"

using namespace tavelo;

namespace {

// Writes p into a fresh memory stream at the given layout version and returns the raw bytes.
std::string Bytes(const TIOParams& p, int32_t version = TIOParams::kCurrentVersion) {
    TMemoryStream m;
    p.SaveToStreamAsVersion(m, version);
    return m.Data();
}

TIETiffTag Tag(uint16_t tag, uint16_t type, uint32_t count, std::string data) {
    return TIETiffTag{tag, type, count, std::move(data)};
}

// A set with every kind of field changed away from its default.
TIOParams Populated() {
    TIOParams p;
    p.Dictionary = u"{\"k\":\"v\"}";
    p.FileName = "/photos/Caf\xC3\xA9 \xE2\x82\xAC.jpg";  // é and € exist in the 8-bit code page
    p.FileType = ioJPEG;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = 3;
    p.Width = 4000;
    // A negative height checks that signed values keep their sign.
    p.Height = -3;
    p.LoadToWidth = 11;
    p.LoadToHeight = 12;
    p.AutoScaleImport = true;
    p.DpiX = 300;
    p.DpiY = 72;
    p.ColorMap = {CreateRGB(1, 2, 3), CreateRGB(250, 0, 9)};
    p.ImageIndex = 2;
    p.GetMetaData = false;
    p.EnableAdjustOrientation = true;
    p.TIFF_Compression = ioTIFF_DEFLATE;
    p.TIFF_ImageDescription = "desc";
    p.TIFF_ByteOrder = ioBigEndian;
    p.TIFF_BigTIFF = true;
    p.TIFF_PhotoshopImageResources = std::string("\0\1\2", 3);
    p.GIF_Comments = {"one", "", "three"};
    p.GIF_TranspColor = CreateRGB(10, 20, 30);
    p.GIF_Action = ioGIF_RestorePrev;
    p.JPEG_Quality = 93;
    p.JPEG_DCTMethod = ioJPEG_FLOAT;
    p.JPEG_MarkerList = {{0xFE, "comment"}, {0xE1, std::string(5, '\0')}};
    p.JPEG_CromaSubsampling = ioJPEG_NONE;
    p.J2000_Rate = 0.125;
    p.J2000_Quality = 55.5;
    // Only the first and the 32nd size entries are set, so entries in between must stay at their
    // defaults.
    p.ICO_Sizes[0] = {16, 16};
    p.ICO_Sizes[31] = {256, 256};
    p.ICO_BitCount[3] = 32;
    p.ICO_Format = ieifPNG;
    p.CUR_XHotSpot = 5;
    p.PNG_TextKeys = {"Title"};
    p.PNG_TextValues = {"Sunset"};
    TIEDicomTag child{0x0008, 0x0100, dvSH, "CODE", {}};
    // A sequence tag with two child lists, one holding a single tag and one empty, exercises
    // nested and empty tag lists.
    TIEDicomTag seq{0x0040, 0xA730, dvSQ, "", {TIEDicomTags{{child}}, TIEDicomTags{}}};
    p.DICOM_Tags.Tags = {TIEDicomTag{0x0010, 0x0010, dvPN, "Doe^John", {}}, seq};
    p.DICOM_WindowWidth = 400.25;
    p.DICOM_ContainsImage = false;
    p.PSD_SelectLayer = "Layer 1";
    p.HDP_Lossless = true;
    p.TGA_Date = 45000.5;
    p.TGA_Author = "me";
    p.IPTC_Info = {{2, 25, "keyword"}, {2, 120, "caption"}};
    p.PXM_Comments = {"# c"};
    p.AVI_FrameDelayTime = 41.5;
    p.PS_Title = "PS";
    p.PDF_PageMargin = 36;
    p.PDF_Compression = ioPDF_JPEG;
    // The title holds one character from the 8-bit code page and one outside it; the older layouts
    // below store it as 8-bit text, where the second becomes '?'.
    p.PDF_Title = u"T\u00eftle \u4e2d";
    p.PDF_ModifyDate = u"D:2024";
    p.ImageAnnot = "annot";
    p.InputICCProfile = std::string(300, 'i');
    p.DefaultICCProfile = "d";
    p.RAW_HalfSize = true;
    // 1/3 has no exact binary form, so only a bit-exact double survives the round trip.
    p.RAW_Gamma = 1.0 / 3.0;
    p.RAW_Highlight = ieRAWHighlightRebuild7;
    p.RAW_Interpolation = ieRAWInterpolationDCB;
    p.RAW_OutputColorSpace = iercsXYZ;
    p.RAW_UserWhiteBalance = {1.5, 1, 1, 2.25};
    p.RAW_EmbeddedJpegMinWidth = 640;
    p.RAW_EmbeddedJpegLoading = ierlScaled;
    p.RAW_Camera = "Cam X";
    p.RAW_ExtraParams = "-w";
    p.RAW_FallbackToEmbeddedJpeg = false;
    p.MEDIAFILE_FrameDelayTime = 0.04;
    p.BMPRAW_DataFormat = dfTextHex;
    p.IEN_Description = u"ien";
    p.IEN_StoreBackground = false;
    p.WIC_CodecInfo = {u"n", u"a", u"1.0"};
    return p;
}

// Adds tags to all four EXIF lists on top of the populated set, so the metadata block carries EXIF
// data.
TIOParams WithExif() {
    TIOParams p = Populated();
    p.EXIF_Data.Main = {Tag(271, 2, 5, std::string("Make\0", 5)), Tag(274, 3, 1, std::string("\6\0", 2))};
    p.EXIF_Data.Exif = {Tag(33434, 5, 1, std::string("\1\0\0\0\xFA\0\0\0", 8)),
                        Tag(37510, 7, 10, std::string("ASCII\0\0\0hi", 10))};
    p.EXIF_Data.Gps = {Tag(1, 2, 2, std::string("N\0", 2)),
                       Tag(2, 5, 3, std::string(24, '\1'))};
    p.EXIF_Data.Interop = {Tag(1, 2, 4, std::string("R98\0", 4))};
    return p;
}

// The load works on a copy and must throw. Afterwards the copy must still equal the original, so a
// failed load leaves no partly read fields.
void ExpectLoadFails(const std::string& data, const TIOParams& before) {
    TIOParams target = before;
    TMemoryStream m(data);
    EXPECT_THROW(target.LoadFromStream(m), EIEException);
    EXPECT_TRUE(target == before);
}

}  // namespace

TEST(IOParams, FreshSetHeaderBytes) {
    TIOParams p;
    const std::string b = Bytes(p);
    // The first 31 bytes that a default set produces, compared byte for byte.
    const std::string head = std::string("\x0F\0\0\0IEIOPARAMSMAGIC\x73\0\0\0\x02\0\0\0{\0}\0", 31);
    ASSERT_GE(b.size(), head.size());
    EXPECT_EQ(b.substr(0, head.size()), head);
    // The fresh defaults that the byte stream must carry.
    EXPECT_EQ(p.JPEG_Quality, 80);
    EXPECT_EQ(p.JPEG_CromaSubsampling, ioJPEG_HIGH);
    EXPECT_EQ(p.TIFF_SubIndex, -1);
    EXPECT_EQ(p.GIF_Version, "GIF89a");
    EXPECT_EQ(p.ICO_Background, CreateRGB(255, 255, 255));
    EXPECT_EQ(p.PS_Title, "No Title");
    EXPECT_DOUBLE_EQ(p.RAW_Gamma, 2.222);
    EXPECT_TRUE(p.RAW_QuickInterpolate);
    EXPECT_TRUE(p.GetMetaData);
    EXPECT_GT(p.TGA_Date, 45000.0);  // "now", well after 2023
}

// Checks the default set, the populated set and the set with EXIF data.
TEST(IOParams, RoundTripIsExactForEveryField) {
    for (const TIOParams& p : {TIOParams(), Populated(), WithExif()}) {
        const std::string b = Bytes(p);
        TIOParams q;
        q.TGA_Date = 1;  // must be overwritten
        TMemoryStream m(b);
        q.LoadFromStream(m);
        // The load must consume exactly the bytes that were written, no more and no less.
        EXPECT_EQ(m.Position(), int64_t(b.size()));
        EXPECT_TRUE(q == p);
        // Writing the loaded set again must give back the same bytes.
        EXPECT_EQ(Bytes(q), b);
        // The text forms agree too (a readable diff when something drifts).
        const auto a = p.FieldTexts(), c = q.FieldTexts();
        ASSERT_EQ(a.size(), c.size());
        for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].Value, c[i].Value) << a[i].Name;
    }
}

TEST(IOParams, StreamsAreReadAndWrittenAtTheCurrentPosition) {
    const TIOParams p = Populated();
    TMemoryStream m;
    // Six bytes go before the first set, which is why loading starts at position 6.
    m.WriteBytes("prefix");
    p.SaveToStream(m);
    const int64_t end1 = m.Position();
    TIOParams().SaveToStream(m);
    m.SetPosition(6);
    TIOParams q, r;
    q.LoadFromStream(m);
    // The first load stops exactly where the second set begins, so two sets can sit back to back
    // in one stream.
    EXPECT_EQ(m.Position(), end1);
    r.LoadFromStream(m);
    EXPECT_TRUE(q == p);
    EXPECT_EQ(r.JPEG_Quality, 80);

    // Without the magic check the stream starts at the version.
    const std::string b = Bytes(p);
    // Skips the 19 magic bytes; the false argument tells LoadFromStream not to look for them.
    TMemoryStream noMagic(b.substr(19));
    TIOParams s;
    s.LoadFromStream(noMagic, false);
    EXPECT_TRUE(s == p);
}

TEST(IOParams, FilesRoundTripAndWrongMagicIsRejected) {
    test::TempDir dir;
    const TIOParams p = WithExif();
    p.SaveToFile(dir.file("formatparams.dt"));
    TIOParams q;
    q.LoadFromFile(dir.file("formatparams.dt"));
    EXPECT_TRUE(q == p);

    // A file that starts like an image rather than a parameter set.
    std::ofstream(dir.file("photo.jpg"), std::ios::binary) << "\xFF\xD8\xFF\xE0 not parameters";
    TIOParams r = Populated();
    try {
        r.LoadFromFile(dir.file("photo.jpg"));
        FAIL() << "no error";
    } catch (const EIEException& e) {
        EXPECT_STREQ(e.what(),
                     "Invalid TIOParams stream. Do not use TIOParams.LoadFromStream or LoadFromFile to load "
                     "parameters from image files");
    }
    TIOParams expected = Populated();
    expected.TGA_Date = r.TGA_Date;  // "now" differs between the two fresh sets
    // The failed load left r as it was.
    EXPECT_TRUE(r == expected);
    // A missing file and a folder that does not exist both raise an exception.
    EXPECT_THROW(q.LoadFromFile(dir.file("missing.dt")), std::exception);
    EXPECT_THROW(p.SaveToFile(dir.file("no/such/folder/x.dt")), std::exception);
}

TEST(IOParams, DamagedStreamsFailAndLeaveTheSetUnchanged) {
    const TIOParams before = Populated();
    const std::string good = Bytes(WithExif());
    // Every truncation point.
    for (size_t len = 0; len < good.size(); ++len) ExpectLoadFails(good.substr(0, len), before);

    // Negative and oversized lengths (the FileName length sits right after
    // the metadata block).
    TMemoryStream probe(good);
    // The dictionary length follows the 19 magic bytes and the 4-byte version.
    probe.SetPosition(19 + 4);
    int32_t dictLen = 0;
    probe.ReadInt32(dictLen);
    // The dictionary uses two bytes per character. For WithExif, {"k":"v"} has 9 characters, so
    // metaAt = 27 + 18 = 45.
    const size_t metaAt = 19 + 4 + 4 + size_t(dictLen) * 2;
    // Read as int32, these are -1, the largest positive value and the most negative value.
    for (uint32_t bad : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u}) {
        std::string b = good;
        // Stores the bad value at metaAt, low byte first.
        for (int i = 0; i < 4; ++i) b[metaAt + size_t(i)] = char(bad >> (8 * i));
        ExpectLoadFails(b, before);
    }
    // A metadata block that is not TIFF.
    std::string b = good;
    // Overwrites the first byte of the block's content, so it no longer starts as TIFF.
    b[metaAt + 4] = 'X';
    ExpectLoadFails(b, before);
}

TEST(IOParams, HostileDicomNestingIsRejected) {
    // Tags nested 40 levels deep: refused rather than recursing without bound.
    TIOParams p;
    // Each level adds one sequence tag to the current list and then moves down into that tag's
    // only child list. Earlier pointers stay valid because nothing is added to their vectors
    // afterwards.
    TIEDicomTags* level = &p.DICOM_Tags;
    for (int i = 0; i < 40; ++i) {
        level->Tags.push_back(TIEDicomTag{0x0040, 0xA730, dvSQ, "", {TIEDicomTags{}}});
        level = &level->Tags.back().Children.back();
    }
    // The load must be refused, and the fresh target must be left untouched.
    ExpectLoadFails(Bytes(p), TIOParams());
}

TEST(IOParams, Version80Layout) {
    const TIOParams fresh;
    const std::string v115 = Bytes(fresh), v80 = Bytes(fresh, 80);
    // Absent at 80: LoadTo* and AutoScaleImport (9), J2000 sub-sampling, reduce,
    // quality (20), ICO_Format, TIFF_Normalize32fImages, DICOM_ContainsImage,
    // IEN_StoreBackground (4), three WIC texts (12), three embedded-JPEG RAW
    // fields (9), RAW_FallbackToEmbeddedJpeg (1); six empty ANSI PDF texts
    // instead of eight wide ones (-8); the retired field (+4).
    EXPECT_EQ(v80.size(), v115.size() - 55 - 8 + 4);

    // Fields missing from the file keep what the target held.
    TIOParams src = Populated();
    // These fields are missing from the version 80 layout, so the values set here must survive the
    // load.
    TIOParams target;
    target.LoadToWidth = 77;
    target.RAW_EmbeddedJpegMinWidth = 123;
    target.RAW_FallbackToEmbeddedJpeg = true;
    target.PDF_ModifyDate = u"kept";
    TMemoryStream m(Bytes(src, 80));
    target.LoadFromStream(m);
    // The whole stream is consumed even though it is shorter than the current layout.
    EXPECT_EQ(m.Position(), m.Size());
    EXPECT_EQ(target.LoadToWidth, 77);
    EXPECT_EQ(target.RAW_EmbeddedJpegMinWidth, 123);
    EXPECT_TRUE(target.RAW_FallbackToEmbeddedJpeg);
    EXPECT_EQ(target.PDF_ModifyDate, u"kept");
    // Present ones carry the file's values.
    EXPECT_FALSE(target.GetMetaData);
    EXPECT_EQ(target.RAW_OutputColorSpace, iercsXYZ);
    EXPECT_EQ(target.RAW_UserWhiteBalance, src.RAW_UserWhiteBalance);
    // Stored as 8-bit text at version 80, so the character outside the code page comes back as
    // '?'.
    EXPECT_EQ(target.PDF_Title, u"T\u00eftle ?");  // stored as 8-bit text
    EXPECT_EQ(target.JPEG_MarkerList, src.JPEG_MarkerList);
    EXPECT_EQ(target.DICOM_Tags, src.DICOM_Tags);

    // The retired bytes sit between the PDF texts and the annotation block.
    const std::string b = Bytes(src, 80);
    // A 4-byte length of 5, low byte first, followed by the annotation text.
    const std::string annot = std::string("\x05\0\0\0annot", 9);
    const size_t at = b.find(annot);
    ASSERT_NE(at, std::string::npos);
    const std::string producerEmpty = std::string("\0\0\0\0", 4);
    EXPECT_EQ(b.substr(at - 8, 8), producerEmpty + std::string("\0\0\0\0", 4));
}

TEST(IOParams, Version40Layout) {
    TIOParams src = Populated();
    src.AVI_FrameDelayTime = 40;
    src.MEDIAFILE_FrameDelayTime = 33;
    const std::string b = Bytes(src, 40);
    // No dictionary and no metadata block: the file name follows the version.
    const std::string name = Utf8ToAnsi(src.FileName);
    // Offset 23 is the 19 magic bytes plus the 4-byte version.
    EXPECT_EQ(b.substr(23, 4 + name.size()), std::string("\x12\0\0\0", 4) + name);
    // Frame delays as int32 and PDF texts as 8-bit strings.
    EXPECT_NE(b.find(std::string("\x28\0\0\0", 4)), std::string::npos);
    // A 7-byte length prefix, then the title in 8-bit text with '?' for the character outside the
    // code page.
    EXPECT_NE(b.find(std::string("\x07\0\0\0T\xEFtle ?", 11)), std::string::npos);

    TIOParams t;
    t.Dictionary = u"{\"x\":1}";
    TMemoryStream m(b);
    t.LoadFromStream(m);
    EXPECT_EQ(m.Position(), m.Size());
    EXPECT_EQ(t.Dictionary, u"{}");  // cleared by every load
    EXPECT_DOUBLE_EQ(t.AVI_FrameDelayTime, 40);
    EXPECT_DOUBLE_EQ(t.MEDIAFILE_FrameDelayTime, 33);
    EXPECT_EQ(t.PDF_Title, u"T\u00eftle ?");
    EXPECT_EQ(t.FileName, src.FileName);
    EXPECT_EQ(t.JPEG_Quality, 93);
}

TEST(IOParams, OldestLayoutsAndNewerVersions) {
    TIOParams src = Populated();
    src.FileType = 5;
    src.ICO_ImageIndex = 3;
    src.CUR_YHotSpot = 4;
    // Spans the oldest layouts up to the one just below the current version.
    for (int32_t v : {0, 1, 2, 3, 10, 17, 18, 50, 51, 99, 100, 101, 114}) {
        TIOParams t;
        TMemoryStream m(Bytes(src, v));
        t.LoadFromStream(m);
        EXPECT_EQ(m.Position(), m.Size()) << v;
        EXPECT_EQ(t.FileType, 5) << v;
        EXPECT_EQ(t.JPEG_Quality, 93) << v;
        // At version 0 these two fields are not read, so they come back as the fresh target's 0.
        EXPECT_EQ(t.ICO_ImageIndex, v > 0 ? 3 : 0) << v;
        EXPECT_EQ(t.CUR_YHotSpot, v > 0 ? 4 : 0) << v;
    }
    // A newer version reads with the current layout.
    std::string b = Bytes(src);
    // Replaces the low byte of the version with 116; the load must still read the rest with the
    // current layout.
    b[19] = char(116);
    TIOParams t;
    TMemoryStream m(b);
    t.LoadFromStream(m);
    EXPECT_TRUE(t == src);
}

TEST(IOParams, MetadataBlock) {
    // Without EXIF data: description and resolution only.
    TIOParams p;
    p.TIFF_ImageDescription = "hello";
    p.DpiX = 300;
    p.DpiY = 150;
    TIOParams q;
    // Reads a block built from p into a fresh set.
    q.ReadMetaDataBlock(p.MetaDataBlock());
    EXPECT_FALSE(q.EXIF_HasEXIFData());
    EXPECT_EQ(q.TIFF_ImageDescription, "hello");
    EXPECT_EQ(q.DpiX, 300);
    EXPECT_EQ(q.DpiY, 150);

    // A big-endian block from another writer: values come out little-endian.
    std::string be("MM\0\x2A\0\0\0\x08\0\x02", 10);
    be += std::string("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12);           // Orientation 6
    be += std::string("\x87\x69\0\x04\0\0\0\x01\0\0\0\x26", 12);           // EXIF IFD at 38
    be += std::string("\0\0\0\0", 4);
    be += std::string("\0\x01\x82\x9D\0\x05\0\0\0\x01\0\0\0\x38\0\0\0\0", 18);  // FNumber at 56
    be += std::string("\0\0\0\x1C\0\0\0\x0A", 8);                          // 28/10
    TIOParams r;
    r.ReadMetaDataBlock(be);
    ASSERT_EQ(r.EXIF_Data.Main.size(), 1u);
    // The orientation value is stored low byte first after reading.
    EXPECT_EQ(r.EXIF_Data.Main[0].Data, std::string("\x06\0", 2));
    ASSERT_EQ(r.EXIF_Data.Exif.size(), 1u);
    EXPECT_EQ(r.EXIF_Data.Exif[0].Tag, 33437);
    // Numerator 28 and denominator 10, each now low byte first.
    EXPECT_EQ(r.EXIF_Data.Exif[0].Data, std::string("\x1C\0\0\0\x0A\0\0\0", 8));

    // Pointers and values outside the block are errors, not reads past the end.
    std::string bad = be;
    bad[33] = '\x7F';
    EXPECT_THROW(r.ReadMetaDataBlock(bad), EIEException);
    // A block cut off after 30 bytes, and a 3-byte one too short for a header, both throw instead
    // of reading past the end.
    EXPECT_THROW(r.ReadMetaDataBlock(be.substr(0, 30)), EIEException);
    EXPECT_THROW(r.ReadMetaDataBlock("II*"), EIEException);
}

TEST(IOParams, EmptyIccProfileIsAZeroLength) {
    TIOParams p;
    p.ImageAnnot = "A";
    p.InputICCProfile.clear();
    const std::string b = Bytes(p);
    // The annotation is followed by twelve zero bytes, with the empty profile written among them
    // as a zero length.
    const std::string after = std::string("\x01\0\0\0A", 5) + std::string(12, '\0');
    EXPECT_NE(b.find(after), std::string::npos);
}

TEST(IOParams, AnsiConversion) {
    // € and é each become one byte, while a character outside the code page becomes '?'.
    EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC\xC3\xA9"), "\x80\xE9");
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");
    // Each of the 256 byte values survives conversion to UTF-8 and back.
    for (int c = 0; c < 256; ++c) {
        const std::string one(1, char(c));
        EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(one)), one) << c;
    }
}

TEST(IOParamsCli, MakeAndShow) {
    test::TempDir dir;
    const std::string out = dir.file("p.dt");
    // Quoted values with spaces, commas and '|' check that the tool splits list and colour values.
    auto r = test::RunCli("params make --set JPEG_Quality=91 --set GIF_TranspColor='1, 2, 3' --set RAW_Gamma=2.4 "
                          "--set GIF_Comments='a | b' --set PDF_Title=Ti -o " + test::Q(out));
    ASSERT_EQ(r.status, 0) << r.err;
    r = test::RunCli("params show " + test::Q(out));
    ASSERT_EQ(r.status, 0) << r.err;
    // Fields that were not set show their defaults, and an empty ICC profile shows as 0.
    for (const char* line : {"\nJPEG_Quality\t91\n", "\nGIF_TranspColor\t1, 2, 3\n", "\nRAW_Gamma\t2.4\n",
                             "\nGIF_Comments\ta | b\n", "\nPDF_Title\tTi\n", "\nRAW_GammaToeSlope\t4.5\n",
                             "\nICO_Background\t255, 255, 255\n", "\nInputICCProfile\t0\n", "\nTIFF_SubIndex\t-1\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
    // The shown listing starts with the dictionary line.
    EXPECT_EQ(r.out.rfind("Dictionary\t{}\n", 0), 0u);
    TIOParams p;
    p.LoadFromFile(out);
    EXPECT_EQ(p.JPEG_Quality, 91);

    // An unknown field, a value that does not parse, and setting ImageAnnot all end with status 2.
    EXPECT_EQ(test::RunCli("params make --set NoSuchField=1 -o " + test::Q(out)).status, 2);
    EXPECT_EQ(test::RunCli("params make --set JPEG_Quality=abc -o " + test::Q(out)).status, 2);
    EXPECT_EQ(test::RunCli("params make --set ImageAnnot=1 -o " + test::Q(out)).status, 2);
    std::ofstream(dir.file("bad.dt"), std::ios::binary) << "junk";
    r = test::RunCli("params show " + test::Q(dir.file("bad.dt")));
    // A file that is not a parameter set ends with status 1 and the stream error text on standard
    // error.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Invalid TIOParams stream"), std::string::npos);
}
