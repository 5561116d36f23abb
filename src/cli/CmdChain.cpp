// tavelo-cli chain make|show
#include <exception>
#include <string>

#include "Cli.h"
#include "core/effects/EffectsList.h"

namespace tavelo::cli {
namespace {

// "make" saves a chain built from effect texts. "show" prints one record per effect: its index,
// text form, hash and description.
int RunChain(const Args& args) {
    if (args.empty()) throw UsageError("chain needs a subcommand");
    const std::string& sub = args[0];
    if (sub == "make") {
        std::string out;
        std::vector<std::string> texts;
        for (size_t i = 1; i < args.size(); ++i) {
            // "-o" may come anywhere among the texts, and if it is given twice the last one wins.
            // Every other argument, even one starting with a dash, is taken as an effect text.
            if (args[i] == "-o") {
                if (i + 1 >= args.size()) throw UsageError("-o needs a file name");
                out = args[++i];
            } else {
                texts.push_back(args[i]);
            }
        }
        // Checked after the loop, so "chain make" with texts but no -o saves nothing. With -o and
        // no texts, an empty chain is saved.
        if (out.empty()) throw UsageError("chain make needs -o OUT.ndeg");
        TIEImageEffectsList chain;
        for (const auto& text : texts) {
            TIEImageEffect e;
            e.SetAsString(text);
            chain.Add(e);
        }
        chain.SaveToFile(out);
        return 0;
    }
    if (sub == "show") {
        // FileArguments drops the first "--" from index 1 on, so a chain file whose name starts
        // with a dash can be given after "--".
        const Args files = FileArguments(args, 1);
        if (files.size() != 1) throw UsageError("chain show takes one chain file");
        TIEImageEffectsList chain;
        std::exception_ptr loadError;
        try {
            chain.LoadFromFile(files[0]);
        } catch (...) {
            // Effects read before the damage are still listed; the error follows them.
            loadError = std::current_exception();
        }
        // Records are numbered from 0 in chain order. For example, the second effect prints as
        // "1", TAB, its text, TAB, its hash, TAB, its description.
        for (int32_t i = 0; i < chain.Count(); ++i) {
            TIEImageEffect& e = chain.Items(i);
            const std::string text = e.AsString();
            const std::string hash = std::to_string(e.AsHash());
            PrintRecord({std::to_string(i), text, hash, e.Description()});
        }
        // Rethrown only after the records are printed, so a damaged file still ends with status 1.
        if (loadError) std::rethrow_exception(loadError);
        return 0;
    }
    throw UsageError("unknown chain subcommand \"" + sub + "\"");
}

Register reg("chain",
             "  chain make -o OUT.ndeg TEXT...       save a chain of effects given as text forms\n"
             "  chain show FILE.ndeg                 list the effects of a chain file",
             RunChain);

}  // namespace
}  // namespace tavelo::cli
