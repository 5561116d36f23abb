/*
 * Runs one photo decode across a process boundary. DecodeInWorker starts the worker with --decode,
 * writes a single request and closes its input; the worker's RunDecodeRequest decodes it and
 * answers in the header's order. Both sides carry the parameter set as a TMemoryStream, written by
 * SaveToStream and read by LoadFromStream, so the two must stay in step.
 */
#include "thumbnailer/DecodeJob.h"

#include <QByteArray>
#include <QProcess>
#include <cstdlib>

#include "core/base/EIEException.h"
#include "core/base/Stream.h"
#include "core/io/ImageIO.h"

namespace tavelo::thumbs {

namespace {

bool ReadFully(std::FILE* in, std::string& to, size_t n) {
    to.resize(n);
    return n == 0 || std::fread(to.data(), 1, n, in) == n;
}

bool WriteFully(std::FILE* out, const void* data, size_t n) { return n == 0 || std::fwrite(data, 1, n, out) == n; }

std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// A worker that neither answers nor ends within this long is stopped.
constexpr int kQuietLimitMs = 120000;

}  // namespace

int RunDecodeRequest(std::FILE* in, std::FILE* out) {
    char head[64] = {};
    // The header line must fit in 63 characters. Both lengths are bounded before any buffer is
    // sized: the path must be 1 to 65536 bytes and the parameters at most 64 MiB. A request that
    // cannot be read exits with 2 and gets no answer.
    if (!std::fgets(head, sizeof head, in)) return 2;
    unsigned long long pathLen = 0, paramsLen = 0;
    if (std::sscanf(head, "%llu %llu", &pathLen, &paramsLen) != 2 || pathLen == 0 || pathLen > 65536 ||
        paramsLen > (64u << 20))
        return 2;
    std::string path, paramBytes;
    if (!ReadFully(in, path, size_t(pathLen)) || !ReadFully(in, paramBytes, size_t(paramsLen))) return 2;
    const QByteArray crashOn = qgetenv("TAVELO_THUMBNAILER_CRASH_ON");
    // When TAVELO_THUMBNAILER_CRASH_ON is set and occurs in the path, the worker aborts before
    // decoding, and the window side sees this as a crash exit.
    if (!crashOn.isEmpty() && QByteArray::fromStdString(path).contains(crashOn)) std::abort();

    TIEImageIO io;
    TIEBitmap bmp;
    try {
        TMemoryStream ps(std::move(paramBytes));
        io.Params.LoadFromStream(ps);
        io.AcceptDamaged = true;
        io.LoadFromFile(path, bmp);
    } catch (const std::exception& e) {
        // Line breaks in the message become spaces, so the answer stays a single line that the
        // window can split after "FAIL ".
        std::fprintf(out, "FAIL %s\n", OneLine(e.what()).c_str());
        std::fflush(out);
        return 0;
    }
    TMemoryStream answer;
    io.Params.SaveToStream(answer);
    std::fprintf(out, "OK %d %d %d %d %zu\n", bmp.Width(), bmp.Height(), bmp.HasAlpha() ? 1 : 0, io.Damaged ? 1 : 0,
                 answer.Data().size());
    // The pixels are bmp.ByteSize() bytes and the alpha plane is one byte per pixel. The reader
    // sizes its own bitmap from the width and height and expects the same counts.
    if (!WriteFully(out, answer.Data().data(), answer.Data().size()) || !WriteFully(out, bmp.Bits(), bmp.ByteSize()) ||
        (bmp.HasAlpha() && !WriteFully(out, bmp.AlphaRow(0), size_t(bmp.Width()) * size_t(bmp.Height()))))
        return 2;
    std::fflush(out);
    return 0;
}

void DecodeInWorker(const QString& program, const std::string& file, const TIOParams& base, TIEBitmap& bitmap,
                    TIOParams& params, bool& damaged) {
    QProcess worker;
    worker.setProgram(program);
    worker.setArguments({QStringLiteral("--decode")});
    worker.setStandardErrorFile(QProcess::nullDevice());
    worker.start();
    if (!worker.waitForStarted(30000))
        throw EIEException("The decoding process could not be started: " + worker.errorString().toStdString());
    TMemoryStream ps;
    base.SaveToStream(ps);
    QByteArray request = QByteArray::number(qulonglong(file.size())) + ' ' +
                         QByteArray::number(qulonglong(ps.Data().size())) + '\n';
    request += QByteArray::fromStdString(file);
    request += QByteArray::fromStdString(ps.Data());
    worker.write(request);
    worker.closeWriteChannel();

    // Builds, without throwing, the reason no full answer came. A worker still running after 2 s
    // is killed and reported as too slow, a crash exit is reported as a crash, and anything else
    // as an ended worker.
    auto ended = [&]() -> EIEException {
        if (worker.state() != QProcess::NotRunning && !worker.waitForFinished(2000)) {
            worker.kill();
            worker.waitForFinished(2000);
            return EIEException("The decoding process took too long on this file");
        }
        if (worker.exitStatus() == QProcess::CrashExit)
            return EIEException("The decoding process stopped on this file (it crashed or ran out of memory)");
        return EIEException("The decoding process ended without an answer");
    };
    // Reads can return only part of the data, so this loops, waiting up to kQuietLimitMs each time
    // the buffer is empty.
    auto readExactly = [&](char* to, qint64 n) {
        while (n > 0) {
            if (worker.bytesAvailable() == 0 && !worker.waitForReadyRead(kQuietLimitMs)) throw ended();
            const qint64 got = worker.read(to, n);
            if (got < 0) throw ended();
            to += got;
            n -= got;
        }
    };
    while (!worker.canReadLine()) {
        if (!worker.waitForReadyRead(kQuietLimitMs)) throw ended();
    }
    const QByteArray line = worker.readLine().trimmed();
    if (line.startsWith("FAIL ")) {
        worker.waitForFinished(2000);
        throw EIEException(line.mid(5).toStdString());
    }
    const QList<QByteArray> f = line.split(' ');
    bool ok = f.size() == 6 && f[0] == "OK";
    // For example, "OK 640 480 1 0 2048" gives a 640×480 bitmap with alpha, not damaged, followed
    // by 2048 parameter bytes. A field that is not a number reads as 0 and is refused.
    const int w = ok ? f[1].toInt() : 0, h = ok ? f[2].toInt() : 0;
    const qint64 streamLen = ok ? f[5].toLongLong() : -1;
    if (!ok || w <= 0 || h <= 0 || streamLen < 0 || streamLen > (qint64(64) << 20))
        throw EIEException("The decoding process gave an answer that cannot be read");
    std::string paramBytes(size_t(streamLen), '\0');
    readExactly(paramBytes.data(), streamLen);
    TIEBitmap out;
    out.Allocate(w, h);
    readExactly(reinterpret_cast<char*>(out.Bits()), qint64(out.ByteSize()));
    if (f[3] == "1") {
        out.EnsureAlpha();
        readExactly(reinterpret_cast<char*>(out.AlphaRow(0)), qint64(w) * qint64(h));
    }
    TMemoryStream ps2(std::move(paramBytes));
    TIOParams decoded;
    decoded.LoadFromStream(ps2);
    worker.waitForFinished(5000);
    // The caller's outputs change only here, after the whole answer was read, so any earlier throw
    // leaves them as they were.
    bitmap.SwapPixels(out);
    params = std::move(decoded);
    damaged = f[4] == "1";
}

}  // namespace tavelo::thumbs
