#pragma once
#include <QString>
#include <functional>

namespace tavelo {

// The shell's "open" of a web address or a file with its associated program.
void ShellOpenUrl(const QString& url);
void ShellOpenFile(const QString& path);

// The program's web site: the host named by the "VendorWebsite" setting, else our own.
QString VendorWebsite();

// Tests replace these to see what would have been opened without opening it.
extern std::function<void(const QString&)> gShellOpenUrlHook;
extern std::function<void(const QString&)> gShellOpenFileHook;

}  // namespace tavelo
