/*
 * Writes files by filling a temporary beside the target and renaming it over the target, and names
 * those temporaries so that leftovers can be traced to their writer process. TemporaryNameFor
 * builds the name from a fixed prefix, the process id, a per-process random salt and a counter.
 * IsTemporaryName parses that name back, and RemoveStaleTemporaries uses the parsed id with
 * ProcessAlive to decide what to delete. The read helpers refuse anything but a regular file, and
 * on POSIX they open without blocking and check the type again on the open descriptor.
 */
#include "core/base/AtomicFile.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <process.h>
#endif

namespace tavelo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTempPrefix = ".~tavelo-";

long ProcessId() {
#ifndef _WIN32
    return long(::getpid());
#else
    return long(_getpid());
#endif
}

// Whether a process of that id still runs on this machine.
bool ProcessAlive(long pid) {
#ifndef _WIN32
    // A pid of zero or less would make kill address a process group, so such ids count as gone.
    if (pid <= 0) return false;
    // Signal 0 only tests for existence; EPERM means the process exists under another user, so it
    // counts as alive.
    if (::kill(pid_t(pid), 0) == 0) return true;
    return errno == EPERM;
#else
    (void)pid;
    return true;  // no cheap check here: never take a live writer's file
#endif
}

}  // namespace

std::string TemporaryNameFor(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    // One salt per process, of which 16 bits go into the name; with the pid and counter it keeps
    // names apart within a run and across runs that reuse a pid.
    static const unsigned salt = std::random_device{}();
    const fs::path p(target);
    char tag[64];
    // Example: pid 4242, salt bits 0x1a2b, counter 7 and target "/p/img.jpg" give
    // "/p/.~tavelo-4242-1a2b7-img.jpg".
    std::snprintf(tag, sizeof tag, "%s%ld-%x%x-", kTempPrefix.data(), ProcessId(), salt & 0xFFFFu,
                  counter.fetch_add(1));
    return (p.parent_path() / (tag + p.filename().string())).string();
}

bool IsTemporaryName(std::string_view name, long* pid) {
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return false;
    size_t i = kTempPrefix.size();
    long id = 0;
    const size_t digits = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - digits < 10) id = id * 10 + (name[i++] - '0');
    if (i == digits || i >= name.size() || name[i] != '-') return false;
    const size_t hex = ++i;
    while (i < name.size() && std::isxdigit(static_cast<unsigned char>(name[i]))) ++i;
    // The id must be followed by '-', at least one hex digit and another '-'; what follows that is
    // not checked.
    if (i == hex || i >= name.size() || name[i] != '-') return false;
    if (pid) *pid = id;
    return true;
}

int RemoveStaleTemporaries(const std::string& folder) {
    int removed = 0;
    std::error_code ec;
    // An empty folder means the current one; an unreadable folder sets ec, the loop never runs and
    // 0 is returned.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        long pid = 0;
        if (!IsTemporaryName(it->path().filename().string(), &pid)) continue;
        std::error_code e2;
        // is_regular_file follows links, so is_symlink is checked too and a link named like a
        // temporary is skipped.
        if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
        // A live writer's files are kept; on Windows this keeps every temporary.
        if (ProcessAlive(pid)) continue;
        if (fs::remove(it->path(), e2)) ++removed;
    }
    return removed;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
    const fs::path target(path);
    const std::string temp = TemporaryNameFor(path);
#ifndef _WIN32
    // O_EXCL makes open fail if the name already exists rather than write through a file or link
    // found there.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("Cannot create file \"" + path + "\": " + std::strerror(errno));
    size_t done = 0;
    // write may store fewer bytes than asked, so it loops until all are written and retries after
    // EINTR.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            throw std::runtime_error("Cannot write file \"" + path + "\": " + std::strerror(e));
        }
        done += size_t(n);
    }
    // fsync puts the data on disk before the rename points the name at it; a failing close counts
    // as a failed write.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        throw std::runtime_error("Cannot write file \"" + path + "\": " + std::strerror(e));
    }
#else
    {
        // The stream is closed at the end of this block, before the rename below.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("Cannot create file \"" + path + "\"");
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            fs::remove(temp, ec);
            throw std::runtime_error("Cannot write file \"" + path + "\"");
        }
    }
#endif
    std::error_code ec;
    // rename replaces an existing target; on failure the temporary is removed and the target is
    // left as it was.
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignore;
        fs::remove(temp, ignore);
        throw std::runtime_error("Cannot replace file \"" + path + "\": " + ec.message());
    }
}

void IgnoreFileSizeSignal() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

std::FILE* TryOpenRegularFile(const std::string& path, std::string* reason) {
    std::error_code ec;
    // status follows links, so a link to a regular file is accepted.
    const fs::file_status st = fs::status(path, ec);
    if (ec) {
        if (reason) *reason = ec.message();
        return nullptr;
    }
    if (!fs::is_regular_file(st)) {
        if (reason) *reason = fs::is_directory(st) ? "Is a directory" : "Not a regular file";
        return nullptr;
    }
#ifndef _WIN32
    // O_NONBLOCK keeps open from waiting on a FIFO swapped in after the check above; O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (reason) *reason = std::strerror(errno);
        return nullptr;
    }
    struct stat fst {};
    // The type is checked again on the opened descriptor, the object that will actually be read.
    if (::fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
        ::close(fd);
        if (reason) *reason = "Not a regular file";
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    // No FILE owns the descriptor when fdopen fails, so it is closed here.
    if (!f) {
        if (reason) *reason = std::strerror(errno);
        ::close(fd);
    }
    return f;
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f && reason) *reason = std::strerror(errno);
    return f;
#endif
}

std::FILE* OpenRegularFile(const std::string& path) {
    std::string reason;
    std::FILE* f = TryOpenRegularFile(path, &reason);
    if (!f) throw std::runtime_error("Cannot open file \"" + path + "\": " + reason);
    return f;
}

std::string ReadWholeFile(const std::string& path) {
    // The file is closed by fclose on every path, including the throw below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(OpenRegularFile(path), &std::fclose);
    std::string data;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) data.append(buf, n);
    // fread returns 0 at end of file and on error alike; ferror tells them apart.
    if (std::ferror(f.get())) throw std::runtime_error("Cannot read file \"" + path + "\": " + std::strerror(errno));
    return data;
}

}  // namespace tavelo
