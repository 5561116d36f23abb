#include "app/platform/Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace tavelo {

std::function<void(const QString&)> gShellOpenUrlHook;
std::function<void(const QString&)> gShellOpenFileHook;

void ShellOpenUrl(const QString& url) {
    if (gShellOpenUrlHook) return gShellOpenUrlHook(url);
    QDesktopServices::openUrl(QUrl(url));
}

void ShellOpenFile(const QString& path) {
    if (gShellOpenFileHook) return gShellOpenFileHook(path);
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace tavelo
