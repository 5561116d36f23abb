// Binary forms of effects and chains: layout, older versions, damage.
#include <gtest/gtest.h>

#include <cstring>

#include "TestUtil.h"
#include "core/base/EIEException.h"
#include "core/base/Stream.h"
#include "core/effects/EffectsList.h"
#include "../common/ChainTracking.h"

using namespace tavelo;

namespace {

// Saves one effect into a new memory stream and returns the raw bytes, so whole records can be
// compared as strings.
std::string Bytes(const TIEImageEffect& e) {
    TMemoryStream m;
    e.SaveToStream(m);
    return m.Data();
}

// The same for a chain; an empty chain gives 23 bytes, and each default effect added to it adds
// 437 more.
std::string Bytes(const TIEImageEffectsList& c) {
    TMemoryStream m;
    c.SaveToStream(m);
    return m.Data();
}

// Reads a signed 32-bit value stored little-endian at off. The loop starts at the highest byte and
// shifts each lower byte in, so bytes 2A 00 00 00 give 42. The uint8_t cast keeps a negative char
// from spreading sign bits into the result.
int32_t I32At(const std::string& s, size_t off) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[off + size_t(i)]);
    return int32_t(v);
}

// Copies the eight bytes at off into a double in the host's byte order; the caller must know that
// a double starts at that offset.
double F64At(const std::string& s, size_t off) {
    double d;
    std::memcpy(&d, s.data() + off, 8);
    return d;
}

// Overwrites four existing bytes at off with v, lowest byte first, which is the reverse of I32At.
// s must already hold off + 4 bytes, because indexing does not grow the string.
void PutI32(std::string& s, size_t off, int32_t v) {
    for (int i = 0; i < 4; ++i) s[off + size_t(i)] = char(uint32_t(v) >> (8 * i));
}

// Builds little-endian byte strings by hand.
struct Writer {
    // Each helper appends through the stream's own writers and returns the writer, so a hand-made
    // layout reads left to right as a chain of calls.
    TMemoryStream m;
    Writer& i32(int32_t v) { m.WriteInt32(v); return *this; }
    Writer& u8(uint8_t v) { m.WriteByte(v); return *this; }
    Writer& f64(double v) { m.WriteDouble(v); return *this; }
    Writer& raw(const std::string& s) { m.WriteBytes(s); return *this; }
    // Writes the length-prefixed tag text; the chain header cases build the same shape by hand as
    // a four-byte length followed by the characters.
    Writer& str(const std::string& s) { m.WriteShortString(s); return *this; }
    // Colours go out blue, green, red, the order the stored form uses, as the REPLACECOLOR_COLOR
    // bytes in the layout test show.
    Writer& rgb(uint8_t r, uint8_t g, uint8_t b) { return u8(b).u8(g).u8(r); }
    std::string data() const { return m.Data(); }
};

