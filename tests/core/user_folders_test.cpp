/*
 * Tests how the per-user folders are built from the platform's home, application data and
 * documents answers, falling back to paths under home when an answer is empty. It also tests how
 * the documents folder is read from XDG user-dirs text.
 */
#include <gtest/gtest.h>

#include "core/base/UserFolders.h"

using namespace tavelo;

TEST(UserFolders, FromPlatformAnswersOrHomeDefaults) {
    TUserFolders f = UserFolders({"/home/ann", "", ""});
    EXPECT_EQ(f.appData, "/home/ann/.local/share/Tavelo");
    EXPECT_EQ(f.work, "/home/ann/Documents/Tavelo");
    EXPECT_EQ(f.adjustment, "/home/ann/Documents/Tavelo/NDE");
    EXPECT_EQ(f.colors, "/home/ann/Documents/Tavelo/colors");
    // A trailing separator on an answer is not doubled, so /data/ gives /data/Tavelo.
    f = UserFolders({"/home/ann", "/data/", "/home/ann/Dokumente/"});
    EXPECT_EQ(f.appData, "/data/Tavelo");
    EXPECT_EQ(f.adjustment, "/home/ann/Dokumente/Tavelo/NDE");
    f = UserFolders({"C:/Users/ann", "C:/Users/ann/AppData/Roaming", "C:/Users/ann/Documents"});
    EXPECT_EQ(f.appData, "C:/Users/ann/AppData/Roaming/Tavelo");
    EXPECT_EQ(f.work, "C:/Users/ann/Documents/Tavelo");
    EXPECT_EQ(JoinPath("/", "x"), "/x");
    // Backslashes become slashes, and no separator is doubled at the join.
    EXPECT_EQ(JoinPath("a\\", "\\b"), "a/b");
}

TEST(UserFolders, DocumentsFromUserDirs) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/h/Dokumente"},
        {"XDG_DOCUMENTS_DIR=\"/srv/docs\"", "/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "/h/b"},  // the last one counts
        {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", ""},                          // not absolute: ignored
        {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", ""},
        {"  XDG_DOCUMENTS_DIR=\"/indented\"\n", ""},
        {"", ""},
    };
    // $HOME expands to the given home, which is /h here.
    for (const auto& c : cases) EXPECT_EQ(XdgDocumentsDir(c.text, "/h"), c.want) << c.text;
}
