#include <gtest/gtest.h>

#include <string>

#include "core/base/Text.h"
#include "core/io/IOParams.h"

using namespace tavelo;

// Well-formed sequences decode; every malformed one falls back to its bytes one by one,
// so nothing is dropped and no overlong, surrogate or out-of-range code point gets through.
TEST(Text, Utf8DecodesOnlyWellFormedSequences) {
    struct Case {
        const char* name;
        std::string in;
        std::u32string want;
    } cases[] = {
        {"ascii", "Ab", U"Ab"},
        {"two bytes", "\xC3\xA9", U"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", U"\u20AC"},
        {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"highest", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"overlong slash", "\xC0\xAF", {0xC0, 0xAF}},
        {"overlong nul", "\xC1\x80", {0xC1, 0x80}},
        {"overlong three", "\xE0\x80\xAF", {0xE0, 0x80, 0xAF}},
        {"overlong four", "\xF0\x80\x80\xAF", {0xF0, 0x80, 0x80, 0xAF}},
        {"surrogate", "\xED\xA0\x80", {0xED, 0xA0, 0x80}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}},
        {"lead F5", "\xF5\x80\x80\x80", {0xF5, 0x80, 0x80, 0x80}},
        {"lone continuation", "a\x80z", {'a', 0x80, 'z'}},
        {"cut at end", "a\xE2\x82", {'a', 0xE2, 0x82}},
        {"cut by ascii", "\xC3x", {0xC3, 'x'}},
        {"valid after invalid", "\xFF\xC3\xA9", {0xFF, 0xE9}},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.want) << c.name;
    // The converters share the rule: a surrogate coded in UTF-8 never reaches UTF-16 as one.
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), (std::u16string{0xED, 0xA0, 0x80}));
    EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(Utf8ToAnsi("\xC0\xAF"), "\xC0\xAF");
}

TEST(Text, CaseFoldingIsAsciiOnly) {
    EXPECT_TRUE(EqualsNoCase("De-de", "dE-DE"));
    EXPECT_FALSE(EqualsNoCase("de", "de-"));
    EXPECT_FALSE(EqualsNoCase("\xC9", "\xE9"));  // 8-bit letters are not folded, whatever the locale
    EXPECT_TRUE(StartsWithNoCase("/Home/Photos/a", "/home/PHOTOS"));
    EXPECT_FALSE(StartsWithNoCase("/home", "/home/"));
    EXPECT_TRUE(EndsWithNoCase("IMG.JPG", ".jpg"));
    EXPECT_FALSE(EndsWithNoCase("jpg", ".jpg"));
    EXPECT_EQ(LowerAscii("A.TiF\xC9"), "a.tif\xC9");
    EXPECT_EQ(UpperAscii("clRed\xE9"), "CLRED\xE9");
}

TEST(Text, ReplaceAllDoesNotRescanWhatItInserted) {
    struct Case {
        const char *in, *from, *to, *out;
    } cases[] = {
        {"a.tmp failed: a.tmp", "a.tmp", "b.jpg", "b.jpg failed: b.jpg"},
        {"x.tmp", "x.tmp", "x.tmp.jpg", "x.tmp.jpg"},  // the name contains the temporary one
        {"aaa", "a", "aa", "aaaaaa"},
        {"keep", "", "z", "keep"},
        {"no match", "q", "z", "no match"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceAll(c.in, c.from, c.to), c.out) << c.in;
}
