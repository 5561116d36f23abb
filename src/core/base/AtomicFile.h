#pragma once
#include <cstdio>
#include <string>
#include <string_view>

namespace tavelo {

// Writes a whole file through a temporary name in the same folder and a rename,
// so that a crash never leaves a truncated file under the final name.
// Throws std::runtime_error with a readable message on failure.
void WriteFileAtomic(const std::string& path, std::string_view bytes);

// Reads a whole file; throws std::runtime_error when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

// Opens path for reading ("rb") only when it names a regular file: reading a
// FIFO, socket or device would block or never end, and a folder has no bytes
// to read. Otherwise null, and the reason ("Is a directory", "Not a regular
// file", the system's) when asked for.
std::FILE* TryOpenRegularFile(const std::string& path, std::string* reason = nullptr);
// Opens a regular file for reading ("rb") after that check, without blocking
// in open() (the name may be swapped for a FIFO between check and open).
// Throws std::runtime_error with the system's reason on failure.
std::FILE* OpenRegularFile(const std::string& path);

// A fresh hidden temporary name beside target that ends with target's file
// name (so its extension still picks the format) and carries this process's
// id, so that a later run can tell a killed writer's leftovers from the files
// of a writer still at work: ".~tavelo-PID-UNIQUE-NAME".
std::string TemporaryNameFor(const std::string& target);
// True for a name made by TemporaryNameFor; pid receives the writer's id.
bool IsTemporaryName(std::string_view fileName, long* pid = nullptr);
// Removes the temporaries of this program in folder whose writer process is
// gone. Never follows links, never touches other files. Returns how many.
int RemoveStaleTemporaries(const std::string& folder);

// A write beyond the process's file-size limit raises a signal whose default
// action ends the process; ignored, the write fails with "File too large" and
// is reported like any other failed write. Every program calls this at start.
void IgnoreFileSizeSignal();

}  // namespace tavelo