// Runs f and returns the message of any std::exception it throws, or an empty string when it
// returns normally, so cases can list their expected errors as plain text.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Every stored field set to a non-default value.
void FillAll(TIEImageEffect& e) {
    // v starts at 3 and grows with every use, so no two integer fields share a value and a field
    // read into the wrong place shows. Contrast and Crop_Bottom take the negated counter so that
    // negative values are covered too.
    int v = 3;
    e.Operation = peReplaceColor;
    e.Enabled = false;
    e.DialogWidth = v++; e.DialogHeight = v++; e.DialogLeft = v++; e.DialogTop = v++;
    e.Resize_Width = 12.75; e.Resize_Height = 8.5; e.Resize_MaintainAR = false; e.Resize_ByPercent = false;
    e.Resize_QualityFilter = rfLanczos3;
    e.Shadow_Radius = v++; e.Shadow_Offset = v++; e.Shadow_Position = iespInner; e.Shadow_Color = 0x010203;
    e.BrightnessContrastExposure_Highlights = v++; e.BrightnessContrastExposure_Midtones = v++;
    e.BrightnessContrastExposure_Shadows = v++; e.BrightnessContrastExposure_Contrast = -v++;
    e.BrightnessContrastExposure_Exposure = v++; e.BrightnessContrastExposure_Gamma = 1.7;
    e.TempTintSat_Temp = v++; e.TempTintSat_Tint = v++; e.TempTintSat_Sat = v++;
    e.HSL_H_ = v++; e.HSL_S_ = v++; e.HSL_L_ = v++; e.HSL_Range = v++; e.HSL_MinHue = v++; e.HSL_MaxHue = v++;
    e.HSL_HCol = v++; e.HSL_SCol = v++; e.HSL_LCol_ = v++; e.HSL_Col_Enabled = true;
    e.RGB_R_ = v++; e.RGB_G = v++; e.RGB_B = v++; e.RGB_Range = 2;
    for (auto& row : e.UserFilter_Values.Values)
        for (auto& x : row) x = v++;
    e.UserFilter_Values.Divisor = v++;
    e.Equalization_ThresholdDown = CreateRGB(1, 2, 3); e.Equalization_ThresholdUp = CreateRGB(4, 5, 6);
    e.Equalization_EqDown = CreateRGB(7, 8, 9); e.Equalization_EqUp = CreateRGB(10, 11, 12);
    e.Equalization_AutoEqualize = true; e.Equalization_Gray = false; e.Equalization_Blue = true;
    e.Equalization_Green = true; e.Equalization_Red = true;
    e.BumpMap_Left = v++; e.BumpMap_Top = v++; e.BumpMap_Width = v++; e.BumpMap_Height = v++;
    e.BumpMap_Col = CreateRGB(13, 14, 15); e.BumpMap_Src = v++; e.BumpMap_Auto = false;
    e.GradientMap_Col1 = 0x111111; e.GradientMap_Col2 = 0x222222; e.GradientMap_ColorsNum = v++;
    e.OtherEffect_Method = v++; e.EfValue1 = v++; e.EfValue2 = v++; e.EfValue3 = v++; e.EfColor = 0x333333;
    e.Morph_Filter = v++; e.Morph_WinSize = v++; e.Rotate_Angle = -33.25; e.Rotate_AndCrop = true;
    e.Rotate_CropAlgorithm = iecaSkewedDocument; e.Rotate_BackgroundColor = 0x444444; e.Rotate_Antialias = ierBilinear;
    e.Flip_Horz = true; e.Flip_Vert = true;
    e.Sharpen_Sharpen = v++; e.Sharpen_Size = v++; e.Sharpen_AutoSharp = true;
    e.Smooth_Method = 6; e.Smooth_Strength = v++;
    // Each FFT edge goes through its setter, and the setter empties the selection, so the
    // selection has to be assigned afterwards; in the other order it would be lost.
    e.SetFFT_Left(v++); e.SetFFT_Top(v++); e.SetFFT_Right(v++); e.SetFFT_Bottom(v++); e.FFT_GrayScale = false;
    e.FFT_Selection = {9, 8, 7, 6, 5};
    e.AutoEnhance_Method = 3; e.AutoEnhance1_Slope = v++; e.AutoEnhance1_Range = v++; e.AutoEnhance1_Quality = v++;
    e.AutoEnhance3_Gamma = 0.125; e.AutoEnhance3_Saturation = v++;
    e.Crop_Left = v++; e.Crop_Top = v++; e.Crop_Right = v++; e.Crop_Bottom = -v++; e.Crop_BackgroundColor = 0x555555;
    // A curve text of several channels makes the stored record longer than 437 bytes by its
    // length, as the round trip test checks.
    e.ColorCurve_CurvePoints = "0,0,64,80,255,255|0,0,255,255||"; e.ColorCurve_Channel = ieccBlue;
    e.Levels_Shadow_ = 5; e.Levels_MidTone = 120; e.Levels_Highlight = 250; e.Levels_OutShadow = 2;
    e.Levels_OutHighlight = 253; e.Levels_Channel = 3;
    e.REPLACECOLOR_H = v++; e.REPLACECOLOR_S = v++; e.REPLACECOLOR_L = v++;
    e.REPLACECOLOR_COLOR = CreateRGB(16, 17, 18); e.REPLACECOLOR_FUZZINESS = v++;
    // GrayScaleBalance_Red and Crop_LockAspectRatio are not part of the stored form; they are set
    // so the round trip can show that they come back as defaults.
    e.GrayScaleBalance_Red = 50;
    e.Crop_LockAspectRatio = 1.5;
}

