#pragma once
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavelo::cli {

// A wrong command line: exits with status 2 and the usage text.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;
// Runs one command (args after the command name); returns the exit status.
// Errors of the operation are thrown and reported as status 1.
using Handler = std::function<int(const Args&)>;

struct Command {
    std::string name;
    std::string usage;  // one or more lines shown by 'tavelo-cli help'
    Handler run;
};

// Commands register themselves from their own source file.
struct Register {
    Register(std::string name, std::string usage, Handler run);
};

// Prints fields joined by TAB and a newline to stdout, each field escaped by
// EscapeField so that one record stays one line.
void PrintRecord(const std::vector<std::string>& fields);
// A field as a record shows it: backslash, TAB, newline and carriage return
// become \\, \t, \n and \r; other control bytes and bytes that are not
// valid UTF-8 become \xHH; everything else is kept.
std::string EscapeField(const std::string& field);
// The arguments with the first "--" (end of options) taken out; for commands
// whose arguments are all file names.
Args FileArguments(const Args& args, size_t from = 0);

}  // namespace tavelo::cli
