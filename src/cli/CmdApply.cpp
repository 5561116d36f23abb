// tavelo-cli apply [--chain FILE.ndeg] [--effect TEXT]... [--raw-params FILE.nder] IN OUT
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Cli.h"
#include "core/effects/EffectsList.h"
#include "core/export/ExportPhoto.h"

namespace tavelo::cli {
namespace {

// Parses the options and the two file names, then builds the chain: the chain file's effects
// first, then each --effect text in the order given. A bad command line throws UsageError; errors
// from loading, parsing or applying are thrown on to the caller.
int RunApply(const Args& args) {
    std::string chainFile, rawParams;
    std::vector<std::string> effects, files;
    bool filesOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (filesOnly) {
            files.push_back(a);
            continue;
        }
        // Takes the next argument as this option's value and moves i past it, so the loop does not
        // read it again. An option given last, with nothing after it, throws a UsageError.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        // After "--" every argument is a file name, even one that starts with dashes. For example,
        // "apply -- --in.jpg out.png" reads "--in.jpg".
        if (a == "--") filesOnly = true;
        else if (a == "--chain") chainFile = value();
        else if (a == "--effect") effects.push_back(value());
        else if (a == "--raw-params") rawParams = value();
        else if (a.rfind("--", 0) == 0) throw UsageError("unknown option " + a);
        else files.push_back(a);
    }
    if (files.size() != 2) throw UsageError("apply needs IN and OUT");
    const std::string& in = files[0];
    const std::string& out = files[1];

    // Only checks that the path exists, before any chain is loaded. A missing file ends with
    // status 1 rather than the usage text.
    if (!rawParams.empty() && !std::filesystem::exists(rawParams))
        throw std::runtime_error("Cannot open file \"" + rawParams + "\"");

    TIEImageEffectsList chain;
    if (!chainFile.empty()) chain.LoadFromFile(chainFile);
    for (const auto& text : effects) {
        TIEImageEffect e;
        e.SetAsString(text);
        chain.Add(e);
    }
    // The same road from adjustments to a file as the batch export takes.
    ApplyChainToFile(in, rawParams, chain, out);
    return 0;
}

Register reg("apply",
             "  apply [--chain FILE.ndeg] [--effect TEXT]... [--raw-params FILE.nder] [--] IN OUT\n"
             "                                       decode IN, apply the chain, save OUT by its extension",
             RunApply);

}  // namespace
}  // namespace tavelo::cli
