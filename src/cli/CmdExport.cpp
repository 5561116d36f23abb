// tavelo-cli export: the batch export without a window.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "Cli.h"
#include "core/export/ExportFormatParams.h"
#include "core/base/Text.h"
#include "core/base/UserFolders.h"
#include "core/export/ExportPhoto.h"
#include "core/export/ExportRunner.h"
#include "core/io/IOParams.h"
#include "core/io/ModernFormats.h"

namespace tavelo::cli {
namespace {

namespace fs = std::filesystem;

// Set by the signal handler and read by the cancelled and idle callbacks. Being volatile
// sig_atomic_t makes the handler's write well defined.
volatile std::sig_atomic_t gInterrupted = 0;
extern "C" void OnInterrupt(int) { gInterrupted = 1; }

// An unset variable gives an empty string, which the callers below treat as not given.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The folders the window uses, from this process's environment.
TUserFolders CliUserFolders() {
    TFolderEnvironment env;
#ifdef _WIN32
    env.home = Env("USERPROFILE");
    env.roamingData = Env("APPDATA");
#else
    // Elsewhere XDG_DATA_HOME is passed on as it is, even when empty. The config folder falls back
    // to HOME/.config.
    env.home = Env("HOME");
    env.roamingData = Env("XDG_DATA_HOME");
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty()) config = JoinPath(env.home, ".config");
    // If user-dirs.dirs cannot be opened, the stream yields no text and XdgDocumentsDir is given
    // an empty text with the home folder.
    std::ifstream dirs(JoinPath(config, "user-dirs.dirs"));
    const std::string text((std::istreambuf_iterator<char>(dirs)), std::istreambuf_iterator<char>());
    env.documents = XdgDocumentsDir(text, env.home);
#endif
    return UserFolders(env);
}

// Turns "JPG" into ".jpg" and leaves ".png" as it is. An empty text stays empty, so the missing
// --format check below still fires.
std::string NormalisedExtension(std::string ext) {
    ext = LowerAscii(ext);
    if (!ext.empty() && ext[0] != '.') ext.insert(ext.begin(), '.');
    return ext;
}

// Answers one "file exists" question from the export runner. Without a terminal nothing is asked
// and the file is skipped.
TOverwriteAnswer AskOnTerminal(const std::string& name, bool interactive) {
    if (!interactive) {
        std::cerr << "\"" << name << "\" exists: skipped (use --overwrite or --keep-both)\n";
        return eaNo;
    }
    // Asks again until one of the listed answers is typed. "N" alone means no to all while "n"
    // covers one file, and end of input cancels the whole export.
    for (;;) {
        // "\r\x1b[K" returns to the start of the line and clears it, so the question replaces the
        // progress line.
        std::cerr << "\r\x1b[KFile \"" << name << "\" already exists. Rewrite? [y]es, [n]o, [N]o to all, [A]ll: "
                  << std::flush;
        std::string line;
        if (!std::getline(std::cin, line)) return eaCancel;
        if (line == "y" || line == "Y" || line == "yes") return eaYes;
        if (line == "n" || line == "no") return eaNo;
        if (line == "N") return eaNoToAll;
        if (line == "A" || line == "a") return eaYesToAll;
    }
}

int RunExport(const Args& args) {
    TExportJob job;
    std::string paramsFile;
    bool conflictGiven = false;
    // Takes i by reference and moves it past the value, so the loop in RunExport skips it.
    auto value = [&](size_t& i) -> const std::string& {
        if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
        return args[++i];
    };
    // At most one of the three conflict options is allowed. With none given, job.conflict keeps
    // TExportJob's default.
    auto setConflict = [&](TExportConflictRule rule) {
        if (conflictGiven) throw UsageError("--keep-both, --overwrite and --skip-existing exclude each other");
        conflictGiven = true;
        job.conflict = rule;
    };
    bool modernGiven = false;
    // Accepts only a whole decimal number from lo to hi. For example, "--quality 90" passes, while
    // "90x" or "" fail because end must reach the end of the text. It also records that a
    // modern-format option was given.
    auto number = [&](size_t& i, int lo, int hi) {
        const std::string name = args[i];
        const std::string& v = value(i);
        char* end = nullptr;
        const long n = std::strtol(v.c_str(), &end, 10);
        if (v.empty() || *end || n < lo || n > hi)
            throw UsageError(name + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi));
        modernGiven = true;
        return int32_t(n);
    };
    bool filesOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (filesOnly) job.sources.push_back(a);
        else if (a == "--") filesOnly = true;
        else if (a == "--strip-metadata") job.keepMetadata = false;
        else if (a == "--strip-location") job.removeLocation = true;
        else if (a == "--adjustments") job.adjustmentFolder = value(i);
        else if (a == "--params") paramsFile = value(i);
        else if (a == "--format") job.extension = NormalisedExtension(value(i));
        else if (a == "--quality") job.modernOptions.quality = number(i, kModernQualityMin, kModernQualityMax);
        else if (a == "--effort") job.modernOptions.effort = number(i, kModernEffortMin, kModernEffortMax);
        else if (a == "--lossless") job.modernOptions.lossless = modernGiven = true;
        else if (a == "--size") {
            try {
                // An invalid_argument from ParseExportSizeRule becomes a usage error, so a bad
                // --size exits with status 2.
                job.size = ParseExportSizeRule(value(i));
            } catch (const std::invalid_argument& e) {
                throw UsageError(std::string("--size: ") + e.what());
            }
        } else if (a == "--keep-both") setConflict(ecrKeepBoth);
        else if (a == "--overwrite") setConflict(ecrOverwrite);
        else if (a == "--skip-existing") setConflict(ecrSkip);
        else if (a == "--jobs") {
            const std::string& v = value(i);
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 1 || n > 64) throw UsageError("--jobs needs a number from 1 to 64");
            job.workers = int(n);
        } else if (a == "-o") job.outputFolder = value(i);
        else if (a.size() > 1 && a[0] == '-') throw UsageError("unknown option " + a);
        else job.sources.push_back(a);
    }
    // These checks run after all arguments are read, so the order of options does not matter.
    if (job.extension.empty()) throw UsageError("export needs --format EXT");
    if (!IsExportFormatExtension(job.extension))
        throw UsageError("unknown format " + job.extension + " (one of " + ExportFormatExtensionList() + ")");
    // The other formats take their options from the parameter file.
    if (modernGiven && !IsModernFormatExtension(job.extension))
        throw UsageError("--quality, --lossless and --effort are for webp, avif and jxl");
    if (job.outputFolder.empty()) throw UsageError("export needs -o OUTDIR");
    if (job.sources.empty()) throw UsageError("export needs at least one photo");
    const TUserFolders folders = CliUserFolders();
    // Without --adjustments, adjustments are taken from the same user folder the window uses.
    if (job.adjustmentFolder.empty()) job.adjustmentFolder = folders.adjustment;

    auto output = std::make_shared<TIOParams>();
    // A --params file replaces the saved format parameters; otherwise those are loaded from the
    // app data folder.
    if (!paramsFile.empty()) output->LoadFromFile(paramsFile, true);
    else LoadFormatParams(folders.appData, *output);
    job.outputParams = output;
    job.inputParams = std::make_shared<const TIOParams>(DefaultInputParams());

    std::error_code ec;
    // create_directories reports no error for a folder that already exists. Only a real failure in
    // ec stops the export, with status 1.
    fs::create_directories(job.outputFolder, ec);
    if (ec) throw std::runtime_error("Cannot create folder \"" + job.outputFolder + "\": " + ec.message());

    // The progress line and the line-clearing escapes are written only when stderr is a terminal.
    // Questions are asked only when stdin is a terminal too.
    const bool progressLine = ::isatty(STDERR_FILENO) != 0;
    const bool interactive = progressLine && ::isatty(STDIN_FILENO) != 0;
    struct sigaction sa = {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    struct sigaction oldInt = {}, oldTerm = {};
    // The previous handlers are saved so they can be restored once the job returns.
    sigaction(SIGINT, &sa, &oldInt);
    sigaction(SIGTERM, &sa, &oldTerm);

    TExportCallbacks cb;
    if (progressLine) {
        cb.progress = [](int done, int total) {
            std::cerr << "\r\x1b[KExporting: " << done << " of " << total << std::flush;
        };
    }
    cb.question = [&](const std::string& name) { return AskOnTerminal(name, interactive); };
    // Counts per outcome, indexed by r.outcome. They feed only the summary printed on a forced
    // exit.
    int counts[3] = {0, 0, 0};
    cb.photoDone = [&](const TExportPhotoResult& r) {
        ++counts[r.outcome];
        if (r.outcome != eoFailed) return;
        if (progressLine) std::cerr << "\r\x1b[K";
        // Each failure goes to stderr as source, TAB, error, escaped like a record so it stays on
        // one line.
        std::cerr << EscapeField(r.source) << "\t" << EscapeField(r.error) << "\n";
    };
    cb.cancelled = [] { return gInterrupted != 0; };
    // A worker stuck in a read that never returns (a hung network folder)
    // cannot be stopped from outside: once cancelled, the command waits a
    // moment for the builds under way and then leaves without them. Their
    // temporaries are removed by the next export into that folder.
    std::chrono::steady_clock::time_point interruptedAt{};
    // The first idle call after an interrupt records the time. Once more than 3 seconds have
    // passed, the counts so far are printed and _Exit(1) ends the process. _Exit runs no
    // destructors or atexit handlers, so std::endl flushes cout first.
    cb.idle = [&] {
        if (!gInterrupted) return;
        const auto now = std::chrono::steady_clock::now();
        if (interruptedAt == std::chrono::steady_clock::time_point{}) interruptedAt = now;
        if (now - interruptedAt > std::chrono::seconds(3)) {
            if (progressLine) std::cerr << "\r\x1b[K";
            std::cerr << "Cancelled!\n";
            std::cout << counts[eoWritten] << " written, " << counts[eoSkipped] << " skipped, " << counts[eoFailed]
                      << " failed" << std::endl;
            std::_Exit(1);
        }
    };

    TExportSummary s = RunExportJob(job, cb);
    // Restored after the job, so a later Ctrl-C behaves as it did before the export.
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    if (progressLine) std::cerr << "\r\x1b[K" << std::flush;
    if (s.cancelled) std::cerr << "Cancelled!\n";
    std::cout << s.written << " written, " << s.skipped << " skipped, " << s.failed << " failed\n";
    // Status 1 when any photo failed or the run was cancelled. Skipped photos alone still give 0.
    return s.failed > 0 || s.cancelled ? 1 : 0;
}