// The always-present fields of the older layouts, all with distinct values.
Writer& AlwaysFieldsA(Writer& w) {  // Highlights .. EqUp
    // Brightness group: five int32 and the gamma double, 28 bytes. Then three TempTintSat values,
    // then nine HSL int32 and a flag byte in H, S, L, Range, MinHue, MaxHue order, so HSL_MaxHue
    // reads 36.
    w.i32(11).i32(12).i32(13).i32(14).i32(15).f64(1.5);
    w.i32(21).i32(22).i32(23);
    w.i32(31).i32(32).i32(33).i32(34).i32(35).i32(36).i32(37).i32(38).i32(39).u8(1);
    w.i32(41).i32(42).i32(43).i32(2);
    // Nine kernel values and then the divisor, so the divisor is the tenth value, 59.
    for (int i = 0; i < 10; ++i) w.i32(50 + i);
    // The whole block comes to 28 + 12 + 37 + 16 + 40 + 12 = 145 bytes.
    return w.rgb(1, 1, 1).rgb(2, 2, 2).rgb(3, 3, 3).rgb(4, 4, 4);
}
Writer& AlwaysFieldsB(Writer& w) {  // BumpMap_Left .. GradientMap_ColorsNum
    // 36 bytes: four int32, a three-byte colour, an int32, the flag byte, then three int32 ending
    // with GradientMap_ColorsNum 68.
    return w.i32(61).i32(62).i32(63).i32(64).rgb(5, 6, 7).i32(65).u8(0).i32(0x66).i32(0x67).i32(68);
}
Writer& AlwaysFieldsC(Writer& w) {  // EfValue1 .. Rotate_Angle
    // 32 bytes: six int32, the fourth being EfColor 0x74, then the rotation angle as a double.
    return w.i32(71).i32(72).i32(73).i32(0x74).i32(75).i32(76).f64(12.5);
}

}  // namespace

// Fixes the current layout of a default effect by offset: a 32-bit version, the tag with its
// four-byte length, the operation int32 at 15 and the enabled byte at 19. Spot checks follow
// through the record down to the trailer value 42 in its last four bytes.
TEST(EffectStream, DefaultEffectLayout) {
    TIEImageEffect e;
    const std::string b = Bytes(e);
    ASSERT_EQ(b.size(), 437u);
    // The first 20 bytes are compared literally, so any change to the version, the tag or the
    // first two fields breaks this line.
    EXPECT_EQ(b.substr(0, 20), std::string("\x24\x2C\0\0\x07\0\0\0IEPREVS\x01\0\0\0\x01", 20));
    EXPECT_EQ(F64At(b, 28), 100.0);                   // Resize_Width
    EXPECT_EQ(I32At(b, 66), iespBottomRight);         // Shadow_Position
    EXPECT_EQ(F64At(b, 94), 1.0);                     // gamma
    EXPECT_EQ(I32At(b, 260), -1);                     // OtherEffect_Method
    EXPECT_EQ(I32At(b, 301), 0xFFFFFF);               // Rotate_BackgroundColor
    // The selection length at 345 is zero, so no data follows it; a non-empty selection moves
    // every later offset by its size, as the curve text length at 397 does.
    EXPECT_EQ(I32At(b, 345), 0);                      // no selection data
    EXPECT_EQ(F64At(b, 365), 0.35);                   // AutoEnhance3_Gamma
    EXPECT_EQ(I32At(b, 397), 0);                      // empty curve text
    EXPECT_EQ(uint8_t(b[406]), 128);                  // Levels_MidTone
    // A colour takes three bytes with blue first, so the default replace colour's blue component
    // of 200 comes first.
    EXPECT_EQ(b.substr(426, 3), std::string("\xC8\0\0", 3));  // REPLACECOLOR_COLOR blue first
    EXPECT_EQ(I32At(b, 433), 42);
}

