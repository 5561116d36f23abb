/*
 * Tests the translation table read from a text file. The file holds a language count, then that
 * many names, then that many codes, then groups of one text per language, with one text per line.
 * Loading picks the column whose code matches the requested one regardless of case, and lookups
 * are exact. An empty, unreadable or missing file leaves index 0, where texts come back unchanged.
 * The last two tests check how system language ids map to codes and how the library's own message
 * language is chosen.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TestUtil.h"
#include "core/i18n/LibraryMessages.h"
#include "core/i18n/Translation.h"

using namespace tavelo;

namespace {

// The three-language example: "Exit" has no French text.
const char kExample[] = "3\nEnglish\nDeutsch\nFrançais\nen\nde\nfr\nCancel\nAbbrechen\nAnnuler\nExit\nBeenden\n\n";

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// TearDown releases the loaded table so that no test sees one left over from another. Load
// rewrites the same file on each call, so a test can load several times.
struct TranslationFixture : ::testing::Test {
    test::TempDir dir;
    void TearDown() override { ReleaseTranslations(); }
    void Load(const std::string& bytes, const std::string& code) {
        WriteFile(dir.file("transl.dt"), bytes);
        LoadTranslationsFromFile(dir.file("transl.dt"), code);
    }
};

}  // namespace

TEST_F(TranslationFixture, ExampleTableLookups) {
    // The code is matched regardless of case, so DE selects column 1. The four rows counted later
    // are the names, the codes, Cancel and Exit.
    Load(kExample, "DE");
    EXPECT_EQ(CurrentLanguageIndex(), 1);
    EXPECT_EQ(TranslateText("Cancel"), "Abbrechen");
    EXPECT_EQ(TranslateText("cancel"), "cancel");
    EXPECT_EQ(TranslateText("Cancel:"), "Cancel:");
    // Rows 1 and 2 are searched like any other row.
    EXPECT_EQ(TranslateText("English"), "Deutsch");
    EXPECT_EQ(TranslationTable().LanguageName(2), "Français");

    Load(kExample, "fr");
    EXPECT_EQ(CurrentLanguageIndex(), 2);
    // The trailing empty line gives Exit an empty French text, and the source text is returned in
    // its place.
    EXPECT_EQ(TranslateText("Exit"), "Exit");
    EXPECT_EQ(TranslateText("Cancel"), "Annuler");

    Load(kExample, "it");
    EXPECT_EQ(CurrentLanguageIndex(), 0);
    EXPECT_EQ(TranslateText("Cancel"), "Cancel");
    EXPECT_EQ(TranslationTable().LanguageCount(), 3);
}

TEST_F(TranslationFixture, LineEndingsAndByteOrderMark) {
    const std::string lf = kExample;
    std::string crlf, cr;
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    for (const std::string& bytes : {lf, crlf, cr, "\xEF\xBB\xBF" + crlf}) {
        Load(bytes, "de");
        ASSERT_EQ(CurrentLanguageIndex(), 1) << bytes;
        EXPECT_EQ(TranslationTable().RowCount(), 4);
        EXPECT_EQ(TranslateText("Exit"), "Beenden");
    }
}

TEST_F(TranslationFixture, IncompleteLastGroupIsIgnored) {
    // The appended Open group has only two of the three texts, so it adds no row.
    Load(std::string(kExample) + "Open\nÖffnen\n", "de");
    EXPECT_EQ(TranslationTable().RowCount(), 4);
    EXPECT_EQ(TranslateText("Open"), "Open");
    // A last line without a line break still counts.
    Load(std::string(kExample) + "Open\nÖffnen\nOuvrir", "fr");
    EXPECT_EQ(TranslationTable().RowCount(), 5);
    EXPECT_EQ(TranslateText("Open"), "Ouvrir");
}

TEST_F(TranslationFixture, BrokenFilesFallBackToSource) {
    const std::string cases[] = {
        "",                                   // empty
        "x\nEnglish\nDeutsch\nen\nde\n",      // count not a number
        "2\nEnglish\nDeutsch\nen\n",          // fewer than two complete rows
        "0\nEnglish\n",                       // no languages
        "-3\nEnglish\nen\n",
        "2147483647\nEnglish\nen\nCancel\n",  // a count no file can satisfy
    };
    for (const auto& bytes : cases) {
        Load(bytes, "de");
        EXPECT_EQ(CurrentLanguageIndex(), 0) << bytes;
        EXPECT_EQ(TranslateText("Cancel"), "Cancel");
    }
    // A missing file also leaves index 0, but the requested code is still kept as the current one.
    LoadTranslationsFromFile(dir.file("missing.dt"), "de");
    EXPECT_EQ(CurrentLanguageIndex(), 0);
    EXPECT_EQ(CurrentLanguageCode(), "de");
}

TEST(SystemLanguage, PrimaryLanguageCodes) {
    const std::pair<int, const char*> cases[] = {
        {0x0416, "pt"},  // Portuguese (Brazil)
        {0x0809, "en"},  // English (United Kingdom)
        {0x0407, "de"}, {0x0804, "cn"}, {0x0411, "jp"}, {0x0412, "kr"}, {0x041F, "tr"},
        {0x041D, "sv"}, {0x0415, "pl"}, {0x0413, "nl"}, {0x0419, "ru"}, {0x0425, "en"},
    };
    for (auto [id, code] : cases) EXPECT_EQ(LanguageCodeOfPrimaryLanguage(id), code) << std::hex << id;
}

TEST(LibraryMessages, LanguageFollowsKnownCodesOnly) {
    TMsgLanguage l = msEnglish;
    ASSERT_TRUE(LibraryLanguageOfCode("sv", l));
    EXPECT_EQ(l, msSwedish);
    EXPECT_FALSE(LibraryLanguageOfCode("SV", l));  // exact comparison
    EXPECT_FALSE(LibraryLanguageOfCode("xx", l));
    // A code that is not known leaves l as it was.
    EXPECT_EQ(l, msSwedish);

    SetLibraryMessageLanguage(msGerman);
    EXPECT_EQ(LibraryText(241), "Auto-Verbesserung");
    SetLibraryMessageLanguage(msSwedish);  // no Swedish texts: English
    EXPECT_EQ(LibraryText(226), "All");
    EXPECT_EQ(LibraryText(9999), "");
    // Restores English, because this setting outlives the test.
    SetLibraryMessageLanguage(msEnglish);
}
