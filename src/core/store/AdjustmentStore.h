#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace tavelo {

class TIEImageEffectsList;
class TStream;
class TIOParams;

// One version of a stored adjustment file, as this program last read or wrote
// it: whether it existed, its size, modification time and the MD5 of its bytes.
struct TStoredVersion {
    bool exists = false;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    std::string digest;
    // Reads the file now (a missing file is a version too).
    static TStoredVersion Of(const std::string& path);
    // The same content: both missing, or the same size and bytes. A file
    // written again with the same bytes has lost nobody's edits.
    bool SameContent(const TStoredVersion& other) const {
        return exists == other.exists && (!exists || (size == other.size && digest == other.digest));
    }
};

// The versions of a photo's two files that the editing window started from;
// unknown until the photo's adjustments were restored.
struct TStoredVersions {
    bool known = false;
    TStoredVersion chain, raw;
};

// A save found a stored file changed by someone else (another window or
// program) since it was read: nothing was written.
class TAdjustmentConflict : public std::runtime_error {
public:
    TAdjustmentConflict()
        : std::runtime_error("The adjustments of this photo were changed by another window or program.") {}
};

// What a save will write, taken from the photo being edited in one step on
// the thread that owns it, so that the writing can run elsewhere.
struct TAdjustmentSnapshot {
    std::string key;         // empty: nothing to save
    bool writeChain = false; // else the chain file is deleted
    std::string chainBytes;
    bool writeRawParams = false;
    std::string rawParamsBytes;
};

// The per-photo adjustment files of one adjustment folder: the chain under
// key + ".ndeg" and a RAW photo's input parameters under key + ".nder", where
// the key is the photo file's FileMD5Hex. All writes go through a temporary
// file and a rename in the folder, so a crash never leaves a truncated file.
// File-system errors are thrown to the caller.
class TAdjustmentStore {
public:
    explicit TAdjustmentStore(std::string folder);

    const std::string& Folder() const { return fFolder; }

    // The key of a photo file; empty when the file does not exist.
    static std::string KeyOf(const std::string& photoFile);

    // Both paths are empty for an empty key.
    std::string ChainPath(const std::string& key) const;      // key + ".ndeg"
    std::string RawParamsPath(const std::string& key) const;  // key + ".nder"

    // Writes the RAW parameter stream of the photo (the caller's parameter set).
    using ParamsWriter = std::function<void(TStream&)>;

    struct SaveResult {
        bool chainWritten = false;
        bool chainDeleted = false;
        bool rawParamsWritten = false;
    };

    // Saving the adjustments of the photo being edited: the chain file is
    // written when the chain has an enabled effect and deleted otherwise; the
    // RAW parameters are written only for a RAW photo whose RAW settings
    // changed, and then rawSettingsChanged is cleared. Nothing happens for an
    // empty key or without a chain (no layer). The folder is created when missing.
    SaveResult Save(const std::string& key, const TIEImageEffectsList* chain, bool isRAW,
                    bool& rawSettingsChanged, const ParamsWriter& writeRawParams) const;

    // The same with the photo's parameter set as the RAW parameters.
    SaveResult Save(const std::string& key, const TIEImageEffectsList* chain, bool isRAW, bool& rawSettingsChanged,
                    const TIOParams& params) const;

    // The save above in two steps: what would be written (rawSettingsChanged
    // is not touched; the caller clears it once the write succeeded) ...
    static TAdjustmentSnapshot Snapshot(const std::string& key, const TIEImageEffectsList* chain, bool isRAW,
                                        bool rawSettingsChanged, const ParamsWriter& writeRawParams);
    static TAdjustmentSnapshot Snapshot(const std::string& key, const TIEImageEffectsList* chain, bool isRAW,
                                        bool rawSettingsChanged, const TIOParams& params);
    // ... and writing it, safe on any thread. With versions known and no
    // overwrite, a file that is no longer the version the window started
    // from raises TAdjustmentConflict before anything is written; versions
    // then become what was written.
    SaveResult Write(const TAdjustmentSnapshot& snapshot, TStoredVersions* versions = nullptr,
                     bool overwrite = false) const;
    // The versions of a photo's files as they are now.
    TStoredVersions VersionsOf(const std::string& key) const;

    // True when the chain is enabled and holds at least one enabled effect.
    static bool HasEnabledEffect(const TIEImageEffectsList* chain);

    // Restoring a photo's chain: with a stored chain the list is enabled (taking
    // its owner's image as the unadjusted source) and loaded, replacing its
    // items; without one it is disabled (which empties it). Returns whether a
    // stored chain was found. A damaged file raises the chain reader's error.
    // version receives the version of the file that was read (or its absence).
    bool RestoreChain(const std::string& key, TIEImageEffectsList& chain, TStoredVersion* version = nullptr) const;

    // The stored RAW parameters of a RAW photo, handed to the caller's reader
    // (which loads them with the magic check). Never read for other photos.
    // Returns whether a file was found and read.
    bool RestoreRawParams(const std::string& key, bool isRAW,
                          const std::function<void(const std::string& path)>& readParams) const;

    // The same, loading the stored set over params with the magic check.
    bool RestoreRawParams(const std::string& key, bool isRAW, TIOParams& params) const;

    // The reset-all command's deletions: the chain file, then the RAW parameters.
    void DeleteAll(const std::string& key) const;

private:
    std::string fFolder;
};

// Backing up the whole adjustment folder into <chosen folder>/NDE.
struct TAdjustmentBackupResult {
    enum Kind {
        brRefusedInside,   // the target lies in (or holds) the adjustment folder
        brDeclined,        // the user did not want an existing backup replaced
        brDone,            // copied
        brFailed           // an error; error holds its text
    };
    Kind kind = brFailed;
    std::string target;  // chosen folder joined with "NDE"
    std::string error;
};

// The English texts of the backup's messages (translated by the window).
inline constexpr const char* kBackupRefusedText = "Please select a folder outside the current NDE folder.";
inline constexpr const char* kBackupReplaceText = "An NDE folder already exists in the selected location. Replace it?";
inline constexpr const char* kBackupDoneText = "The adjustments backup was created successfully in: %s";
inline constexpr const char* kBackupRestoreHintText =
    "To restore these adjustments later, copy all files from that folder to: %s";
inline constexpr const char* kBackupFailedText = "Unable to back up adjustments: %s";

struct TAdjustmentBackupCallbacks {
    // Asked only when the target exists; anything but true ends the backup.
    std::function<bool(const std::string& target)> confirmReplace;
    // Saves the photo being edited into the adjustment folder before copying.
    std::function<void()> saveCurrent;
};

TAdjustmentBackupResult BackupAdjustments(const std::string& adjustmentFolder, const std::string& chosenFolder,
                                          const TAdjustmentBackupCallbacks& callbacks);

// The message the window shows for a result (empty for brDeclined), built from
// the texts above passed through translate.
std::string BackupMessage(const TAdjustmentBackupResult& result, const std::string& adjustmentFolder,
                          const std::function<std::string(const std::string&)>& translate = nullptr);

}  // namespace tavelo
