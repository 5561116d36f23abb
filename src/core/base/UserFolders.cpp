/*
 * Builds the per-user paths from strings alone. JoinPath joins two parts with a single '/'.
 * XdgDocumentsDir picks the documents entry out of a user-dirs text. UserFolders falls back to
 * HOME-based defaults when no data or documents folder is given, then hangs the program's folders
 * under them.
 */
#include "core/base/UserFolders.h"

#include <sstream>

namespace tavelo {

std::string JoinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    auto sep = [](char c) { return c == '/' || c == '\\'; };
    size_t e = a.size();
    while (e > 1 && sep(a[e - 1])) --e;
    size_t s = 0;
    while (s < b.size() && sep(b[s])) ++s;
    const std::string left = a.substr(0, e);
    return left == "/" ? left + b.substr(s) : left + '/' + b.substr(s);
}

std::string XdgDocumentsDir(const std::string& userDirsText, const std::string& home) {
    static const std::string key = "XDG_DOCUMENTS_DIR=\"";
    std::istringstream in(userDirsText);
    std::string line, found;
    while (std::getline(in, line)) {
        // Only lines that begin with the key itself count, so commented or indented lines are
        // skipped.
        if (line.rfind(key, 0) != 0) continue;
        std::string s = line.substr(key.size());
        const size_t q = s.find('"');
        if (q == std::string::npos) continue;
        s.resize(q);
        // With home /home/u, "$HOME/Docs" becomes /home/u/Docs. Relative results are ignored, and
        // a later absolute line overrides an earlier one.
        if (s.rfind("$HOME", 0) == 0) s = home + s.substr(5);
        if (!s.empty() && s[0] == '/') found = s;
    }
    return found;
}

TUserFolders UserFolders(const TFolderEnvironment& env) {
    TUserFolders f;
    // Folders the platform does not name fall back to ~/.local/share and ~/Documents.
    const std::string data = env.roamingData.empty() ? JoinPath(env.home, ".local/share") : env.roamingData;
    const std::string documents = env.documents.empty() ? JoinPath(env.home, "Documents") : env.documents;
    f.appData = JoinPath(data, "Tavelo");
    f.work = JoinPath(documents, "Tavelo");
    f.adjustment = JoinPath(f.work, "NDE");
    f.colors = JoinPath(f.work, "colors");
    return f;
}

}  // namespace tavelo
