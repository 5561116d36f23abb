// Text form, properties, hash and descriptions of effects.
#include <gtest/gtest.h>

#include <functional>

#include "core/base/EIEException.h"
#include "core/effects/ImageEffect.h"
#include "core/effects/Messages.h"
#include "core/effects/ValueText.h"

using namespace tavelo;

namespace {
// Saves the process-wide settings, switches to the program defaults for the scope and restores the
// saved settings on exit; effects made inside the scope take their defaults from these settings.
struct ProgramDefaults {
    TIEGlobalSettings saved = IEGlobalSettings();
    ProgramDefaults() { UseProgramDefaults(); }
    ~ProgramDefaults() { IEGlobalSettings() = saved; }
};

// Sets the process-wide decimal separator for the scope and restores the earlier one on exit.
struct SeparatorGuard {
    char saved = DecimalSeparator();
    explicit SeparatorGuard(char c) { SetDecimalSeparator(c); }
    ~SeparatorGuard() { SetDecimalSeparator(saved); }
};

}  // namespace

// Some defaults come from the global settings, so the table is pinned to the program defaults. The
// text form is the operation, the enabled flag, then the group's parameters joined by slashes;
// operation 0 and unknown operations have no parameters.
TEST(EffectText, DefaultTextFormAndDescriptionOfEveryOperation) {
    ProgramDefaults defaults;
    struct Case {
        int op;
        const char* text;
        const char* description;
    };
    const Case cases[] = {
        {0, "0/1", "All"},
        {1, "1/1/0/0/0/0/0/1", "Contrast 0 Exposure 0 GammaCorrection 1 Highlights 0 Midtones 0 Shadows 0"},
        {2, "2/1/0/0/0", "Temp 0 Tint 0 Saturation 0"},
        {3, "3/1/0/0/0/0/0/0", "HSL 0 0 0 0 0 0"},
        {4, "4/1/0/0/0/0", "RGB 0 0 0 0"},
        {5, "5/1/0/00/00/00/01/00/00/00/00/0", "Filter 0/00/00/00/01/00/00/00/00/0"},
        {6, "6/1/0, 0, 0/255, 255, 255/0, 0, 0/255, 255, 255/0/1/0/0/0",
         "Threshold 0, 0, 0 255, 255, 255 HistEqualize 0, 0, 0 255, 255, 255"},
        {7, "7/1/0/0/150/150/255, 255, 255/0/1", "Bumpmap 0 0 150 150 0 255, 255, 255"},
        {8, "8/1/clRed/clBlue/256", "Gradientmap clRed clBlue 256"},
        {9, "9/1/0/1", "Morph 1 0"},
        {10, "10/1/0/0/1/clWhite/3/0/0", "Rotate 0"},
        {11, "11/1/0/0/0/0/0/0", "GrayScaleBalance 0 0 0 0 0 0"},
        {12, "12/1/181/50/102/0", "Colorization 181 50 102 0"},
        {13, "13/1/10/4/0", "Sharpen 10 4"},
        {14, "14/1/100/100/1/18/1", "Resize - 100%"},
        {15, "15/1/3/3/3/clBlack", "Add Soft Shadow 3 3"},
        {16, "16/1/1/20/25/5/0.35/80", "Auto-Enhancement"},
        {17, "17/1/0/0/0/0/clWhite", "Crop 0,0,0,0"},
        {18, "18/1/0/", "Color curve adjustment"},
        {19, "19/1/0/128/255/0/255/0", "AdjustLevels, In 0 128 255, Out 0 255, Channel 0"},
        {20, "20/1/3/3", "Smoothing 3"},
        {21, "21/1/0/0/0/0, 0, 200/20", "Replace Color 0 0 0 0, 0, 200 20"},
        {22, "22/1/-1/0/0/0/clBlack", "Effect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        TIEImageEffect e;
    e.Operation = TPreviewEffect(c.op);
        EXPECT_EQ(e.AsString(), c.text);
        EXPECT_EQ(e.Description(), c.description);
    }
    // An operation past the last one still writes its number and flag, but Description throws.
    TIEImageEffect unknown;
    unknown.Operation = TPreviewEffect(23);
    EXPECT_EQ(unknown.AsString(), "23/1");
    try {
        unknown.Description();
        FAIL() << "no exception";
    } catch (const EIEException& ex) {
        EXPECT_STREQ(ex.what(), "Unexpected Error (#11025)");
    }
}

// Resize percentages and sizes round half to even: 50.5 gives 50, 51.5 gives 52, 640.5 gives 640
// and 479.5 gives 480. Equal width and height give a single percentage even when the aspect ratio
// is not kept.
TEST(EffectText, DescriptionVariants) {
    struct Case {
        std::function<void(TIEImageEffect&)> setup;
        const char* description;
    };
    const Case cases[] = {
        {[](TIEImageEffect& e) { e.Operation = peCrop; e.Crop_Left = 10; e.Crop_Top = 20; e.Crop_Right = 30; e.Crop_Bottom = 40; },
         "Crop 10,20,30,40"},
        {[](TIEImageEffect& e) { e.Operation = peRotate; e.Rotate_Angle = 90; e.Flip_Horz = true; },
         "Rotate 90 Flip Horizontal"},
        {[](TIEImageEffect& e) { e.Operation = peRotate; e.Rotate_Angle = -1.5; e.Flip_Horz = true; e.Flip_Vert = true; },
         "Rotate -1.5 Flip Horizontal Flip Vertical"},
        {[](TIEImageEffect& e) { e.Operation = peAutoEnhance; e.AutoEnhance_Method = 4; }, "Auto-Enhance - White Balance"},
        {[](TIEImageEffect& e) { e.Operation = peAutoEnhance; e.AutoEnhance_Method = 2; }, "Auto-Enhance - Stretch Colors"},
        {[](TIEImageEffect& e) { e.Operation = peAutoEnhance; e.AutoEnhance_Method = 3; }, "Auto-Enhance - Enhance Contrast"},
        {[](TIEImageEffect& e) { e.Operation = peAutoEnhance; e.AutoEnhance_Method = 0; }, "Auto-Enhancement"},
        {[](TIEImageEffect& e) { e.Operation = peAutoEnhance; e.AutoEnhance_Method = 9; }, "Auto-Enhance"},
        {[](TIEImageEffect& e) { e.Operation = peResize; e.Resize_MaintainAR = false; e.Resize_Width = 50.5; e.Resize_Height = 20; },
         "Resize - 50% / 20%"},
        {[](TIEImageEffect& e) { e.Operation = peResize; e.Resize_MaintainAR = false; e.Resize_Width = 51.5; e.Resize_Height = 51.5; },
         "Resize - 52%"},
        {[](TIEImageEffect& e) { e.Operation = peResize; e.Resize_ByPercent = false; e.Resize_Width = 640.5; e.Resize_Height = 479.5; },
         "Resize - 640x480"},
        {[](TIEImageEffect& e) { e.Operation = peSharpen; e.Sharpen_AutoSharp = true; }, "Auto Sharpen"},
        {[](TIEImageEffect& e) { e.Operation = peSoftShadow; e.Shadow_Position = iespInner; }, "Add Inner Shadow 3 3"},
        {[](TIEImageEffect& e) { e.Operation = peEqualize; e.Equalization_AutoEqualize = true; },
         "Threshold 0, 0, 0 255, 255, 255 HistEqualize 0, 0, 0 255, 255, 255 (Equalize)"},
    };
    // Auto-enhance method 0 and an unknown method such as 9 give different generic names.
    for (const auto& c : cases) {
        TIEImageEffect e;
        c.setup(e);
        EXPECT_EQ(e.Description(), c.description);
    }
}

TEST(EffectText, DescriptionNamesComeFromTheMessageTable) {
    // Description looks up the message table on each call, so an override shows at once and
    // ResetIEMessages brings the built-in name back.
    SetIEMessage("All", "Alle");
    TIEImageEffect e;
    e.Operation = TPreviewEffect(peAll);
    EXPECT_EQ(e.Description(), "Alle");
    ResetIEMessages();
    EXPECT_EQ(e.Description(), "All");
}

TEST(EffectText, ReadingATextFormChangesOnlyItsGroup) {
    TIEImageEffect e;
    e.Crop_Left = 7;
    e.HSL_H_ = 30;
    // SetAsString sets the operation, the flag and that operation's group only; fields of other
    // groups, here crop and HSL, keep their values.
    e.SetAsString("19/0/10/128/240/0/255/0");
    EXPECT_EQ(e.Operation, peLevels);
    EXPECT_FALSE(e.Enabled);
    EXPECT_EQ(e.Levels_Shadow_, 10);
    EXPECT_EQ(e.Levels_Highlight, 240);
    EXPECT_EQ(e.Crop_Left, 7);
    EXPECT_EQ(e.HSL_H_, 30);
}

TEST(EffectText, ReadingRules) {
    struct Case {
        const char* text;
        const char* prop;
        const char* expected;
    };
    // Operations and numbers accept a leading $ for hex, so $13 is operation 19. Colour parts are
    // separated by commas: an unreadable part reads as 0, 300 keeps its low byte 44, and a missing
    // part reads as 0.
    const Case cases[] = {
        // missing parts read as empty and take the property defaults
        {"19/1", "LEVELS_MIDTONE", "128"},
        {"19", "ENABLED", "1"},
        {"", "OPERATION", "1"},
        {"12/1", "HSL_HCOL", "0"},
        // the crop text has five parameters, the reader takes six
        {"17/1/1/2/3/4/clRed", "CROP_LOCKASPECTRATIO", "0"},
        {"17/1/1/2/3/4/clRed/1.5", "CROP_LOCKASPECTRATIO", "1.5"},
        // parts are not trimmed
        {"19/1/ 5", "LEVELS_SHADOW", "5"},
        {"19/1/5 ", "LEVELS_SHADOW", "0"},
        // the operation keeps only its low byte
        {"300/1", "OPERATION", "44"},
        {"$13/1/7", "LEVELS_SHADOW", "7"},
        // the operation part is a plain number: control characters are not dropped from it
        {"19\x01/1", "OPERATION", "1"},
        {"19/\x01" "0", "ENABLED", "0"},
        // a user filter text has no reader
        {"5/0/9/19/1", "USERFILTER_VALUES00", "0"},
        {"18/1/2/0,0,255,255", "COLORCURVE_POINTS", "0,0,255,255"},
        {"18/1/2/0,0,255,255", "COLORCURVE_CHANNEL", "2"},
        {"6/1/1,2,3/x, 4, 300", "EQUALIZATION_THRESHOLDUP", "0, 4, 44"},
        {"6/1/1,2", "EQUALIZATION_THRESHOLDDOWN", "1, 2, 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TIEImageEffect e;
        e.SetAsString(c.text);
        // GetProperty returns the field as text, so every case compares strings.
        EXPECT_EQ(e.GetProperty(c.prop), c.expected);
    }
}

TEST(EffectText, ABadColourStopsReadingAtThatField) {
    TIEImageEffect e;
    // Reading stops at the bad colour and throws: the operation and the four edges before it are
    // already set, while the background keeps white and the lock keeps -1.
    EXPECT_THROW(e.SetAsString("17/1/5/6/7/8/notacolour/2"), EConvertError);
    EXPECT_EQ(e.Operation, peCrop);
    EXPECT_EQ(e.Crop_Bottom, 8);
    EXPECT_EQ(e.Crop_BackgroundColor, 0xFFFFFF);
    EXPECT_EQ(e.Crop_LockAspectRatio, -1.0);
}

TEST(EffectText, PropertyNamesAndValues) {
    TIEImageEffect e;
    // Property names ignore case and an ipp_ prefix. A value that is not a number gives the
    // default, 128, and a hex value keeps only its low byte, so 0x1FF gives 0xFF.
    e.SetProperty("ipp_levels_midtone", "90");
    EXPECT_EQ(e.Levels_MidTone, 90);
    e.SetProperty("LEVELS_\x01MIDTONE", "1\t00");  // control characters are removed from both
    EXPECT_EQ(e.Levels_MidTone, 100);
    e.SetProperty("LEVELS_MIDTONE", "abc");
    EXPECT_EQ(e.Levels_MidTone, 128);
    e.SetProperty("LEVELS_MIDTONE", "$1FF");
    EXPECT_EQ(e.Levels_MidTone, 0xFF);

    // Only 0, f and false in any case read as false; any other text, the empty one included, reads
    // as true.
    for (const char* word : {"0", "FALSE", "f", "False"}) {
        e.Enabled = true;
        e.SetProperty("ENABLED", word);
        EXPECT_FALSE(e.Enabled) << word;
    }
    for (const char* word : {"yes", "", "2"}) {
        e.Enabled = false;
        e.SetProperty("Enabled", word);
        EXPECT_TRUE(e.Enabled) << word;
    }

    // The background colour is shown by colour name, the bump map colour as three components.
    EXPECT_EQ(TIEImageEffect().GetProperty("ROTATE_BACKGROUNDCOLOR"), "clWhite");
    EXPECT_EQ(TIEImageEffect().GetProperty("BUMPMAP_COL"), "255, 255, 255");
    e.SetProperty("SHADOW_COLOR", "clskyblue");
    EXPECT_EQ(e.Shadow_Color, 0xF0CAA6);
    // Hex colours come back as $ and eight digits, and -1 shows as all ones; an unknown colour
    // word throws EConvertError.
    e.SetProperty("SHADOW_COLOR", "$00102030");
    EXPECT_EQ(e.GetProperty("SHADOW_COLOR"), "$00102030");
    e.SetProperty("SHADOW_COLOR", "-1");
    EXPECT_EQ(e.GetProperty("SHADOW_COLOR"), "$FFFFFFFF");
    EXPECT_THROW(e.SetProperty("SHADOW_COLOR", "sky"), EConvertError);

    // The two digits after USERFILTER_VALUES are row and column, each below 3. A third index, a
    // single digit, FFT_LEFT, an unknown name or an empty one throws in both directions, while
    // MatchesProperty returns false.
    e.SetProperty("USERFILTER_VALUES12", "-3");
    EXPECT_EQ(e.UserFilter_Values.Values[1][2], -3);
    e.SetProperty("userfilter_divisor", "4");
    EXPECT_EQ(e.UserFilter_Values.Divisor, 4);
    for (const char* bad : {"USERFILTER_VALUES13", "USERFILTER_VALUES3", "USERFILTER_VALUES1", "FFT_LEFT", "NOPE", ""}) {
        EXPECT_THROW(e.GetProperty(bad), EIEException) << bad;
        EXPECT_THROW(e.SetProperty(bad, "1"), EIEException) << bad;
        EXPECT_FALSE(e.MatchesProperty(bad, "1")) << bad;
    }
    // SMOOTH_RADIUS and EQUALIZATION_EQUALIZEBUTTON name Smooth_Strength and
    // Equalization_AutoEqualize; the unreadable x gives 3.
    e.SetProperty("SMOOTH_RADIUS", "x");
    EXPECT_EQ(e.Smooth_Strength, 3);
    e.SetProperty("EQUALIZATION_EQUALIZEBUTTON", "t");
    EXPECT_TRUE(e.Equalization_AutoEqualize);
}

TEST(EffectText, FloatsAcceptBothSeparatorsInAnyLocale) {
    // Comma and dot both parse whatever the separator, and a leading space is accepted.
    for (char sep : {'.', ','}) {
        SeparatorGuard guard(sep);
        TIEImageEffect e;
        for (const char* text : {"12,5", "12.5", " 12.5"}) {
            e.Resize_Width = 0;
            e.SetProperty("RESIZE_WIDTH", text);
            EXPECT_EQ(e.Resize_Width, 12.5) << sep << " " << text;
        }
        // An unreadable float gives the property's own fallback, which need not be the field
        // default: 50 for the resize width and 0 for gamma, while a new effect holds 100 and 1.
        e.SetProperty("RESIZE_WIDTH", "1.2.3");
        EXPECT_EQ(e.Resize_Width, 50);
        e.SetProperty("BRIGHTNESSCONTRASTEXPOSURE_GAMMA", "x");
        EXPECT_EQ(e.BrightnessContrastExposure_Gamma, 0);
        e.Resize_Width = 2.25;
        e.BrightnessContrastExposure_Gamma = 2.25;
        // locale form for the resize size, dot form for gamma
        EXPECT_EQ(e.GetProperty("RESIZE_WIDTH"), sep == ',' ? "2,25" : "2.25");
        EXPECT_EQ(e.GetProperty("BRIGHTNESSCONTRASTEXPOSURE_GAMMA"), "2.25");
    }
}

// Numbers keep 15 significant digits, drop trailing zeros and a negative zero, and switch to E
// notation from 1e15 upward and for very small values such as 1.5E-10.
TEST(EffectText, GeneralFloatForm) {
    struct Case {
        double v;
        const char* text;
    };
    const Case cases[] = {
        {1, "1"},
        {0.35, "0.35"},
        {-12.5, "-12.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.5e-10, "1.5E-10"},
        {0.0001, "0.0001"},
        {-0.0, "0"},
        {1e9, "1000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToTextDot(c.v), c.text) << c.v;
    // Equal values always give equal texts, and the texts read back as the 15-digit value.
    for (const auto& c : cases) EXPECT_EQ(FloatToTextDot(*ParseFloat(FloatToTextDot(c.v), '.')), c.text);
}

// AsHash is the ELF hash of AsString, so equal text forms always hash equal.
TEST(EffectText, HashIsTheElfHashOfTheTextForm) {
    // Values from an independent implementation of the hash over UTF-16 units.
    struct Case {
        const char* text;
        int32_t hash;
    };
    const Case cases[] = {
        {"19/0/10/128/240/0/255/0", 209130336},
        {"18/1/0/", 78791199},
        {"1/1/0/0/0/0/0/1", 117585441},
    };
    for (const auto& c : cases) {
        TIEImageEffect e;
        e.SetAsString(c.text);
        ASSERT_EQ(e.AsString(), c.text);
        EXPECT_EQ(e.AsHash(), c.hash) << c.text;
    }
    // Non-ASCII text is hashed as its UTF-16 units, not byte by byte.
    EXPECT_EQ(IEHashText("18/1/0/0,0,255,255|\xC3\xA9"), 237198409);
}

TEST(EffectText, HashCoversOnlyTheOwnGroupAndTheFlag) {
    TIEImageEffect a, b;
    a.Operation = b.Operation = peLevels;
    a.Levels_Highlight = b.Levels_Highlight = 200;
    // The crop edges, the HSL values and the crop lock lie outside the levels group or outside the
    // text, so the hash stays the same; only the enabled flag changes it.
    b.Crop_Left = 100;
    b.HSL_H_ = 9;
    b.Crop_LockAspectRatio = 3;
    EXPECT_EQ(a.AsHash(), b.AsHash());
    b.Enabled = false;
    EXPECT_NE(a.AsHash(), b.AsHash());
    TIEImageEffect c;
    c.Operation = peCrop;
    const int32_t before = c.AsHash();
    // The crop lock is read from text but never written, so even for a crop effect it does not
    // enter the hash.
    c.Crop_LockAspectRatio = 2;
    EXPECT_EQ(c.AsHash(), before);
}

TEST(EffectText, MatchesProperty) {
    TIEImageEffect e;
    e.Operation = TPreviewEffect(peLevels);
    // The value is compared with the property's text, here 19 for the levels operation; colour
    // names match in any case, and an unknown property gives false instead of throwing.
    EXPECT_TRUE(e.MatchesProperty("OPERATION", "19"));
    EXPECT_FALSE(e.MatchesProperty("OPERATION", "18"));
    EXPECT_TRUE(e.MatchesProperty("rotate_backgroundcolor", "CLWHITE"));
    EXPECT_FALSE(e.MatchesProperty("NO_SUCH_PROPERTY", "19"));
}

// Each text has values that are not defaults in every position of its group, so a field that is
// not written or not read breaks the equality. The user filter is left out because its text has no
// reader.
TEST(EffectText, TextFormRoundTripsEveryGroup) {
    // Non-default values in every group survive text -> effect -> text.
    const char* texts[] = {
        "1/0/-5/6/7/-80/25/1.25",
        "2/1/-40/12/30",
        "3/1/10/-20/30/2/40/90",
        "4/0/5/-5/10/3",
        "6/1/1, 2, 3/250, 251, 252/4, 5, 6/200, 201, 202/1/0/1/1/0",
        "7/1/1/2/3/4/10, 20, 30/2/0",
        "8/1/clNavy/$00102030/16",
        "9/1/2/5",
        "10/0/-1.5/1/0/clBlack/2/1/1",
        "11/1/10/-20/30/-40/50/-60",
        "12/1/30/40/110/1",
        "13/1/50/2/1",
        "14/1/640.5/480/0/7/0",
        "15/1/5/4/5/clGray",
        "16/1/4/21/26/6/0.5/90",
        "18/1/3/0,0,128,140,255,255||0,10,255,255|",
        "19/1/10/100/240/5/250/2",
        "20/1/1/5",
        "21/1/10/20/-30/255, 0, 128/40",
        "22/1/3/1/2/3/clLime",
    };
    for (const char* text : texts) {
        TIEImageEffect e;
        e.SetAsString(text);
        EXPECT_EQ(e.AsString(), text);
    }
}