Register reg("export",
             "  export [--adjustments DIR] [--params FILE] --format EXT\n"
             "         [--size px:W:H | --size pct:W:H | --size fit:W:H]\n"
             "         [--quality N] [--lossless] [--effort N]\n"
             "         [--keep-both | --overwrite | --skip-existing] [--jobs N] [--strip-metadata]\n"
             "         [--strip-location] -o OUTDIR [--] FILE...\n"
             "                                       the photos with their stored adjustments as finished files;\n"
             "                                       EXT: jpg png bmp tif gif tga psd ico pdf jp2 j2k hdp pcx ppm\n"
             "                                       pgm dicom webp avif jxl;\n"
             "                                       --size fit:W:H: each photo fits inside W x H, keeping its\n"
             "                                       proportions, never enlarged;\n"
             "                                       webp, avif and jxl: --quality 1-100 (default 85), --lossless,\n"
             "                                       --effort 0-9 (0 fastest, 9 smallest; default 4);\n"
             "                                       --jobs: photos built at once (default and most: one per core);\n"
             "                                       the files keep each photo's EXIF, IPTC, XMP and colour profile\n"
             "                                       where the format can hold them, unless --strip-metadata;\n"
             "                                       --strip-location leaves out the GPS position",
             RunExport);

}  // namespace
}  // namespace tavelo::cli
