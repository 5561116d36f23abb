#pragma once

// The program's per-user folders, worked out once for the window and the command line.
// The caller supplies what its platform says (environment, documents folder); nothing
// here reads the environment or touches the disk.

#include <string>

namespace tavelo {

struct TFolderEnvironment {
    std::string home;            // HOME (USERPROFILE on Windows)
    std::string roamingData;     // per-user data root when the platform names one (APPDATA, XDG_DATA_HOME)
    std::string documents;       // the user's documents folder when the platform names one
};

struct TUserFolders {
    std::string appData;     // <roaming data>/Tavelo: settings and format parameters
    std::string work;        // <documents>/Tavelo
    std::string adjustment;  // <work>/NDE: stored adjustments
    std::string colors;      // <work>/colors
};

TUserFolders UserFolders(const TFolderEnvironment& env);

// The documents folder named by an XDG user-dirs.dirs text (its last absolute
// XDG_DOCUMENTS_DIR, $HOME expanded); empty when it names none.
std::string XdgDocumentsDir(const std::string& userDirsText, const std::string& home);

// Joins two path parts with exactly one separator between them.
std::string JoinPath(const std::string& a, const std::string& b);

}  // namespace tavelo
