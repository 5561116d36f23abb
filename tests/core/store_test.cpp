#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "TestUtil.h"
#include "core/base/AtomicFile.h"
#include "core/base/EIEException.h"
#include "core/base/Stream.h"
#include "core/effects/EffectsList.h"
#include "core/io/FileMD5.h"
#include "core/io/IOParams.h"
#include "core/store/AdjustmentStore.h"

using namespace tavelo;
using tavelo::test::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kKey = "0123456789ABCDEF0123456789ABCDEF";

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> s;
    for (auto& e : fs::directory_iterator(folder)) s.insert(e.path().filename().string());
    return s;
}

// A chain of two effects, the second enabled as asked.
void MakeChain(TIEImageEffectsList& chain, bool chainEnabled, bool effectEnabled) {
    chain.Clear();
    chain.Add(peBrightnessContrastExposure);
    chain.Items(0).Enabled = false;
    chain.Add(peLevels);
    chain.Items(1).Enabled = effectEnabled;
    chain.Items(1).BrightnessContrastExposure_Contrast = 17;
    chain.SetEnabled(chainEnabled);
}

std::string ChainBytes(const TIEImageEffectsList& chain) {
    TMemoryStream m;
    chain.SaveToStream(m);
    return m.Data();
}

}  // namespace

TEST(AdjustmentStore, PathsAndKeys) {
    TempDir dir;
    TAdjustmentStore store(dir.file("NDE"));
    EXPECT_EQ(store.ChainPath(kKey), (dir.path() / "NDE" / (kKey + ".ndeg")).string());
    EXPECT_EQ(store.RawParamsPath(kKey), (dir.path() / "NDE" / (kKey + ".nder")).string());
    EXPECT_EQ(store.ChainPath(""), "");
    EXPECT_EQ(store.RawParamsPath(""), "");

    // The key follows the content, not the name: a renamed copy keeps it, one changed byte loses it.
    WriteText(dir.file("a.jpg"), "photo bytes");
    WriteText(dir.file("b.jpg"), "photo bytes");
    WriteText(dir.file("c.jpg"), "photo bytez");
    const std::string key = TAdjustmentStore::KeyOf(dir.file("a.jpg"));
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key, TAdjustmentStore::KeyOf(dir.file("b.jpg")));
    EXPECT_NE(key, TAdjustmentStore::KeyOf(dir.file("c.jpg")));
    EXPECT_EQ(TAdjustmentStore::KeyOf(dir.file("missing.jpg")), "");
}

TEST(AdjustmentStore, SaveWritesOrDeletes) {
    struct Case {
        bool chainEnabled, effectEnabled, isRAW, rawChanged;
        bool expectChain, expectRaw;
    } cases[] = {
        {true, true, false, false, true, false},    // an enabled effect: chain written
        {true, false, false, false, false, false},  // every slot neutral: chain deleted
        {false, true, false, false, false, false},  // disabled chain counts as none
        {true, true, true, false, true, false},     // RAW, settings untouched: no ".nder"
        {true, false, true, true, false, true},     // only a RAW setting changed
        {true, true, true, true, true, true},
        {true, true, false, true, true, false},     // a JPEG never gets a ".nder"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chainEnabled << c.effectEnabled << c.isRAW << c.rawChanged);
        TempDir dir;
        TAdjustmentStore store(dir.file("NDE"));
        // Stale files from an earlier save.
        WriteText(store.ChainPath(kKey), "old chain");
        TIEImageEffectsList chain;
        MakeChain(chain, c.chainEnabled, c.effectEnabled);
        bool changed = c.rawChanged;
        int writerCalls = 0;
        auto r = store.Save(kKey, &chain, c.isRAW, changed, [&](TStream& s) {
            ++writerCalls;
            s.WriteShortString("params");
        });
        EXPECT_EQ(r.chainWritten, c.expectChain);
        EXPECT_EQ(r.chainDeleted, !c.expectChain);
        EXPECT_EQ(fs::exists(store.ChainPath(kKey)), c.expectChain);
        EXPECT_EQ(fs::exists(store.RawParamsPath(kKey)), c.expectRaw);
        EXPECT_EQ(writerCalls, c.expectRaw ? 1 : 0);
        EXPECT_EQ(changed, c.rawChanged && !c.expectRaw);
        if (c.expectChain) {
            EXPECT_EQ(ReadWholeFile(store.ChainPath(kKey)), ChainBytes(chain));
        }
        if (c.expectRaw) {
            EXPECT_EQ(ReadWholeFile(store.RawParamsPath(kKey)), std::string("\x06\0\0\0params", 10));
        }
        // No temporary file is left beside the adjustment files.
        for (const auto& name : Names(dir.path() / "NDE")) EXPECT_EQ(name.rfind(kKey, 0), 0u) << name;
    }
}

