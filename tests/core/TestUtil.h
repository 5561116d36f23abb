#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/io/ImageIO.h"

namespace tavelo::test {

// A fresh folder under the test's temporary HOME, removed at scope exit.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tavelo-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the command-line tool with a shell-quoted argument string.
inline RunResult RunCli(const std::string& args) {
    TempDir tmp;
    const std::string errFile = tmp.file("stderr");
    const std::string cmd = std::string(TAVELO_CLI) + " " + args + " 2>" + errFile;
    RunResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (FILE* e = std::fopen(errFile.c_str(), "rb")) {
        while ((n = std::fread(buf, 1, sizeof buf, e)) > 0) r.err.append(buf, n);
        std::fclose(e);
    }
    return r;
}

// Single-quotes a string for the shell.
inline std::string Q(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'') r += "'\\''";
        else r += c;
    }
    return r + "'";
}

// Whether a program of that name is on the PATH.
inline bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command and returns its standard output and error.
inline std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// Reads an image file; with params, reads with those and hands back what the reader set.
inline std::unique_ptr<TIEBitmap> Load(const std::string& file, TIOParams* params = nullptr) {
    TIEImageIO io;
    if (params) io.Params = *params;
    auto b = std::make_unique<TIEBitmap>();
    io.LoadFromFile(file, *b);
    if (params) *params = io.Params;
    return b;
}

}  // namespace tavelo::test
