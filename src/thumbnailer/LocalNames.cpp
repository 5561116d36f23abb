/*
 * On Windows these are plain Qt conversions and QFileInfo look-ups. Elsewhere, PathFromLocal
 * decodes a name with Utf8Sequence and holds each byte that starts no valid sequence as U+DC00
 * plus the byte. LocalPath reverses this, so a listed name turned into a QString and back yields
 * the bytes readdir gave. Both the single look-up and the listing stat names relative to a
 * directory descriptor.
 */
#include "thumbnailer/LocalNames.h"

#ifdef _WIN32
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace tavelo {

#ifdef _WIN32

std::string LocalPath(const QString& path) { return path.toStdString(); }
QString PathFromLocal(const std::string& bytes) { return QString::fromStdString(bytes); }
QString DisplayName(const QString& name) { return name; }

namespace {
TLocalFileInfo InfoOf(const QFileInfo& fi) {
    TLocalFileInfo r;
    r.exists = fi.exists();
    if (!r.exists) return r;
    r.isDir = fi.isDir();
    r.isFile = fi.isFile();
    r.size = fi.size();
    r.modifiedMs = fi.lastModified().toMSecsSinceEpoch();
    r.changedMs = fi.metadataChangeTime().toMSecsSinceEpoch();
    const QDateTime born = fi.birthTime();
    r.bornMs = born.isValid() ? born.toMSecsSinceEpoch() : r.changedMs;
    return r;
}
}  // namespace

TLocalFileInfo LocalFileInfo(const QString& path) { return InfoOf(QFileInfo(path)); }

std::vector<TLocalEntry> ListLocalFolder(const QString& folder, bool files, bool folders) {
    std::vector<TLocalEntry> out;
    // Without QDir::Hidden in the filter, Qt leaves hidden entries out.
    QDir::Filters filter = QDir::NoDotAndDotDot;
    if (files) filter |= QDir::Files;
    if (folders) filter |= QDir::Dirs;
    QDirIterator it(folder, filter);
    while (it.hasNext()) {
        it.next();
        out.push_back({it.fileName(), InfoOf(it.fileInfo())});
    }
    return out;
}

#else

namespace {

// The length of the valid UTF-8 sequence at s (n bytes left) and its code
// point; 0 when the bytes there are not one (overlong forms, surrogates and
// values above U+10FFFF are not).
int Utf8Sequence(const unsigned char* s, size_t n, char32_t& cp) {
    // For example, E2 82 AC: the lead gives len 3 and cp 0x02, then cp becomes 0x82 and then
    // 0x20AC. This is at least 0x800, so the result is 3.
    const unsigned char b = s[0];
    int len;
    char32_t min;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) len = 2, cp = b & 0x1F, min = 0x80;
    else if ((b & 0xF0) == 0xE0) len = 3, cp = b & 0x0F, min = 0x800;
    else if ((b & 0xF8) == 0xF0) len = 4, cp = b & 0x07, min = 0x10000;
    else return 0;
    // A sequence cut off by the end of the name counts as invalid and is not read past.
    if (n < size_t(len)) return 0;
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Only bytes 0x80..0xFF are ever escaped, since every byte below 0x80 is valid on its own.
bool IsEscapedByte(char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; }

int64_t Ms(const timespec& t) { return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

TLocalFileInfo InfoOf(int dirFd, const char* name) {
    TLocalFileInfo r;
    struct stat st;
    // Flags 0 follow symbolic links. On failure every field keeps its zero default and exists
    // stays false.
    if (::fstatat(dirFd, name, &st, 0) != 0) return r;
    r.exists = true;
    r.isDir = S_ISDIR(st.st_mode);
    r.isFile = S_ISREG(st.st_mode);
    r.size = int64_t(st.st_size);
    r.modifiedMs = Ms(st.st_mtim);
    r.changedMs = Ms(st.st_ctim);
    r.bornMs = r.changedMs;
#ifdef STATX_BTIME
    struct statx sx;
    // The birth time is used only when the file system reports it in stx_mask.
    if (::statx(dirFd, name, 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        r.bornMs = int64_t(sx.stx_btime.tv_sec) * 1000 + sx.stx_btime.tv_nsec / 1000000;
#endif
    return r;
}

}  // namespace

std::string LocalPath(const QString& path) {
    std::string out;
    out.reserve(size_t(path.size()));
    const char16_t* u = reinterpret_cast<const char16_t*>(path.utf16());
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. Pairs are checked first, so the low half of a pair is
        // never taken as an escaped byte.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(u[i + 1]) - 0xDC00));
            ++i;
        } else if (IsEscapedByte(c)) {
            // For example, U+DCE9 goes back to the single byte 0xE9.
            out += char(c - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

QString PathFromLocal(const std::string& bytes) {
    QString out;
    out.reserve(qsizetype(bytes.size()));
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        char32_t cp = 0;
        const int len = Utf8Sequence(s + i, n - i, cp);
        // Only the first byte is escaped and decoding resumes at the next one, so valid text after
        // a bad byte still reads as text.
        if (len == 0) {
            out += QChar(char16_t(0xDC00 + s[i]));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += QChar(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out += QChar(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out += QChar(char16_t(cp));
        }
        i += size_t(len);
    }
    return out;
}

QString DisplayName(const QString& name) {
    QString out = name;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out.at(i).unicode();
        // A character in the escape range right after a high surrogate is the low half of a real
        // pair and stays.
        const bool paired = i > 0 && out.at(i - 1).isHighSurrogate();
        if (IsEscapedByte(c) && !paired) out[i] = QChar(char16_t(0xFFFD));
    }
    return out;
}

TLocalFileInfo LocalFileInfo(const QString& path) { return InfoOf(AT_FDCWD, LocalPath(path).c_str()); }

std::vector<TLocalEntry> ListLocalFolder(const QString& folder, bool files, bool folders) {
    std::vector<TLocalEntry> out;
    DIR* d = ::opendir(LocalPath(folder).c_str());
    if (!d) return out;
    // Names are looked up relative to the open directory, so no path is joined and each name
    // reaches fstatat exactly as read.
    const int fd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (name[0] == '.') continue;  // ".", ".." and hidden entries
        const TLocalFileInfo info = InfoOf(fd, name);
        // An entry gone between readdir and fstatat, or one that is neither a regular file nor a
        // folder, is left out.
        if (!info.exists || !((files && info.isFile) || (folders && info.isDir))) continue;
        out.push_back({PathFromLocal(name), info});
    }
    ::closedir(d);
    return out;
}

#endif

}  // namespace tavelo
