/*
 * Copies a photo-adjustment folder into a folder named NDE under a folder the user chose, and
 * turns the outcome into a message for the window. BackupAdjustments resolves both paths to full
 * folder names and refuses any overlap before asking anything. It then asks before replacing an
 * existing backup, lets the caller save the photo being edited, deletes the old backup and copies
 * the tree. Failures thrown by Check anywhere in those steps end up as brFailed with their text,
 * and BackupMessage fills that text or the paths into the translated patterns.
 */
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/base/AtomicFile.h"
#include "core/base/Text.h"
#include "core/store/AdjustmentStore.h"

namespace tavelo {

namespace fs = std::filesystem;

namespace {

// Absolute, normalised, symbolic links resolved, with exactly one trailing
// separator, so that prefix tests compare whole folder names.
std::string FullFolderPath(const std::string& path) {
    // If weakly_canonical fails, the path is only normalised lexically, so symbolic links stay
    // unresolved in that case.
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path), ec);
    if (ec) p = fs::absolute(path).lexically_normal();
    std::string s = p.string();
    while (s.size() > 1 && (s.back() == '/' || s.back() == fs::path::preferred_separator)) s.pop_back();
    s += char(fs::path::preferred_separator);
    return s;
}

void Check(const std::error_code& ec, const std::string& what, const fs::path& path) {
    // Turns a failed filesystem call into an exception whose text names the action and the path;
    // BackupAdjustments catches it as brFailed.
    if (ec) throw std::runtime_error(what + " \"" + path.string() + "\": " + ec.message());
}

// Clears read-only protection everywhere below the folder, so it can be deleted.
void MakeWritable(const fs::path& folder) {
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    // Errors are ignored here: a walk that fails simply stops, and remove_all reports whatever
    // could not be deleted. Directories get all owner rights so they can be entered and emptied,
    // and files get owner write.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code pe;
        // Links are skipped because permissions follows them and would change their targets.
        if (it->is_symlink(pe)) continue;
        const bool dir = it->is_directory(pe);
        fs::permissions(it->path(), dir ? fs::perms::owner_all : fs::perms::owner_write, fs::perm_options::add, pe);
    }
}

// Files of the folder first, then every sub-folder into one of the same name.
void CopyFolder(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    fs::create_directories(target, ec);
    Check(ec, "Cannot create folder", target);
    std::vector<fs::path> files, folders;
    // Entries are collected first and copied afterwards. Entries whose type cannot be read, or
    // that are neither files nor folders, are skipped.
    for (auto it = fs::directory_iterator(source, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code te;
        // A save under way (or killed) is no adjustment of a photo yet.
        if (IsTemporaryName(it->path().filename().string())) continue;
        if (it->is_directory(te)) folders.push_back(it->path());
        else if (it->is_regular_file(te)) files.push_back(it->path());
    }
    Check(ec, "Cannot read folder", source);
    for (const auto& f : files) {
        // Files already present in the target are overwritten. The first copy that fails throws,
        // leaving a partial copy behind.
        fs::copy_file(f, target / f.filename(), fs::copy_options::overwrite_existing, ec);
        Check(ec, "Cannot copy file", f);
    }
    for (const auto& d : folders) CopyFolder(d, target / d.filename());
}

std::string Format(const std::string& pattern, const std::string& value) {
    std::string s = pattern;
    // Only the first "%s" is replaced; a translated pattern without one drops the value.
    const auto at = s.find("%s");
    if (at != std::string::npos) s.replace(at, 2, value);
    return s;
}

}  // namespace

TAdjustmentBackupResult BackupAdjustments(const std::string& adjustmentFolder, const std::string& chosenFolder,
                                          const TAdjustmentBackupCallbacks& callbacks) {
    TAdjustmentBackupResult r;
    const fs::path target = fs::path(chosenFolder) / "NDE";
    r.target = target.string();
    const std::string fullTarget = FullFolderPath(r.target);
    const std::string fullSource = FullFolderPath(adjustmentFolder);
    // Inside the adjustment folder (or equal to it) is refused; so is a target
    // that holds the adjustment folder, since replacing it would delete the source.
    if (StartsWithNoCase(fullTarget, fullSource) || StartsWithNoCase(fullSource, fullTarget)) {
        r.kind = TAdjustmentBackupResult::brRefusedInside;
        return r;
    }
    std::error_code ec;
    // An error while checking counts as no target, so the user is not asked; the check inside the
    // try is made again after saving.
    const bool targetExists = fs::exists(target, ec);
    if (targetExists && !(callbacks.confirmReplace && callbacks.confirmReplace(r.target))) {
        r.kind = TAdjustmentBackupResult::brDeclined;
        return r;
    }
    try {
        // Creating the source first lets a backup succeed, possibly empty, before any adjustment
        // was ever saved.
        fs::create_directories(adjustmentFolder, ec);
        Check(ec, "Cannot create folder", adjustmentFolder);
        // Saving runs before the copy so that the latest edits are included; an exception it
        // throws also becomes brFailed.
        if (callbacks.saveCurrent) callbacks.saveCurrent();
        if (fs::exists(target, ec)) {
            MakeWritable(target);
            fs::remove_all(target, ec);
            Check(ec, "Cannot delete folder", target);
        }
        CopyFolder(adjustmentFolder, target);
        r.kind = TAdjustmentBackupResult::brDone;
    } catch (const std::exception& e) {
        r.kind = TAdjustmentBackupResult::brFailed;
        r.error = e.what();
    }
    return r;
}

std::string BackupMessage(const TAdjustmentBackupResult& result, const std::string& adjustmentFolder,
                          const std::function<std::string(const std::string&)>& translate) {
    // Without a translator the English texts are used as they are.
    auto tr = [&](const char* s) { return translate ? translate(s) : std::string(s); };
    switch (result.kind) {
    case TAdjustmentBackupResult::brRefusedInside:
        return tr(kBackupRefusedText);
    case TAdjustmentBackupResult::brDeclined:
        return {};
    case TAdjustmentBackupResult::brDone:
        // The success text and the restore hint are separated by a blank line.
        return Format(tr(kBackupDoneText), result.target) + "\n\n" +
               Format(tr(kBackupRestoreHintText), adjustmentFolder);
    case TAdjustmentBackupResult::brFailed:
        return Format(tr(kBackupFailedText), result.error);
    }
    return {};
}

}  // namespace tavelo
