// tavelo-cli apply [--chain FILE.ndeg] [--effect TEXT]... [--raw-params FILE.nder] IN OUT
#include <stdexcept>
#include <string>
#include <vector>

#include "Cli.h"
#include "core/effects/EffectsList.h"
#include "core/io/ImageIO.h"

namespace tavelo::cli {
namespace {

// Renders the chain into the bitmap at full resolution. Kept apart from the
// decoding and encoding around it: this is where the processing layer plugs in.
void ApplyChain(TIEImageEffectsList& chain, TIEBitmap& bmp) {
    (void)bmp;
    if (chain.Count() > 0) throw std::runtime_error("Effect application is not available in this build");
}

int RunApply(const Args& args) {
    std::string chainFile, rawParams;
    std::vector<std::string> effects, files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            return args[++i];
        };
        if (a == "--chain") chainFile = value();
        else if (a == "--effect") effects.push_back(value());
        else if (a == "--raw-params") rawParams = value();
        else if (a.rfind("--", 0) == 0) throw UsageError("unknown option " + a);
        else files.push_back(a);
    }
    if (files.size() != 2) throw UsageError("apply needs IN and OUT");
    const std::string& in = files[0];
    const std::string& out = files[1];

    TIEImageIO io;
    TIEBitmap bmp;
    if (IsRawFileName(in)) {
        SetRAWDefaults(io.Params);
        if (!rawParams.empty()) io.Params.LoadFromFile(rawParams, true);
        io.LoadFromFileRAW(in, bmp);
    } else {
        io.LoadFromFile(in, bmp);
    }

    TIEImageEffectsList chain;
    if (!chainFile.empty()) chain.LoadFromFile(chainFile);
    for (const auto& text : effects) {
        TIEImageEffect e;
        e.SetAsString(text);
        chain.Add(e);
    }
    ApplyChain(chain, bmp);

    TIEImageIO writer;  // default output parameters
    writer.SaveToFile(out, bmp);
    return 0;
}

Register reg("apply",
             "  apply [--chain FILE.ndeg] [--effect TEXT]... [--raw-params FILE.nder] IN OUT\n"
             "                                       decode IN, apply the chain, save OUT by its extension",
             RunApply);

}  // namespace
}  // namespace tavelo::cli
