/*
 * Answers the platform questions the program needs at start-up: the per-user data, documents,
 * pictures and temporary folders, the user folder set built from them, path joining, the lookup of
 * shipped data files, and the program's language code. The folder answers come from Qt's standard
 * paths, with %APPDATA% tried first on Windows, and PlatformUserFolders hands home, roaming data
 * and documents to UserFolders as UTF-8 strings. A language code is found in two steps: the Qt
 * language is mapped to a primary-language number, which LanguageCodeOfPrimaryLanguage turns into
 * the code. The four folder globals are defined here and start empty.
 */
#include "app/platform/KnownFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include "core/i18n/Translation.h"

namespace tavelo {

QString AppDataFolder;
QString WorkFolder;
QString AdjustmentFolder;
QString ColorsFolder;

QString RoamingAppDataLocation() {
#ifdef Q_OS_WIN
    // An unset or empty APPDATA falls through to Qt's generic data location.
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty()) return QDir::fromNativeSeparators(appData);
#endif
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString DocumentsLocation() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
QString PicturesLocation() { return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation); }
QString TemporaryLocation() { return QDir::tempPath(); }

TUserFolders PlatformUserFolders() {
    TFolderEnvironment env;
    env.home = QDir::homePath().toStdString();
    env.roamingData = RoamingAppDataLocation().toStdString();
    env.documents = DocumentsLocation().toStdString();
    return UserFolders(env);
}

// An empty part returns the other part unchanged, so joining "" and "b" gives "b".
QString PathCombine(const QString& a, const QString& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    QString left = a, right = b;
    while (left.size() > 1 && (left.endsWith('/') || left.endsWith('\\'))) left.chop(1);
    while (right.startsWith('/') || right.startsWith('\\')) right.remove(0, 1);
    // Trailing separators are stripped down to one remaining character, so a root "/" survives,
    // and joining it with "b" gives "/b", not "//b". Otherwise "a/" and "/b" give "a/b".
    if (left == "/") return left + right;
    return left + '/' + right;
}

// Tries the file beside the binary first, then the cleaned ../share/tavelo path, so
// bin/../share/tavelo/x becomes share/tavelo/x under the same prefix.
QString ProgramDataFile(const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside = PathCombine(dir, name);
    if (QFileInfo::exists(beside)) return beside;
    const QString installed = QDir::cleanPath(dir + "/../share/tavelo/" + name);
    if (QFileInfo::exists(installed)) return installed;
    return beside;
}

// The primary-language numbers the language codes are defined by.
static int PrimaryLanguageOf(QLocale::Language l) {
    switch (l) {
        case QLocale::Arabic: return 1;
        case QLocale::Chinese: return 4;
        case QLocale::Czech: return 5;
        case QLocale::Danish: return 6;
        case QLocale::German: return 7;
        case QLocale::Greek: return 8;
        case QLocale::Spanish: return 10;
        case QLocale::French: return 12;
        case QLocale::Hungarian: return 14;
        case QLocale::Italian: return 16;
        case QLocale::Japanese: return 17;
        case QLocale::Korean: return 18;
        case QLocale::Dutch: return 19;
        case QLocale::Polish: return 21;
        case QLocale::Portuguese: return 22;
        case QLocale::Russian: return 25;
        case QLocale::Swedish: return 29;
        case QLocale::Turkish: return 31;
        default: return 9;  // English and everything else
    }
}

QString SystemLanguageCode() {
    // The first user-interface language is preferred; the system locale itself is used only when
    // that list is empty.
    const QStringList ui = QLocale::system().uiLanguages();
    return LanguageCodeOfLocale(ui.isEmpty() ? QLocale::system() : QLocale(ui.first()));
}

QString LanguageCodeOfLocale(const QLocale& locale) {
    return QString::fromStdString(LanguageCodeOfPrimaryLanguage(PrimaryLanguageOf(locale.language())));
}

}  // namespace tavelo
