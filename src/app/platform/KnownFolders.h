#pragma once
#include <QLocale>
#include <QString>

#include "core/base/UserFolders.h"

namespace tavelo {

// The application title: last element of the program folders, settings key name, captions.
inline const QString kAppTitle = QStringLiteral("Tavelo");

// Per-user roaming application data ($XDG_DATA_HOME or ~/.local/share; %APPDATA%).
QString RoamingAppDataLocation();
QString DocumentsLocation();
QString PicturesLocation();
QString TemporaryLocation();

// The program's per-user folders from the platform's answers (shared with the command line).
TUserFolders PlatformUserFolders();

// Joins two path parts with exactly one separator between them.
QString PathCombine(const QString& a, const QString& b);

// Where a data file shipped with the program lives: beside the binary, or in
// ../share/tavelo for an installed program. The first candidate when neither exists.
QString ProgramDataFile(const QString& name);

// The program's code for the system's user-interface language ("en", "de", "cn", ...).
QString SystemLanguageCode();
// The same code for any locale ("pt" for Brazilian Portuguese, "en" for British English).
QString LanguageCodeOfLocale(const QLocale& locale);

// Folders computed at start-up, kept for the life of the process.
extern QString AppDataFolder;
extern QString WorkFolder;
extern QString AdjustmentFolder;
extern QString ColorsFolder;

}  // namespace tavelo
