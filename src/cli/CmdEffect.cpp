// tavelo-cli effect default|describe|get|set
#include <string>

#include "Cli.h"
#include "core/effects/ImageEffect.h"
#include "core/effects/ValueText.h"

namespace tavelo::cli {
namespace {

// Each subcommand works only on effect texts given as arguments and prints its result as records.
// No file is read or written.
int RunEffect(const Args& args) {
    if (args.empty()) throw UsageError("effect needs a subcommand");
    const std::string& sub = args[0];
    if (sub == "default") {
        // Exactly one argument must follow "default"; a missing or extra argument is a usage
        // error.
        if (args.size() != 2) throw UsageError("effect default takes one operation number");
        // Text that ParseInt32 cannot read as a number gives no value and is reported as a usage
        // error.
        auto op = ParseInt32(args[1]);
        if (!op) throw UsageError("\"" + args[1] + "\" is not an operation number");
        TIEImageEffect e;
        // Only Operation is set; every other field keeps a new effect's value, so the printed text
        // is that operation's starting form.
        e.Operation = TPreviewEffect(*op);
        PrintRecord({e.AsString()});
        return 0;
    }
    if (sub == "describe") {
        if (args.size() < 2) throw UsageError("effect describe needs at least one effect text");
        for (size_t i = 1; i < args.size(); ++i) {
            TIEImageEffect e;
            e.SetAsString(args[i]);
            // AsString gives the form the parsed effect writes back, not the argument as it was
            // typed.
            const std::string text = e.AsString();
            const std::string hash = std::to_string(e.AsHash());
            PrintRecord({text, hash, e.Description()});
        }
        return 0;
    }
    if (sub == "get") {
        if (args.size() < 3) throw UsageError("effect get takes an effect text and property names");
        TIEImageEffect e;
        e.SetAsString(args[1]);
        // Prints one record per property name, in the order given. For example, "get TEXT A B"
        // prints A's value on the first line and B's on the second.
        for (size_t i = 2; i < args.size(); ++i) PrintRecord({e.GetProperty(args[i])});
        return 0;
    }
    if (sub == "set") {
        if (args.size() != 4) throw UsageError("effect set takes an effect text, a property name and a value");
        TIEImageEffect e;
        e.SetAsString(args[1]);
        // Only the resulting text is printed. To set several properties, pass each output as the
        // next call's TEXT.
        e.SetProperty(args[2], args[3]);
        PrintRecord({e.AsString()});
        return 0;
    }
    throw UsageError("unknown effect subcommand \"" + sub + "\"");
}

Register reg("effect",
             "  effect default OP                    text form of a new effect of operation OP\n"
             "  effect describe TEXT...              text form, hash and description of each effect text\n"
             "  effect get TEXT PROP...              properties of an effect, one a line\n"
             "  effect set TEXT PROP VALUE           the text form after setting one property",
             RunEffect);

}  // namespace
}  // namespace tavelo::cli