TEST(EffectStream, ChainSizes) {
    TIEImageEffectsList chain;
    // An empty chain is the length-prefixed tag, a version, a zero count and the trailer 42: 4 + 7
    // + 4 + 4 + 4 = 23 bytes.
    EXPECT_EQ(Bytes(chain), std::string("\x07\0\0\0IECHAIN\x24\x2C\0\0\0\0\0\0\x2A\0\0\0", 23));
    for (TPreviewEffect op : {peBrightnessContrastExposure, peTempTintSat, peHSL_, peRGB, peLevels, peColorCurve,
                              peHSLCol, peRotate, peCrop, peAutoEnhance, peOtherEffects, peGrayScaleBalance})
        chain.Add(op);
    // Each effect added by operation has an empty selection and curve text, so it costs 437 bytes:
    // 23 + 12 × 437 = 5267.
    EXPECT_EQ(Bytes(chain).size(), 5267u);
}

TEST(EffectStream, EveryStoredFieldRoundTrips) {
    TIEImageEffect e;
    FillAll(e);
    const std::string first = Bytes(e);
    // Five selection bytes and the curve characters sit beyond the 437 bytes of a default record.
    EXPECT_EQ(first.size(), 437u + 5 + e.ColorCurve_CurvePoints.size());
    TIEImageEffect back;
    TMemoryStream m(first);
    back.LoadFromStream(m);
    // The reader must consume exactly one record, trailer included, and leave the stream at its
    // end.
    EXPECT_EQ(m.Position(), m.Size());
    EXPECT_EQ(Bytes(back), first);
    EXPECT_EQ(back.AsString(), e.AsString());
    // Not stored: come back as the defaults of the new effect.
    EXPECT_EQ(back.GrayScaleBalance_Red, 0);
    EXPECT_EQ(back.Crop_LockAspectRatio, -1.0);

    TIEImageEffectsList chain;
    chain.Add(e);
    chain.Add(peLevels);
    TIEImageEffectsList copy;
    // Assign copies each item of the chain, so the copy is saved as the same bytes.
    copy.Assign(chain);
    EXPECT_EQ(Bytes(copy), Bytes(chain));
}

TEST(EffectStream, OperationKeepsItsLowByte) {
    TIEImageEffect e;
    std::string b = Bytes(e);
    // Offset 15 holds the operation int32. 300 loads as 44, that is 300 mod 256, and an operation
    // with no group of its own writes only the operation and the flag in text form.
    PutI32(b, 15, 300);
    TMemoryStream m(b);
    e.LoadFromStream(m);
    EXPECT_EQ(e.Operation, 44);
    EXPECT_EQ(e.AsString(), "44/1");
}

