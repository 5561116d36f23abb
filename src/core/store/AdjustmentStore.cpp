/*
 * Keeps each photo's adjustments as two files in one folder, named by the photo's key: the effect
 * chain and, for RAW photos, the input parameters. Saving is split into Snapshot, which copies the
 * bytes out of the live chain on its thread, and Write, which puts them on disk; Save runs the two
 * in sequence. TStoredVersion records the size, time and MD5 of a file when it is read or written.
 * Write compares those records with the disk to refuse overwriting edits made elsewhere. The
 * constructor shares a process-wide set so that stale temporaries in each folder are swept once.
 */
#include "core/store/AdjustmentStore.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <sys/stat.h>

#include "core/base/AtomicFile.h"
#include "core/base/Stream.h"
#include "core/effects/EffectsList.h"
#include "core/io/FileMD5.h"
#include "core/io/IOParams.h"

namespace tavelo {

namespace fs = std::filesystem;

namespace {

// Returns 0 when stat fails. On Windows only whole seconds are kept, so 2 s becomes 2000000000 ns;
// elsewhere, 2 s plus 500 ns gives 2000000500.
int64_t ModificationTimeNs(const std::string& path) {
#ifdef _WIN32
    struct _stat64 st;
    if (_stat64(path.c_str(), &st) != 0) return 0;
    return int64_t(st.st_mtime) * 1000000000;
#else
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return 0;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
}

// Size and digest come from the bytes in memory rather than from a fresh read, while the time
// comes from the file on disk.
TStoredVersion VersionOfBytes(const std::string& path, const std::string& bytes) {
    TStoredVersion v;
    v.exists = true;
    v.size = int64_t(bytes.size());
    v.mtimeNs = ModificationTimeNs(path);
    v.digest = MD5Hex(bytes);
    return v;
}

}  // namespace

TStoredVersion TStoredVersion::Of(const std::string& path) {
    std::error_code ec;
    // An empty path or a missing file gives the default version with exists false, so missing
    // compares equal to missing.
    if (path.empty() || !fs::exists(path, ec)) return {};
    try {
        return VersionOfBytes(path, ReadWholeFile(path));
    } catch (const std::exception&) {
        // There but unreadable: like no version that was ever read.
        TStoredVersion v;
        v.exists = true;
        // A size of -1 cannot equal the byte count of any version that was read, so a conflict
        // check against such a version fails.
        v.size = -1;
        return v;
    }
}

TAdjustmentStore::TAdjustmentStore(std::string folder) : fFolder(std::move(folder)) {
    // A save killed half-way leaves its temporary behind: the first store of
    // a folder in this process removes those whose writer is gone.
    static std::mutex lock;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> g(lock);
        // The set is shared by every store in the process, and the folder string is compared
        // exactly as given. Only the first store for a folder name sweeps it, and the sweep itself
        // runs outside the lock.
        if (fFolder.empty() || !swept.insert(fFolder).second) return;
    }
    RemoveStaleTemporaries(fFolder);
}

std::string TAdjustmentStore::KeyOf(const std::string& photoFile) { return FileMD5Hex(photoFile); }

std::string TAdjustmentStore::ChainPath(const std::string& key) const {
    if (key.empty()) return {};
    return (fs::path(fFolder) / (key + ".ndeg")).string();
}

std::string TAdjustmentStore::RawParamsPath(const std::string& key) const {
    if (key.empty()) return {};
    return (fs::path(fFolder) / (key + ".nder")).string();
}

bool TAdjustmentStore::HasEnabledEffect(const TIEImageEffectsList* chain) {
    if (!chain || !chain->Enabled()) return false;
    // Items() is not const, hence the cast; the loop stops at the first enabled item, and the
    // marker is restored only when it pointed at a valid item.
    auto& list = const_cast<TIEImageEffectsList&>(*chain);
    // Items() moves the current-item marker; put it back afterwards.
    const int32_t current = list.CurrentItemIndex();
    bool found = false;
    for (int32_t i = 0; i < list.Count() && !found; ++i) found = list.Items(i).Enabled;
    if (current >= 0 && current < list.Count()) list.Items(current);
    return found;
}

static void RemoveIfExists(const std::string& path) {
    std::error_code ec;
    // remove reports false without an error for a missing file, so only real failures throw.
    if (!fs::remove(path, ec) && ec)
        throw std::runtime_error("Cannot delete file \"" + path + "\": " + ec.message());
}

static void EnsureFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("Cannot create folder \"" + folder + "\": " + ec.message());
}

TAdjustmentStore::SaveResult TAdjustmentStore::Save(const std::string& key, const TIEImageEffectsList* chain,
                                                    bool isRAW, bool& rawSettingsChanged,
                                                    const ParamsWriter& writeRawParams) const {
    // No photo, or no layer to take the chain from: an empty snapshot writes nothing.
    const SaveResult r = Write(Snapshot(key, chain, isRAW, rawSettingsChanged, writeRawParams));
    // The flag is cleared only after the parameters reached disk; if Write throws, it stays set
    // for a later save.
    if (r.rawParamsWritten) rawSettingsChanged = false;
    return r;
}

