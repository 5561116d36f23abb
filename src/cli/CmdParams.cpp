// tavelo-cli params show|make
#include <stdexcept>
#include <string>

#include "Cli.h"
#include "core/io/IOParams.h"

namespace tavelo::cli {
namespace {

// "show" loads one parameter file and prints each field as a NAME, VALUE record; "make" starts
// from a fresh TIOParams, applies each --set in the order given and saves to the -o file. Any
// other word is a usage error.
int RunParams(const Args& args) {
    if (args.empty()) throw UsageError("params needs a subcommand");
    const std::string& sub = args[0];
    if (sub == "show") {
        // Starting at index 1 skips the word "show"; a "--" among the rest is dropped.
        const Args files = FileArguments(args, 1);
        if (files.size() != 1) throw UsageError("params show takes one file");
        TIOParams p;
        p.LoadFromFile(files[0], true);
        for (const auto& f : p.FieldTexts()) PrintRecord({f.Name, f.Value});
        return 0;
    }
    if (sub == "make") {
        std::string out;
        TIOParams p;
        // Options may come in any order; a repeated -o keeps the last name.
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "-o") {
                if (i + 1 >= args.size()) throw UsageError("-o needs a file name");
                out = args[++i];
            } else if (args[i] == "--set") {
                if (i + 1 >= args.size()) throw UsageError("--set needs FieldName=Value");
                const std::string& kv = args[++i];
                // Splits at the first '=', so the value may hold '=' itself: "Name=a=b" passes
                // "Name" and "a=b".
                const size_t eq = kv.find('=');
                if (eq == std::string::npos) throw UsageError("--set needs FieldName=Value");
                try {
                    p.SetFieldText(kv.substr(0, eq), kv.substr(eq + 1));
                } catch (const std::invalid_argument& e) {
                    throw UsageError(e.what());
                }
            } else {
                throw UsageError("unexpected argument \"" + args[i] + "\"");
            }
        }
        // Nothing is written until every argument has been parsed and applied.
        if (out.empty()) throw UsageError("params make needs -o OUT");
        p.SaveToFile(out);
        return 0;
    }
    throw UsageError("unknown params subcommand \"" + sub + "\"");
}

Register reg("params",
             "  params show FILE                     list the fields of a parameter file\n"
             "  params make [--set FieldName=Value]... -o OUT\n"
             "                                       save a fresh parameter set with fields changed",
             RunParams);

}  // namespace
}  // namespace tavelo::cli