TEST(EffectStream, Version10003Layout) {
    Writer w;
    // A hand-built record of an older version with no tag: the dialog size, a four-byte integer
    // resize value, shadow radius and offset, the always-present fields with one extra flag,
    // flips, sharpen, the FFT rectangle and grey flag, then a two-byte selection and no trailer.
    w.i32(10003).i32(640).i32(480).i32(55);  // DialogWidth, DialogHeight, 4-byte Resize_Width
    w.i32(9).i32(8);                          // Shadow_Radius, Shadow_Offset
    AlwaysFieldsA(w).u8(1);                   // + Equalization_AutoEqualize
    AlwaysFieldsB(w);
    AlwaysFieldsC(w);
    w.u8(1).u8(0);                            // Flip_Horz, Flip_Vert
    w.i32(81).i32(82);                        // Sharpen
    w.i32(1).i32(2).i32(3).i32(4).u8(0);      // FFT rectangle, grey flag
    w.i32(2).raw("ab");                       // selection data
    const std::string data = w.data();

    TIEImageEffect e;
    // Fields the old layout lacks are first set to values that are not defaults, to tell the ones
    // the reader resets from the ones it leaves alone.
    e.Operation = peLevels;
    e.Enabled = false;
    e.Resize_MaintainAR = false;
    e.Resize_ByPercent = false;
    e.Crop_Left = 77;
    e.Levels_MidTone = 99;
    e.ColorCurve_CurvePoints = "keep";
    e.DialogLeft = 5;
    TMemoryStream m(data);
    e.LoadFromStream(m);
    // No trailer is expected at this version, so the reader stops exactly at the end of the data.
    EXPECT_EQ(m.Position(), int64_t(data.size()));
    // The operation goes back to its default and MaintainAR and ByPercent to true, but Enabled,
    // DialogLeft, crop, levels and curve keep their earlier values.
    EXPECT_EQ(e.Operation, peBrightnessContrastExposure);
    EXPECT_FALSE(e.Enabled);  // kept
    EXPECT_EQ(e.DialogWidth, 640);
    EXPECT_EQ(e.DialogHeight, 480);
    EXPECT_EQ(e.DialogLeft, 5);
    // The one integer resize value fills both width and height.
    EXPECT_EQ(e.Resize_Width, 55.0);
    EXPECT_EQ(e.Resize_Height, 55.0);
    EXPECT_TRUE(e.Resize_MaintainAR);
    EXPECT_TRUE(e.Resize_ByPercent);
    EXPECT_EQ(e.Shadow_Radius, 9);
    EXPECT_EQ(e.Shadow_Offset, 8);
    EXPECT_EQ(e.BrightnessContrastExposure_Highlights, 11);
    EXPECT_EQ(e.BrightnessContrastExposure_Gamma, 1.5);
    EXPECT_EQ(e.HSL_MaxHue, 36);
    EXPECT_EQ(e.UserFilter_Values.Divisor, 59);
    EXPECT_EQ(e.Equalization_EqUp, CreateRGB(4, 4, 4));
    EXPECT_TRUE(e.Equalization_AutoEqualize);
    EXPECT_TRUE(e.Equalization_Gray);  // kept: needs 10004
    EXPECT_EQ(e.BumpMap_Col, CreateRGB(5, 6, 7));
    EXPECT_EQ(e.GradientMap_ColorsNum, 68);
    EXPECT_EQ(e.OtherEffect_Method, -1);  // kept: needs 11300
    EXPECT_EQ(e.EfColor, 0x74);
    EXPECT_EQ(e.Rotate_Angle, 12.5);
    EXPECT_TRUE(e.Flip_Horz);
    EXPECT_EQ(e.Sharpen_Size, 82);
    EXPECT_EQ(e.FFT_Bottom(), 4);
    EXPECT_EQ(e.FFT_Selection, (std::vector<uint8_t>{'a', 'b'}));
    EXPECT_EQ(e.Crop_Left, 77);
    EXPECT_EQ(e.Levels_MidTone, 99);
    EXPECT_EQ(e.ColorCurve_CurvePoints, "keep");
}