TEST(AdjustmentStore, SaveKeepsEarlierRawParamsAndSurvivesFailures) {
    TempDir dir;
    TAdjustmentStore store(dir.file("NDE"));
    TIEImageEffectsList chain;
    MakeChain(chain, true, false);
    WriteText(store.RawParamsPath(kKey), "earlier");
    bool changed = false;
    store.Save(kKey, &chain, true, changed, nullptr);
    EXPECT_EQ(ReadWholeFile(store.RawParamsPath(kKey)), "earlier");

    // A writer that fails leaves the earlier file whole and the flag set.
    changed = true;
    EXPECT_THROW(store.Save(kKey, &chain, true, changed, [](TStream& s) {
        s.WriteShortString("half");
        throw std::runtime_error("disk full");
    }), std::runtime_error);
    EXPECT_TRUE(changed);
    EXPECT_EQ(ReadWholeFile(store.RawParamsPath(kKey)), "earlier");

    // Nothing is saved without a key.
    changed = true;
    MakeChain(chain, true, true);
    auto r = store.Save("", &chain, true, changed, [](TStream&) { FAIL(); });
    EXPECT_FALSE(r.chainWritten || r.chainDeleted || r.rawParamsWritten);
    EXPECT_TRUE(changed);
    // Nor without a layer: the stored chain stays.
    WriteText(store.ChainPath(kKey), "stored");
    r = store.Save(kKey, nullptr, true, changed, [](TStream&) { FAIL(); });
    EXPECT_FALSE(r.chainWritten || r.chainDeleted || r.rawParamsWritten);
    EXPECT_EQ(ReadWholeFile(store.ChainPath(kKey)), "stored");
}

TEST(AdjustmentStore, RestoreChainAndRawParams) {
    TempDir dir;
    TAdjustmentStore store(dir.file("NDE"));
    TIEImageEffectsList saved;
    MakeChain(saved, true, true);
    bool changed = false;
    store.Save(kKey, &saved, false, changed, nullptr);

    TIEImageEffectsList chain;
    chain.SetEnabled(false);
    ASSERT_TRUE(store.RestoreChain(kKey, chain));
    EXPECT_TRUE(chain.Enabled());
    EXPECT_EQ(ChainBytes(chain), ChainBytes(saved));

    // No stored chain: the list is disabled and emptied.
    EXPECT_FALSE(store.RestoreChain("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", chain));
    EXPECT_FALSE(chain.Enabled());
    EXPECT_EQ(chain.Count(), 0);

    // A damaged chain file is the reader's error.
    WriteText(store.ChainPath(kKey), std::string("\x07\0\0\0IECHAIN\x01", 12));
    EXPECT_THROW(store.RestoreChain(kKey, chain), EIEException);

    // RAW parameters are read for a RAW photo only, and only when stored.
    std::vector<std::string> read;
    auto reader = [&](const std::string& p) { read.push_back(p); };
    EXPECT_FALSE(store.RestoreRawParams(kKey, true, reader));
    WriteText(store.RawParamsPath(kKey), "p");
    EXPECT_FALSE(store.RestoreRawParams(kKey, false, reader));
    EXPECT_TRUE(store.RestoreRawParams(kKey, true, reader));
    EXPECT_EQ(read, std::vector<std::string>{store.RawParamsPath(kKey)});
}

TEST(AdjustmentStore, ResetDeletesBoth) {
    TempDir dir;
    TAdjustmentStore store(dir.file("NDE"));
    WriteText(store.ChainPath(kKey), "g");
    WriteText(store.RawParamsPath(kKey), "r");
    WriteText(store.ChainPath("11111111111111111111111111111111"), "other");
    store.DeleteAll(kKey);
    EXPECT_EQ(Names(dir.path() / "NDE"), std::set<std::string>{"11111111111111111111111111111111.ndeg"});
    EXPECT_NO_THROW(store.DeleteAll(kKey));  // nothing left to delete
}

