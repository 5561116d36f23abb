// tavelo-cli key FILE...
#include "Cli.h"
#include "core/io/FileMD5.h"

namespace tavelo::cli {
namespace {

// Prints one record per file, in the order given: the hex MD5 from FileMD5Hex, then the file name;
// no file at all is a usage error.
int RunKey(const Args& args) {
    const Args files = FileArguments(args);
    if (files.empty()) throw UsageError("key needs at least one file");
    for (const auto& file : files) PrintRecord({FileMD5Hex(file), file});
    return 0;
}

Register reg("key", "  key [--] FILE...                     the photo key (MD5) of each file", RunKey);

}  // namespace
}  // namespace tavelo::cli