// A record whose first int32 is not a known version still loads: the value is taken as its first
// field, so the record is read from its own start and the third effect lines up right after it.
TEST(EffectStream, VersionlessEffectInsideAChainIsReadFromItsOwnStart) {
    TIEImageEffect first, third;
    first.Operation = peLevels;
    third.Operation = peCrop;
    third.Crop_Left = 12;
    Writer legacy;
    AlwaysFieldsA(legacy);  // its first int32, 11, is Highlights and marks the old layout
    AlwaysFieldsB(legacy);
    AlwaysFieldsC(legacy);
    legacy.i32(81).i32(82).i32(1).i32(2).i32(3).i32(4).u8(1).i32(0);
    // 145 + 36 + 32 for the three blocks plus 29 bytes of sharpen, FFT rectangle, grey flag and an
    // empty selection length gives 242.
    ASSERT_EQ(legacy.data().size(), 242u);

    Writer chain;
    // Three records in a row: a current one, the versionless one and another current one, then the
    // chain trailer.
    chain.str("IECHAIN").i32(11300).i32(3).raw(Bytes(first)).raw(legacy.data()).raw(Bytes(third)).i32(42);
    TIEImageEffectsList list;
    TMemoryStream m(chain.data());
    list.LoadFromStream(m);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0).Operation, peLevels);
    EXPECT_EQ(list.Items(1).Operation, peBrightnessContrastExposure);
    EXPECT_EQ(list.Items(1).BrightnessContrastExposure_Highlights, 11);
    // Fields the old layout lacks keep the defaults of a new effect.
    EXPECT_EQ(list.Items(1).Resize_Height, 100.0);
    EXPECT_EQ(list.Items(1).Sharpen_Sharpen, 81);
    EXPECT_EQ(list.Items(2).Crop_Left, 12);
}

// A wrong tag gives the invalid-stream error. A bad tag length, a version below 11000, a negative
// count, a count above 100000, a count larger than the data or a wrong trailer is reported as
// corrupt.
TEST(EffectStream, ChainHeaderErrors) {
    auto chainWith = [](int32_t version, int32_t count) {
        Writer w;
        w.str("IECHAIN").i32(version).i32(count);
        return w.data();
    };
    struct Case {
        std::string data;
        const char* error;
    };
    Writer badTag, negTag, hugeTag, shortTag;
    badTag.str("IECHAIX").i32(11300).i32(0).i32(42);
    negTag.i32(-5).raw("IECHAIN");
    hugeTag.i32(1 << 30).raw("IECHAIN");
    const Case cases[] = {
        {badTag.data(), "Invalid TIEImageEffectsList stream"},
        {"", "Invalid TIEImageEffectsList stream"},
        {negTag.data(), "File stream is corrupt"},
        {hugeTag.data(), "File stream is corrupt"},
        {chainWith(10999, 0), "File stream is corrupt"},
        {chainWith(11000, -1), "File stream is corrupt"},
        {chainWith(11300, 100001), "File stream is corrupt"},
        // a count larger than the data: nothing is made from nothing
        {chainWith(11300, 100000), "File stream is corrupt"},
        {chainWith(11300, 0) + std::string("\x2B\0\0\0", 4), "File stream is corrupt"},
    };
    for (const auto& c : cases) {
        TIEImageEffectsList list;
        list.Add(peLevels);
        TMemoryStream m(c.data);
        EXPECT_EQ(ErrorOf([&] { list.LoadFromStream(m); }), c.error);
        // Even a failed load reports the list as changed.
        EXPECT_TRUE(TIEImageEffectsListTestPeer::Changed(list));
    }
    // Header failures leave the items untouched.
    TIEImageEffectsList list;
    list.Add(peLevels);
    // The version check throws before anything is cleared, so the one item remains.
    TMemoryStream m(chainWith(10999, 0));
    EXPECT_THROW(list.LoadFromStream(m), EIEException);
    EXPECT_EQ(list.Count(), 1);
}

TEST(EffectStream, CountLimitIsInclusive) {
    TIEImageEffectsList big;
    // Exactly 100000 items load; the header test shows that 100001 is rejected.
    for (int i = 0; i < 100000; ++i) big.Add(peLevels);
    TMemoryStream m;
    big.SaveToStream(m);
    // Saving leaves the position at the end, so it is rewound before reading.
    m.SetPosition(0);
    TIEImageEffectsList back;
    back.LoadFromStream(m);
    EXPECT_EQ(back.Count(), 100000);
}