TEST(AdjustmentBackup, RefusesTargetsThatTouchTheFolder) {
    TempDir dir;
    const std::string nde = dir.file("Documents/Tavelo/NDE");
    WriteText(nde + "/A.ndeg", "a");
    TAdjustmentBackupCallbacks cb;
    cb.confirmReplace = [](const std::string&) { return true; };
    for (const std::string& chosen : std::vector<std::string>{nde,                               // inside
                                     nde + "/sub",                      // deeper inside
                                     dir.file("Documents/Tavelo"),      // the folder's parent: same folder
                                     dir.file("Documents/tavelo/../Tavelo/"),
                                     dir.file("Documents/TAVELO")}) {   // letter case is ignored
        SCOPED_TRACE(chosen);
        auto r = BackupAdjustments(nde, chosen, cb);
        EXPECT_EQ(r.kind, TAdjustmentBackupResult::brRefusedInside);
        EXPECT_EQ(BackupMessage(r, nde), "Please select a folder outside the current NDE folder.");
    }
    // A target that holds the adjustment folder would be deleted with it.
    const std::string nested = dir.file("X/NDE/deep/NDE");
    WriteText(nested + "/B.ndeg", "b");
    auto r = BackupAdjustments(nested, dir.file("X"), cb);
    EXPECT_EQ(r.kind, TAdjustmentBackupResult::brRefusedInside);
    EXPECT_TRUE(fs::exists(nested + "/B.ndeg"));
    EXPECT_TRUE(fs::exists(nde + "/A.ndeg"));
}

TEST(AdjustmentBackup, CopiesAndReplaces) {
    TempDir dir;
    const std::string nde = dir.file("Documents/Tavelo/NDE");
    WriteText(nde + "/A.ndeg", "a");
    WriteText(nde + "/sub/C.nder", "c");
    const std::string chosen = dir.file("backup");
    const std::string target = chosen + "/NDE";

    int saves = 0, asked = 0;
    TAdjustmentBackupCallbacks cb;
    cb.saveCurrent = [&] { ++saves; WriteText(nde + "/CURRENT.ndeg", "current"); };
    cb.confirmReplace = [&](const std::string& t) { ++asked; EXPECT_EQ(t, target); return false; };

    auto r = BackupAdjustments(nde, chosen, cb);
    ASSERT_EQ(r.kind, TAdjustmentBackupResult::brDone) << r.error;
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(ReadWholeFile(target + "/A.ndeg"), "a");
    EXPECT_EQ(ReadWholeFile(target + "/sub/C.nder"), "c");
    EXPECT_EQ(ReadWholeFile(target + "/CURRENT.ndeg"), "current");
    EXPECT_EQ(BackupMessage(r, nde, [](const std::string& s) { return "[" + s + "]"; }),
              "[The adjustments backup was created successfully in: " + target +
                  "]\n\n[To restore these adjustments later, copy all files from that folder to: " + nde + "]");

    // An existing backup with a stale, read-only file: declining keeps it, Yes replaces it completely.
    WriteText(target + "/STALE.ndeg", "stale");
    fs::permissions(target + "/STALE.ndeg", fs::perms::owner_read);
    fs::permissions(target + "/sub", fs::perms::owner_read | fs::perms::owner_exec);
    r = BackupAdjustments(nde, chosen, cb);
    EXPECT_EQ(r.kind, TAdjustmentBackupResult::brDeclined);
    EXPECT_EQ(BackupMessage(r, nde), "");
    EXPECT_TRUE(fs::exists(target + "/STALE.ndeg"));
    cb.confirmReplace = [&](const std::string&) { ++asked; return true; };
    r = BackupAdjustments(nde, chosen, cb);
    ASSERT_EQ(r.kind, TAdjustmentBackupResult::brDone) << r.error;
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(fs::exists(target + "/STALE.ndeg"));
    EXPECT_EQ(Names(target), (std::set<std::string>{"A.ndeg", "CURRENT.ndeg", "sub"}));

    // A missing adjustment folder is created (and backed up empty but for the current photo).
    const std::string fresh = dir.file("other/NDE");
    cb.saveCurrent = nullptr;
    r = BackupAdjustments(fresh, dir.file("backup2"), cb);
    ASSERT_EQ(r.kind, TAdjustmentBackupResult::brDone) << r.error;
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_TRUE(fs::is_directory(dir.file("backup2/NDE")));

    // A failure is reported with its text.
    WriteText(dir.file("blocked"), "a file where a folder should be");
    r = BackupAdjustments(nde, dir.file("blocked"), cb);
    EXPECT_EQ(r.kind, TAdjustmentBackupResult::brFailed);
    EXPECT_EQ(BackupMessage(r, nde).rfind("Unable to back up adjustments: ", 0), 0u);
    EXPECT_FALSE(r.error.empty());
}

