// tavelo-thumbnailer: makes thumbnails for the window, one request at a time, so a
// decoder that crashes or runs away on some file takes down this process only.
//
// Request on stdin:  "<id> <pixels> <path length> [<chain file length>]\n" followed by the
//                    path's bytes as the system has them (and the photo's stored chain
//                    file's, to render it).
// Answer on stdout:  "<id> OK <w> <h> <original w> <original h> <bytes per pixel> <edited 0/1>\n"
//                    followed by w*h*bytes pixels, or "<id> FAIL\n".
//
// With --decode it decodes one whole photo for the window instead (see DecodeJob.h).
#include <sys/resource.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/AtomicFile.h"
#include "thumbnailer/DecodeJob.h"
#include "thumbnailer/ThumbJob.h"
#include "thumbnailer/LocalNames.h"

namespace {

// Enough for the largest bitmap the decoders accept plus their working memory.
constexpr rlim_t kMemoryLimit = rlim_t(3) << 30;

bool ReadLine(std::FILE* in, QByteArray& line) {
    line.clear();
    for (int c; (c = std::fgetc(in)) != EOF;) {
        if (c == '\n') return true;
        line.append(char(c));
        if (line.size() > 64) return false;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Over a file-size limit a cache write fails instead of ending the worker.
    tavelo::IgnoreFileSizeSignal();
    rlimit mem{kMemoryLimit, kMemoryLimit};
    setrlimit(RLIMIT_AS, &mem);
    rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    // Each worker decodes one file at a time; the pool provides the parallelism.
    setenv("VIPS_CONCURRENCY", "1", 1);
    // Tests ask a worker to die, or to hang, on a given file to prove the window survives it.
    const QByteArray crashOn = qgetenv("TAVELO_THUMBNAILER_CRASH_ON");
    const QByteArray hangOn = qgetenv("TAVELO_THUMBNAILER_HANG_ON");

    // Answers go to a private copy of stdout; whatever a library prints goes to stderr.
    std::FILE* out = fdopen(dup(1), "wb");
    if (!out) return 2;
    dup2(2, 1);
    if (argc > 1 && std::strcmp(argv[1], "--decode") == 0) {
        setenv("VIPS_CONCURRENCY", "2", 1);  // the window waits for this one photo
        return tavelo::thumbs::RunDecodeRequest(stdin, out);
    }

    QByteArray line;
    while (ReadLine(stdin, line)) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 3 && f.size() != 4) return 2;
        const QByteArray id = f[0];
        const int px = f[1].toInt();
        const qsizetype len = f[2].toLongLong();
        const qsizetype chainLen = f.size() == 4 ? f[3].toLongLong() : 0;
        if (len <= 0 || len > 65536 || px <= 0 || px > 4096 || chainLen < 0 || chainLen > 65536) return 2;
        QByteArray path(len, '\0');
        if (std::fread(path.data(), 1, size_t(len), stdin) != size_t(len)) return 2;
        QByteArray chain(chainLen, '\0');
        if (chainLen > 0 && std::fread(chain.data(), 1, size_t(chainLen), stdin) != size_t(chainLen)) return 2;
        if (!crashOn.isEmpty() && path.contains(crashOn)) std::abort();
        if (!hangOn.isEmpty() && path.contains(hangOn))
            for (;;) pause();

        const tavelo::thumbs::TThumbResult r = tavelo::thumbs::MakeThumbnail(tavelo::PathFromLocal(path.toStdString()), px,
                                                                       tavelo::PathFromLocal(chain.toStdString()));
        if (!r.ok) {
            std::fprintf(out, "%s FAIL\n", id.constData());
        } else {
            const QImage& img = r.image;
            const int bytes = img.format() == QImage::Format_RGBA8888 ? 4 : 3;
            std::fprintf(out, "%s OK %d %d %d %d %d %d\n", id.constData(), img.width(), img.height(),
                         r.original.isValid() ? r.original.width() : 0, r.original.isValid() ? r.original.height() : 0,
                         bytes, r.edited ? 1 : 0);
            for (int y = 0; y < img.height(); ++y)
                std::fwrite(img.constScanLine(y), 1, size_t(img.width()) * size_t(bytes), out);
        }
        std::fflush(out);
    }
    return 0;
}
