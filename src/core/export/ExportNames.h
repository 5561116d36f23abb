#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tavelo {

// The extensions of the export formats, in the order of the format list
// (ExportFormats: the sixteen, then WebP, AVIF and JPEG XL).
const std::vector<std::string>& ExportFormatExtensions();
bool IsExportFormatExtension(const std::string& extension);  // lower case with the dot
std::string ExportFormatExtensionList();                     // ".jpg, .png, ..."

// Output folder joined with the source's file name without its last
// extension, followed by the chosen extension ("IMG_1.CR2" -> "out/IMG_1.jpg").
// Empty when the source name is empty.
std::string ExportOutputFileName(const std::string& outputFolder, const std::string& sourceFile,
                                 const std::string& extension);

// The name that keeps both files: "a.jpg" -> "a New.jpg".
std::string ExportKeepBothName(const std::string& fileName, const std::string& extension);

// How an existing output file is treated.
enum TExportConflictRule : uint8_t {
    ecrAsk,        // the overwrite question, with its "to All" memory
    ecrKeepBoth,   // " New" is appended until the name is free
    ecrOverwrite,  // as if Yes to All had been answered
    ecrSkip        // as if No to All had been answered
};

// The four answers of the overwrite question; closing it without one of them
// cancels the export (eaCancel).
enum TOverwriteAnswer : uint8_t { eaYes, eaNo, eaNoToAll, eaYesToAll, eaCancel };

inline constexpr const char* kOverwriteQuestionText = "File \"%s\" already exists. Rewrite?";

// The per-run memory of the "to All" answers.
struct TOverwriteMemory {
    bool overwriteAll = false;
    bool skipAll = false;
    static TOverwriteMemory ForRule(TExportConflictRule rule) {
        TOverwriteMemory m;
        m.overwriteAll = rule == ecrOverwrite;
        m.skipAll = rule == ecrSkip;
        return m;
    }
};

struct TExportNameDecision {
    bool write = false;
    bool cancel = false;  // the question was closed without an answer
    std::string fileName; // final output name (also when skipped)
};

// Decides one photo's output name and whether it is written, given the name
// built by ExportOutputFileName. ask gets the bare file name; exists tells
// whether a file of that name exists now.
TExportNameDecision DecideExportName(const std::string& outputName, const std::string& extension,
                                     TExportConflictRule rule, TOverwriteMemory& memory,
                                     const std::function<TOverwriteAnswer(const std::string&)>& ask,
                                     const std::function<bool(const std::string&)>& exists);

// Whether the photo will be skipped whatever happens before its turn (the
// output folder only gains files during an export); used to avoid building it.
bool ExportSurelySkipped(const std::string& outputName, TExportConflictRule rule, const TOverwriteMemory& memory,
                         const std::function<bool(const std::string&)>& exists);

}  // namespace tavelo