TEST(AdjustmentStore, RawParamsRoundTripThroughTheParameterSet) {
    TempDir dir;
    TAdjustmentStore store(dir.file("NDE"));
    TIEImageEffectsList chain;
    MakeChain(chain, true, false);
    TIOParams params;
    params.RAW_Bright = 1.75;
    params.RAW_HalfSize = true;
    bool changed = true;
    store.Save(kKey, &chain, true, changed, params);
    EXPECT_FALSE(changed);
    TMemoryStream expected;
    params.SaveToStream(expected);
    EXPECT_EQ(ReadWholeFile(store.RawParamsPath(kKey)), expected.Data());

    TIOParams loaded;
    ASSERT_TRUE(store.RestoreRawParams(kKey, true, loaded));
    EXPECT_EQ(loaded.RAW_Bright, 1.75);
    EXPECT_TRUE(loaded.RAW_HalfSize);

    // A file that is not a parameter stream is refused and changes nothing.
    WriteText(store.RawParamsPath(kKey), std::string("\x0f\0\0\0NOTAPARAMSMAGIC", 19));
    TIOParams untouched;
    EXPECT_THROW(store.RestoreRawParams(kKey, true, untouched), EIEException);
    EXPECT_EQ(untouched.RAW_Bright, TIOParams().RAW_Bright);
}

// Two editors of one photo: a save compares the stored files with the
// versions its editor started from and never replaces another's edits unasked.
TEST(AdjustmentStore, WriteRefusesFilesChangedSinceTheyWereRead) {
    TempDir dir;
    TAdjustmentStore store(dir.file("NDE"));
    TIEImageEffectsList mine, theirs, read;
    MakeChain(mine, true, true);
    MakeChain(theirs, true, true);
    theirs.Items(1).BrightnessContrastExposure_Contrast = 40;

    // Started with nothing stored; another editor then stored its chain.
    TStoredVersions versions;
    EXPECT_FALSE(store.RestoreChain(kKey, read, &versions.chain));
    versions.known = true;
    bool changed = false;
    store.Save(kKey, &theirs, false, changed, nullptr);
    const TAdjustmentSnapshot snapshot = TAdjustmentStore::Snapshot(kKey, &mine, false, false, nullptr);
    EXPECT_THROW(store.Write(snapshot, &versions), TAdjustmentConflict);
    EXPECT_EQ(ReadWholeFile(store.ChainPath(kKey)), ChainBytes(theirs));
    // Deleting it (no enabled effect left here) is refused the same way.
    TIEImageEffectsList neutral;
    MakeChain(neutral, true, false);
    EXPECT_THROW(store.Write(TAdjustmentStore::Snapshot(kKey, &neutral, false, false, nullptr), &versions),
                 TAdjustmentConflict);
    EXPECT_TRUE(fs::exists(store.ChainPath(kKey)));

    // Overwriting is a choice; the versions then follow what was written,
    // and the next save of the same editor goes through.
    store.Write(snapshot, &versions, true);
    EXPECT_EQ(ReadWholeFile(store.ChainPath(kKey)), ChainBytes(mine));
    mine.Items(1).BrightnessContrastExposure_Contrast = 9;
    EXPECT_NO_THROW(store.Write(TAdjustmentStore::Snapshot(kKey, &mine, false, false, nullptr), &versions));
    EXPECT_EQ(ReadWholeFile(store.ChainPath(kKey)), ChainBytes(mine));

    // Started from a stored chain: the same bytes written again by someone
    // else lose nothing; other bytes of the same length are a change.
    TStoredVersions fromFile;
    ASSERT_TRUE(store.RestoreChain(kKey, read, &fromFile.chain));
    fromFile.known = true;
    EXPECT_EQ(fromFile.chain.digest, MD5Hex(ChainBytes(mine)));
    WriteFileAtomic(store.ChainPath(kKey), ChainBytes(mine));
    EXPECT_NO_THROW(store.Write(TAdjustmentStore::Snapshot(kKey, &mine, false, false, nullptr), &fromFile));
    std::string other = ChainBytes(mine);
    other.back() ^= 1;
    WriteFileAtomic(store.ChainPath(kKey), other);
    EXPECT_THROW(store.Write(TAdjustmentStore::Snapshot(kKey, &mine, false, false, nullptr), &fromFile),
                 TAdjustmentConflict);
    EXPECT_EQ(ReadWholeFile(store.ChainPath(kKey)), other);

    // The RAW parameters are compared when they are to be written.
    TStoredVersions raw = store.VersionsOf(kKey);
    WriteText(store.RawParamsPath(kKey), "other editor");
    auto writer = [](TStream& s) { s.WriteShortString("mine"); };
    EXPECT_THROW(store.Write(TAdjustmentStore::Snapshot(kKey, &mine, true, true, writer), &raw), TAdjustmentConflict);
    EXPECT_EQ(ReadWholeFile(store.RawParamsPath(kKey)), "other editor");
    // Without versions (nothing was read) a save writes as it always did.
    EXPECT_NO_THROW(store.Write(TAdjustmentStore::Snapshot(kKey, &mine, true, true, writer)));
}
