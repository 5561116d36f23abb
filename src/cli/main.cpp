// tavelo-cli: the editor's core from the command line.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <map>

#include "Cli.h"
#include "core/base/AtomicFile.h"
#include "core/base/Text.h"
#include "core/effects/Types.h"
#include "core/effects/ValueText.h"

namespace tavelo::cli {

namespace {
// A function-local static is built on first call, so it exists when the Register objects of other
// files run during static initialisation.
std::map<std::string, Command>& Commands() {
    static std::map<std::string, Command> commands;
    return commands;
}

void PrintUsage(std::ostream& out) {
    out << "Usage: tavelo-cli COMMAND [ARGS...]\n\nCommands:\n";
    // The map is sorted by key, so commands are listed by name.
    for (const auto& [name, cmd] : Commands()) out << cmd.usage << "\n";
    out << "\nOutput: one record per line, fields separated by TAB; in a field, backslash, TAB,\n"
           "newline and carriage return are written \\\\, \\t, \\n, \\r, other control bytes and bytes\n"
           "that are not UTF-8 \\xHH. \"--\" ends the options.\n";
}
}  // namespace

// A second registration under the same name replaces the first.
Register::Register(std::string name, std::string usage, Handler run) {
    Commands()[name] = Command{name, std::move(usage), std::move(run)};
}

// Keeps each field free of TAB and newline so that a record stays one line. Example: "a<TAB>b"
// becomes a, backslash, t, b; byte 0x01 becomes \x01; a stray 0xFF becomes \xFF.
std::string EscapeField(const std::string& f) {
    std::string out;
    out.reserve(f.size());
    auto hex = [&](unsigned char c) {
        static const char* digits = "0123456789ABCDEF";
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
    };
    for (size_t i = 0; i < f.size();) {
        const unsigned char c = static_cast<unsigned char>(f[i]);
        if (c == '\\') { out += "\\\\"; ++i; continue; }
        if (c == '\t') { out += "\\t"; ++i; continue; }
        if (c == '\n') { out += "\\n"; ++i; continue; }
        if (c == '\r') { out += "\\r"; ++i; continue; }
        if (c < 0x20 || c == 0x7F) { hex(c); ++i; continue; }
        if (c < 0x80) { out += char(c); ++i; continue; }
        // A whole, well-formed UTF-8 sequence is kept; any other byte is shown as \xHH.
        size_t next = i;
        // NextCodePoint moves next on from i; only a step of two or more bytes is copied as one
        // character, and a shorter step leaves c to be written as \xHH.
        NextCodePoint(reinterpret_cast<const unsigned char*>(f.data()), f.size(), next);
        const size_t n = next - i;
        if (n < 2) { hex(c); ++i; continue; }
        out.append(f, i, n);
        i += n;
    }
    return out;
}

Args FileArguments(const Args& args, size_t from) {
    // from is clamped to the size, so a from beyond the end gives an empty list.
    Args out(args.begin() + std::ptrdiff_t(std::min(from, args.size())), args.end());
    // Only the first "--" is removed; a later "--" stays as a file name.
    for (auto it = out.begin(); it != out.end(); ++it)
        if (*it == "--") {
            out.erase(it);
            break;
        }
    return out;
}

void PrintRecord(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += '\t';
        line += EscapeField(fields[i]);
    }
    line += '\n';
    // The whole record goes out in one fwrite, so it is never split by another write to stdout.
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace tavelo::cli

int main(int argc, char** argv) {
    using namespace tavelo;
    // Set before any command can write a file.
    IgnoreFileSizeSignal();
    // The user's decimal separator, then numbers are parsed and printed by our own code.
    if (std::setlocale(LC_ALL, "")) {
        const char* point = std::localeconv()->decimal_point;
        if (point && point[0] && !point[1]) SetDecimalSeparator(point[0]);
    }
    // LC_NUMERIC returns to "C", so the C library reads and writes numbers with '.' whatever the
    // user's locale.
    std::setlocale(LC_NUMERIC, "C");
    UseProgramDefaults();

    // Exit codes: 2 for usage problems, 1 for any other exception, otherwise the command's own
    // status.
    if (argc < 2) {
        cli::PrintUsage(std::cerr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        cli::PrintUsage(std::cout);
        return 0;
    }
    auto& commands = cli::Commands();
    auto it = commands.find(name);
    if (it == commands.end()) {
        std::cerr << "tavelo-cli: unknown command \"" << name << "\"\n";
        cli::PrintUsage(std::cerr);
        return 2;
    }
    cli::Args args(argv + 2, argv + argc);
    try {
        // stdout is flushed on every path before returning or writing to stderr, so records
        // already printed appear before any message.
        int rc = it->second.run(args);
        std::fflush(stdout);
        return rc;
    } catch (const cli::UsageError& e) {
        std::fflush(stdout);
        std::cerr << "tavelo-cli: " << e.what() << "\nUsage:\n" << it->second.usage << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::cerr << e.what() << "\n";
        return 1;
    }
}
