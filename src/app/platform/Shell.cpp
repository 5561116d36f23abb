/*
 * Opens addresses and files through QDesktopServices unless a test hook is set, and reads the web
 * site from the settings store.
 */
#include "app/platform/Shell.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/platform/SettingsStore.h"

namespace tavelo {

std::function<void(const QString&)> gShellOpenUrlHook;
std::function<void(const QString&)> gShellOpenFileHook;

QString VendorWebsite() {
    TSettingsKey key;
    // A missing store, or a VendorWebsite value that is blank after trimming, falls back to the
    // built-in address; a set value is returned trimmed.
    if (key.OpenExisting())
        if (auto host = key.ReadString(QStringLiteral("VendorWebsite")); host && !host->trimmed().isEmpty())
            return host->trimmed();
    return QStringLiteral("https://www.tavelo.app");
}

void ShellOpenUrl(const QString& url) {
    if (gShellOpenUrlHook) return gShellOpenUrlHook(url);
    QDesktopServices::openUrl(QUrl(url));
}

void ShellOpenFile(const QString& path) {
    if (gShellOpenFileHook) return gShellOpenFileHook(path);
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace tavelo