bool TAdjustmentStore::RestoreChain(const std::string& key, TIEImageEffectsList& chain,
                                    TStoredVersion* version) const {
    const std::string path = ChainPath(key);
    std::error_code ec;
    // The version is reset first so that a missing file is recorded as absent.
    if (version) *version = {};
    if (!path.empty() && fs::is_regular_file(path, ec)) {
        // Read once: the version recorded is the one whose bytes were loaded.
        TMemoryStream bytes(ReadWholeFile(path));
        if (version) *version = VersionOfBytes(path, bytes.Data());
        // The list is enabled before loading, so it takes its owner's image as the source ahead of
        // the stored items.
        if (!chain.Enabled()) chain.SetEnabled(true);
        chain.LoadFromStream(bytes);
        return true;
    }
    chain.SetEnabled(false);
    return false;
}

TAdjustmentSnapshot TAdjustmentStore::Snapshot(const std::string& key, const TIEImageEffectsList* chain, bool isRAW,
                                               bool rawSettingsChanged, const ParamsWriter& writeRawParams) {
    TAdjustmentSnapshot s;
    // An empty key makes Write do nothing, so no chain means no change on disk.
    if (key.empty() || !chain) return s;
    s.key = key;
    if (HasEnabledEffect(chain)) {
        TMemoryStream m;
        chain->SaveToStream(m);
        s.writeChain = true;
        s.chainBytes = std::move(m.Data());
    }
    if (isRAW && rawSettingsChanged) {
        // A changed RAW photo with no writer is a caller error rather than a silent skip.
        if (!writeRawParams) throw std::invalid_argument("No writer for the RAW parameters");
        TMemoryStream m;
        writeRawParams(m);
        s.writeRawParams = true;
        s.rawParamsBytes = std::move(m.Data());
    }
    return s;
}

TAdjustmentSnapshot TAdjustmentStore::Snapshot(const std::string& key, const TIEImageEffectsList* chain, bool isRAW,
                                               bool rawSettingsChanged, const TIOParams& params) {
    // params is captured by reference, which is fine because Snapshot calls the writer before
    // returning.
    return Snapshot(key, chain, isRAW, rawSettingsChanged, [&params](TStream& s) { params.SaveToStream(s); });
}

TStoredVersions TAdjustmentStore::VersionsOf(const std::string& key) const {
    TStoredVersions v;
    if (key.empty()) return v;
    v.known = true;
    v.chain = TStoredVersion::Of(ChainPath(key));
    v.raw = TStoredVersion::Of(RawParamsPath(key));
    return v;
}

TAdjustmentStore::SaveResult TAdjustmentStore::Write(const TAdjustmentSnapshot& s, TStoredVersions* versions,
                                                     bool overwrite) const {
    SaveResult r;
    if (s.key.empty()) return r;
    const std::string chainPath = ChainPath(s.key), rawPath = RawParamsPath(s.key);
    // The chain is always compared, because both writing it and deleting it replace what is on
    // disk; the RAW file is compared only when it will be written.
    if (versions && versions->known && !overwrite) {
        // Someone else's edits are never replaced unasked. (A write between
        // this check and the rename below cannot be told apart; the window
        // is small and only another program's own save lands in it.)
        if (!TStoredVersion::Of(chainPath).SameContent(versions->chain)) throw TAdjustmentConflict();
        if (s.writeRawParams && !TStoredVersion::Of(rawPath).SameContent(versions->raw)) throw TAdjustmentConflict();
    }
    if (s.writeChain) {
        EnsureFolder(fFolder);
        WriteFileAtomic(chainPath, s.chainBytes);
        r.chainWritten = true;
    } else {
        std::error_code ec;
        if (fs::exists(chainPath, ec)) {
            RemoveIfExists(chainPath);
            r.chainDeleted = true;
        }
    }
    if (s.writeRawParams) {
        EnsureFolder(fFolder);
        WriteFileAtomic(rawPath, s.rawParamsBytes);
        r.rawParamsWritten = true;
    }
    if (versions) {
        versions->known = true;
        // After a deletion the chain version becomes absent; the RAW version is kept as it was
        // unless that file was written.
        versions->chain = s.writeChain ? VersionOfBytes(chainPath, s.chainBytes) : TStoredVersion{};
        if (s.writeRawParams) versions->raw = VersionOfBytes(rawPath, s.rawParamsBytes);
    }
    return r;
}

bool TAdjustmentStore::RestoreRawParams(const std::string& key, bool isRAW,
                                        const std::function<void(const std::string&)>& readParams) const {
    if (!isRAW) return false;
    const std::string path = RawParamsPath(key);
    std::error_code ec;
    // Stored parameters are never handed to readParams for a non-RAW photo or a missing file.
    if (path.empty() || !fs::is_regular_file(path, ec)) return false;
    readParams(path);
    return true;
}

TAdjustmentStore::SaveResult TAdjustmentStore::Save(const std::string& key, const TIEImageEffectsList* chain,
                                                    bool isRAW, bool& rawSettingsChanged,
                                                    const TIOParams& params) const {
    return Save(key, chain, isRAW, rawSettingsChanged, [&params](TStream& s) { params.SaveToStream(s); });
}

bool TAdjustmentStore::RestoreRawParams(const std::string& key, bool isRAW, TIOParams& params) const {
    return RestoreRawParams(key, isRAW, [&params](const std::string& path) { params.LoadFromFile(path, true); });
}

void TAdjustmentStore::DeleteAll(const std::string& key) const {
    if (key.empty()) return;
    // The chain is removed first; if that throws, the RAW parameters are left in place.
    RemoveIfExists(ChainPath(key));
    RemoveIfExists(RawParamsPath(key));
}

}  // namespace tavelo