TEST(EffectStream, DamagedEffectsAreDroppedAndReadingGoesOn) {
    TIEImageEffect a, b, c;
    a.Operation = peLevels;
    b.Operation = peCrop;
    c.Operation = peRotate;
    std::string bad = Bytes(b);
    // The last four bytes of an effect are its trailer. 43 in place of 42 marks the middle record
    // as damaged, so it is dropped and reading goes on with the next one.
    PutI32(bad, bad.size() - 4, 43);  // trailer of the middle effect
    Writer w;
    w.str("IECHAIN").i32(11300).i32(3).raw(Bytes(a)).raw(bad).raw(Bytes(c)).i32(42);
    TIEImageEffectsList list;
    TMemoryStream m(w.data());
    list.LoadFromStream(m);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).Operation, peLevels);
    EXPECT_EQ(list.Items(1).Operation, peRotate);

    // A bad trailer of the chain keeps what was read.
    std::string cut = w.data();
    // A spoiled chain trailer throws only after the items are read, and the list keeps them.
    PutI32(cut, cut.size() - 4, 0);
    TIEImageEffectsList partial;
    TMemoryStream m2(cut);
    EXPECT_EQ(ErrorOf([&] { partial.LoadFromStream(m2); }), "File stream is corrupt");
    EXPECT_EQ(partial.Count(), 2);
}

TEST(EffectStream, EffectErrors) {
    TIEImageEffect proto;
    const std::string good = Bytes(proto);
    std::string badTag = good;
    // Index 14 is the last tag character, so the tag check fails.
    badTag[14] = 'X';
    std::string longTag = good;
    PutI32(longTag, 4, 1000);
    std::string negCurve = good;
    PutI32(negCurve, 397, -1);
    std::string hugeCurve = good;
    PutI32(hugeCurve, 397, 0x7FFFFFFF);
    struct Case {
        std::string data;
        const char* error;
    };
    // A tag length of 1000, a negative or huge curve length at 397, and any truncation, even by
    // one byte, all give the corrupt error.
    const Case cases[] = {
        {badTag, "Invalid TIEImageEffect stream"},
        {longTag, "File stream is corrupt"},
        {negCurve, "File stream is corrupt"},
        {hugeCurve, "File stream is corrupt"},
        {good.substr(0, 436), "File stream is corrupt"},
        {good.substr(0, 100), "File stream is corrupt"},
    };
    for (const auto& c : cases) {
        TIEImageEffect e;
        TMemoryStream m(c.data);
        EXPECT_EQ(ErrorOf([&] { e.LoadFromStream(m); }), c.error);
    }
}

TEST(EffectStream, SelectionLengthIsBoundedByTheData) {
    TIEImageEffect e;
    e.FFT_Selection = {1, 2, 3};
    std::string b = Bytes(e);
    // The length at 345 claims 2^30 bytes. The reader takes only what remains, everything after
    // the length field, which is 349 bytes less than the whole record, and then throws because no
    // trailer is left.
    PutI32(b, 345, 1 << 30);  // claims far more than the stream holds
    TIEImageEffect back;
    TMemoryStream m(b);
    EXPECT_THROW(back.LoadFromStream(m), EIEException);  // everything after it is consumed: no trailer
    EXPECT_EQ(back.FFT_Selection.size(), b.size() - 349);
}

TEST(EffectStream, AppendAndFiles) {
    test::TempDir dir;
    TIEImageEffectsList stored;
    stored.Add(peLevels);
    stored.Add(peCrop);
    const std::string path = dir.file("chain.ndeg");
    stored.SaveToFile(path);

    TIEImageEffectsList list;
    list.Add(peRotate);
    // Passing true appends the file's items after the ones already in the list; false replaces
    // them.
    list.LoadFromFile(path, true);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0).Operation, peRotate);
    EXPECT_EQ(list.Items(2).Operation, peCrop);
    list.LoadFromFile(path, false);
    EXPECT_EQ(list.Count(), 2);

    TIEImageEffect e;
    e.Operation = peHSL_;
    e.SaveToFile(dir.file("one.eff"));
    TIEImageEffect back;
    back.LoadFromFile(dir.file("one.eff"));
    EXPECT_EQ(back.Operation, peHSL_);
    // A missing file throws std::runtime_error rather than EIEException.
    EXPECT_THROW(back.LoadFromFile(dir.file("missing")), std::runtime_error);
}
