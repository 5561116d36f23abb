/*
 * Turns source paths into output names and decides, photo by photo, whether an existing output is
 * written, skipped, renamed or the run cancelled. The caller's TOverwriteMemory carries "to All"
 * answers from one photo to the next. The existence check and the question come in as functions,
 * so these decisions touch no file themselves.
 */
#include "core/export/ExportNames.h"

#include <algorithm>
#include <cctype>

#include "core/export/ExportFormats.h"

namespace tavelo {

namespace {

// On Windows a drive colon also ends the folder part, so "C:a.cr2" has the bare name "a.cr2".
bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/' || c == ':';
#else
    return c == '/';
#endif
}

// Gives the index just past the last separator, or 0 when there is none; for "out/IMG_1.CR2" it
// gives 4.
size_t BareStart(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1])) return i;
    return 0;
}

}  // namespace

const std::vector<std::string>& ExportFormatExtensions() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (const auto& f : ExportFormats()) out.push_back(f.extension);
        return out;
    }();
    return list;
}

bool IsExportFormatExtension(const std::string& extension) {
    const auto& list = ExportFormatExtensions();
    return std::find(list.begin(), list.end(), extension) != list.end();
}

std::string ExportFormatExtensionList() {
    std::string s;
    for (const auto& e : ExportFormatExtensions()) s += (s.empty() ? "" : ", ") + e;
    return s;
}

std::string ExportOutputFileName(const std::string& outputFolder, const std::string& sourceFile,
                                 const std::string& extension) {
    if (sourceFile.empty()) return {};
    std::string bare = sourceFile.substr(BareStart(sourceFile));
    // Only the last dot of the bare name is cut, so "x.tar.gz" becomes "x.tar", and a name without
    // a dot is kept whole.
    const size_t dot = bare.rfind('.');
    if (dot != std::string::npos) bare.erase(dot);
    std::string out = outputFolder;
    // With an empty folder the name stays relative to the working directory.
    if (!out.empty() && !IsSeparator(out.back())) out += '/';
    return out + bare + extension;
}

std::string ExportKeepBothName(const std::string& fileName, const std::string& extension) {
    std::string base = fileName;
    // The match is case-sensitive; without it " New" and the extension are appended after the
    // whole name.
    if (!extension.empty() && base.size() >= extension.size() &&
        base.compare(base.size() - extension.size(), extension.size(), extension) == 0)
        base.erase(base.size() - extension.size());
    return base + " New" + extension;
}

TExportNameDecision DecideExportName(const std::string& outputName, const std::string& extension,
                                     TExportConflictRule rule, TOverwriteMemory& memory,
                                     const std::function<TOverwriteAnswer(const std::string&)>& ask,
                                     const std::function<bool(const std::string&)>& exists) {
    TExportNameDecision d;
    d.fileName = outputName;
    if (outputName.empty()) return d;
    if (rule == ecrKeepBoth) {
        while (exists(d.fileName)) d.fileName = ExportKeepBothName(d.fileName, extension);
        d.write = true;
        return d;
    }
    if (!exists(d.fileName)) {
        d.write = true;
    } else if (memory.overwriteAll) {
        d.write = true;
    } else if (memory.skipAll) {
        d.write = false;
    } else {
        // Without an ask function the answer is No, so the photo is skipped and the memory stays
        // unchanged.
        const TOverwriteAnswer a = ask ? ask(d.fileName.substr(BareStart(d.fileName))) : eaNo;
        switch (a) {
        case eaYes: d.write = true; break;
        case eaNo: d.write = false; break;
        case eaNoToAll: memory.skipAll = true; d.write = false; break;
        case eaYesToAll: memory.overwriteAll = true; d.write = true; break;
        default: d.cancel = true; d.write = false; break;
        }
    }
    return d;
}

bool ExportSurelySkipped(const std::string& outputName, TExportConflictRule rule, const TOverwriteMemory& memory,
                         const std::function<bool(const std::string&)>& exists) {
    if (outputName.empty()) return true;
    // Only a remembered No to All settles the outcome early, and since files only appear during an
    // export, an output that exists now still exists at its turn.
    if (rule == ecrKeepBoth || memory.overwriteAll || !memory.skipAll) return false;
    return exists(outputName);
}

}  // namespace tavelo
