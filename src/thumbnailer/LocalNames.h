#pragma once
// File names as the system gives them, for the window and the worker.
//
// On POSIX systems a name is a string of bytes that need not be valid UTF-8
// (old archives, other systems' disks). Such a name travels in a QString with
// every byte that is not part of valid UTF-8 held as a lone low surrogate
// (U+DC80..U+DCFF): LocalPath gives back exactly the bytes the system listed,
// DisplayName shows each such byte as the replacement character. Names that
// are valid UTF-8 are plain QStrings either way. Qt's own file functions
// cannot reach the other names, so listing and looking up go through here.
// On Windows names are UTF-16 and these are the plain conversions.
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace tavelo {

// The bytes to hand the system (and the core) for a path.
std::string LocalPath(const QString& path);
// The path for bytes the system gave.
QString PathFromLocal(const std::string& bytes);
// The path or name as shown on the screen.
QString DisplayName(const QString& name);

struct TLocalFileInfo {
    bool exists = false;
    bool isDir = false;
    bool isFile = false;
    int64_t size = 0;
    int64_t modifiedMs = 0;
    int64_t changedMs = 0;  // metadata change time
    int64_t bornMs = 0;     // creation time, or the change time where the system keeps none
};
TLocalFileInfo LocalFileInfo(const QString& path);

struct TLocalEntry {
    QString name;
    TLocalFileInfo info;
};
// The entries of a folder that are not hidden (no leading "."), in the
// system's order, links followed; files and/or folders as asked.
std::vector<TLocalEntry> ListLocalFolder(const QString& folder, bool files, bool folders);

}  // namespace tavelo
