/*
 * Produces thumbnails for paths on request, first from a cache and otherwise in separate worker
 * processes. Request merges repeated requests in fQueued, which holds the largest size asked for
 * each pending path, and Probe checks the cache on two pool threads; results come back to the
 * pool's own thread, where hits are emitted and misses are appended to fQueue. Dispatch hands
 * queued jobs to idle workers over standard input, OnOutput parses each reply's header and pixels,
 * and OnDied retries or records in fBad the files whose workers die. When the worker program
 * cannot start, jobs run on threads in this process instead through RunInProcess. fGeneration lets
 * CancelPending discard the cache misses of probes already running.
 */
#include "app/widgets/ThumbnailPool.h"

#include <QCoreApplication>
#include <QSet>
#include <csignal>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include "app/platform/KnownFolders.h"
#include "core/io/FileMD5.h"
#include "thumbnailer/ThumbJob.h"
#include "thumbnailer/LocalNames.h"

namespace tavelo {

namespace {
// Absolute paths, so two spellings of one relative path share one queue entry and one fBad entry.
QString Normal(const QString& path) { return QFileInfo(path).absoluteFilePath(); }
}  // namespace

TThumbnailPool::TThumbnailPool(QObject* parent) : QObject(parent) {}

TThumbnailPool::~TThumbnailPool() {
    for (auto& w : fWorkers) {
        if (!w->proc) continue;
        // Disconnecting first keeps finished() from reaching OnDied during the shutdown.
        w->proc->disconnect(this);
        w->proc->closeWriteChannel();  // a worker ends when its input does
        if (!w->proc->waitForFinished(200)) {
            w->proc->kill();
            w->proc->waitForFinished(500);
        }
    }
    fQueue.clear();
    // Unstarted probes are dropped and running ones awaited, since their tasks capture this.
    if (fProbes) {
        fProbes->clear();
        fProbes->waitForDone();
    }
    if (fThreads) fThreads->waitForDone();
}

QString TThumbnailPool::WorkerProgram() {
    // The environment variable, when set, overrides the program next to the executable.
    const QString env = qEnvironmentVariable("TAVELO_THUMBNAILER");
    if (!env.isEmpty()) return env;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tavelo-thumbnailer");
}

void TThumbnailPool::Request(const QString& path, int px) {
    const QString p = Normal(path);
    // A file already marked unreadable fails at once, without new work.
    if (fBad.contains(p)) {
        emit failed(p);
        return;
    }
    auto it = fQueued.find(p);
    if (it != fQueued.end()) {
        // The size only grows: after 128 and then 256 the job asks for 256, and a later request
        // for 96 leaves it at 256.
        if (px > *it) {
            *it = px;
            for (Job& j : fQueue)
                if (j.path == p) j.px = px;
        }
    } else {
        fQueued.insert(p, px);
        // While probing, the path is in fQueued but not yet in fQueue; the size read back from
        // fQueued picks up any increase made in the meantime.
        Probe(Job{p, px, AdjustmentFolder});
    }
}

void TThumbnailPool::Probe(const Job& job) {
    if (!fProbes) {
        fProbes = new QThreadPool(this);
        fProbes->setMaxThreadCount(2);
    }
    const quint64 generation = fGeneration;
    // KeyOf is copied so that the task does not read the member from its thread.
    const auto keyOf = KeyOf;
    fProbes->start([this, job, generation, keyOf] {
        Job found = job;
        // The chain file exists only when an adjustment folder is set; its key comes from KeyOf
        // when set, otherwise from FileMD5Hex.
        if (!job.adjustmentFolder.isEmpty()) {
            const std::string name = LocalPath(job.path);
            found.chainFile = thumbs::ChainFileOf(job.adjustmentFolder, keyOf ? keyOf(name) : FileMD5Hex(name));
        }
        thumbs::TThumbResult r;
        const bool inCache = thumbs::FromCache(found.path, found.px, found.chainFile, r);
        QMetaObject::invokeMethod(
            this,
            [this, job = found, generation, inCache, r] {
                if (inCache) {
                    // After a cancel, fQueued may hold a newer request for the same path, which an
                    // old probe must not remove; cache hits are still emitted.
                    if (generation == fGeneration) fQueued.remove(job.path);
                    if (r.ok) emit ready(job.path, r.image, r.original, job.px, r.edited);
                    else emit failed(job.path);
                    return;
                }
                // Not in the cache: a worker makes it, unless the request was withdrawn.
                if (generation != fGeneration || !fQueued.contains(job.path)) return;
                Job next = job;
                next.px = fQueued.value(job.path);
                fQueue.append(next);
                Dispatch();
            },
            Qt::QueuedConnection);
    });
}

void TThumbnailPool::Prioritize(const QStringList& paths) {
    if (fQueue.isEmpty() || paths.isEmpty()) return;
    QHash<QString, int> wanted;
    for (int i = 0; i < paths.size(); ++i) wanted.insert(Normal(paths[i]), i);
    QList<Job> front, rest;
    front.reserve(paths.size());
    rest.reserve(fQueue.size());
    // Listed paths move to the front in the order given; the other jobs keep their order, and
    // listed paths that are not queued are ignored.
    for (Job& j : fQueue) (wanted.contains(j.path) ? front : rest).append(std::move(j));
    std::sort(front.begin(), front.end(),
              [&](const Job& a, const Job& b) { return wanted.value(a.path) < wanted.value(b.path); });
    fQueue = std::move(front);
    fQueue.append(rest);
}

void TThumbnailPool::CancelPending() {
    // Running probes then drop their misses; jobs already sent to workers or threads still finish
    // and emit.
    ++fGeneration;
    if (fProbes) fProbes->clear();
    fQueue.clear();
    fQueued.clear();
}

bool TThumbnailPool::IsKnownUnreadable(const QString& path) const { return fBad.contains(Normal(path)); }

bool TThumbnailPool::UnreadableReason(const QString& path, bool* timedOut, int* signal) const {
    const auto it = fBad.find(Normal(path));
    if (it == fBad.end()) return false;
    if (timedOut) *timedOut = it->timedOut;
    if (signal) *signal = it->signal;
    return true;
}

bool TThumbnailPool::StartWorker(Worker& w) {
    w.proc = new QProcess(this);
    // The worker's standard error is discarded.
    w.proc->setStandardErrorFile(QProcess::nullDevice());
    // Worker objects are owned by unique_ptr in fWorkers, so this pointer stays valid across
    // restarts.
    Worker* raw = &w;
    // The timer is created once per worker and reused for every process started on it.
    if (!w.timer) {
        w.timer = new QTimer(this);
        w.timer->setSingleShot(true);
        connect(w.timer, &QTimer::timeout, this, [raw] {
            raw->timedOut = true;
            if (raw->proc) raw->proc->kill();  // finished() follows and marks the file
        });
    }
    w.proc->start(WorkerProgram(), QStringList(), QIODevice::ReadWrite | QIODevice::Unbuffered);
    // After five seconds without a start, false sends Dispatch to the in-process fallback.
    if (!w.proc->waitForStarted(5000)) {
        w.proc->deleteLater();
        w.proc = nullptr;
        return false;
    }
    // Connected once it runs, so a failed start is handled here alone.
    connect(w.proc, &QProcess::readyReadStandardOutput, this, [this, raw] { OnOutput(*raw); });
    connect(w.proc, &QProcess::finished, this, [this, raw] { OnDied(raw); });
    connect(w.proc, &QProcess::errorOccurred, this, [this, raw](QProcess::ProcessError e) {
        // A crash can report both this error and finished(); the null check at the top of OnDied
        // makes the second call do nothing.
        if (e == QProcess::Crashed || e == QProcess::WriteError) OnDied(raw);
    });
    return true;
}

void TThumbnailPool::Send(Worker& w, const Job& job) {
    const QByteArray path = QByteArray::fromStdString(LocalPath(job.path));
    const QByteArray chain = QByteArray::fromStdString(LocalPath(job.chainFile));
    w.busy = true;
    w.timedOut = false;
    w.job = job;
    // Each job gets a new id, which the reply's first field must match.
    w.id = fNextId++;
    w.buf.clear();
    // Header "id px pathLength [chainLength]" then a newline, then the raw path and chain bytes;
    // example: id 7, px 256 and a 20-byte path with no chain give "7 256 20\n" followed by the 20
    // bytes.
    QByteArray msg = QByteArray::number(w.id) + ' ' + QByteArray::number(job.px) + ' ' +
                     QByteArray::number(path.size());
    if (!chain.isEmpty()) msg += ' ' + QByteArray::number(chain.size());
    msg += '\n' + path + chain;
    w.proc->write(msg);
    w.timer->start(TimeLimitMs);
}

void TThumbnailPool::Dispatch() {
    while (!fQueue.isEmpty()) {
        if (fInProcess) {
            // In-process mode runs at most WorkerCount jobs (at least 1) at a time.
            if (fInProcessRunning >= std::max(1, WorkerCount)) return;
            Job job = fQueue.takeFirst();
            fQueued.remove(job.path);
            RunInProcess(job);
            continue;
        }
        Worker* idle = nullptr;
        for (auto& w : fWorkers)
            if (!w->busy) {
                idle = w.get();
                break;
            }
        // New workers are added only up to WorkerCount; with all of them busy the jobs wait for a
        // reply or a death.
        if (!idle && int(fWorkers.size()) < std::max(1, WorkerCount)) {
            fWorkers.push_back(std::make_unique<Worker>());
            idle = fWorkers.back().get();
        }
        if (!idle) return;
        // A worker without a process, whether new or after a death, is started here; a failed
        // start switches the pool to in-process mode for good.
        if (!idle->proc && !StartWorker(*idle)) {
            // No worker program here (a portable copy without it): do the work on threads.
            fInProcess = true;
            continue;
        }
        Job job = fQueue.takeFirst();
        // Leaving fQueued means that a later Request for the same path starts a new probe.
        fQueued.remove(job.path);
        Send(*idle, job);
    }
}

void TThumbnailPool::OnOutput(Worker& w) {
    if (!w.proc) return;
    w.buf.append(w.proc->readAllStandardOutput());
    // Data accumulates across reads: a header or its pixels may arrive in pieces, so the loop
    // returns to wait for more and resumes on the next read.
    while (w.busy) {
        const qsizetype nl = w.buf.indexOf('\n');
        if (nl < 0) return;
        const QList<QByteArray> f = w.buf.left(nl).split(' ');
        if (f.size() < 2 || f[0].toULongLong() != w.id) {
            // Not our protocol: this worker is no longer trusted.
            w.proc->kill();
            return;
        }
        const QString path = w.job.path;
        // A good reply is "id OK width height originalWidth originalHeight bytesPerPixel edited";
        // any other status, or OK with another field count, fails this file.
        if (f[1] == "OK" && f.size() == 8) {
            const int width = f[2].toInt(), height = f[3].toInt(), bytes = f[6].toInt();
            if (width <= 0 || height <= 0 || width > 8192 || height > 8192 || (bytes != 3 && bytes != 4)) {
                w.proc->kill();
                return;
            }
            // Example: 256 by 170 at 3 bytes needs 768 * 170 = 130560 pixel bytes after the header
            // line.
            const qsizetype line = qsizetype(width) * bytes, need = line * height;
            if (w.buf.size() < nl + 1 + need) return;  // the pixels are still coming
            QImage img(width, height, bytes == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
            const char* src = w.buf.constData() + nl + 1;
            // Row by row, because QImage pads each scan line to a 4-byte boundary while the worker
            // sends the rows unpadded.
            for (int y = 0; y < height; ++y) memcpy(img.scanLine(y), src + qsizetype(y) * line, size_t(line));
            const QSize original(f[4].toInt(), f[5].toInt());
            const int px = w.job.px;
            const bool edited = f[7] == "1";
            w.buf.remove(0, nl + 1 + need);
            // The worker is idle before the signal, and the Dispatch after the loop sends it the
            // next job.
            w.busy = false;
            w.timer->stop();
            emit ready(path, img, original, px, edited);
        } else {
            w.buf.remove(0, nl + 1);
            w.busy = false;
            w.timer->stop();
            emit failed(path);
        }
    }
    Dispatch();
}

void TThumbnailPool::OnDied(Worker* w) {
    if (!w->proc) return;
    // A decoder's fault ends the worker with one of these signals; a kill, a
    // stop or a hang-up came from outside, and a plain exit or a broken pipe
    // is the worker's own business: none of those is the file's doing.
    const bool ended = w->proc->state() == QProcess::NotRunning;
    // exitCode is read as the signal number only for a crash exit.
    const bool crashed = ended && w->proc->exitStatus() == QProcess::CrashExit;
    const int signal = crashed ? w->proc->exitCode() : 0;
    static const QSet<int> kFaults = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};
    const bool fileFault = crashed && kFaults.contains(signal);
    w->proc->disconnect(this);
    w->proc->deleteLater();
    w->proc = nullptr;
    if (w->timer) w->timer->stop();
    if (w->busy) {
        w->busy = false;
        Job again = w->job;
        // A timeout or a fault signal skips this branch; any other death is retried at the front
        // of the queue until kOutsideStops is exceeded, and then fails without entering fBad, so a
        // later Request tries again.
        if (!w->timedOut && !fileFault) {
            // Not the file's doing: once more on a fresh worker, a few times.
            if (++again.outsideStops <= kOutsideStops) {
                fQueued.insert(again.path, again.px);
                fQueue.prepend(again);
            } else {
                emit failed(again.path);  // given up for now, not refused
            }
        } else if (again.attempts == 0 && !w->timedOut) {
            // Once more on a fresh worker, alone: only a second fault blames the file.
            again.attempts = 1;
            fQueued.insert(again.path, again.px);
            fQueue.prepend(again);
        } else {
            // The file killed its worker twice, or ran over its time: never given to a worker again.
            fBad.insert(w->job.path, TBad{w->timedOut, signal});
            emit failed(w->job.path);
        }
    }
    // Restart on the next request, from the event loop (not inside QProcess's signal).
    QTimer::singleShot(0, this, [this] { Dispatch(); });
}

void TThumbnailPool::RunInProcess(const Job& job) {
    if (!fThreads) {
        fThreads = new QThreadPool(this);
        // The thread count is fixed when the pool is created; a later WorkerCount does not change
        // it.
        fThreads->setMaxThreadCount(std::max(1, WorkerCount));
    }
    ++fInProcessRunning;
    QPointer<TThumbnailPool> self(this);
    fThreads->start([self, job] {
        const thumbs::TThumbResult r = thumbs::MakeThumbnail(job.path, job.px, job.chainFile);
        // QPointer stops results once the pool object is destroyed; jobs here have no time limit
        // and never enter fBad.
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, job, r] {
                if (!self) return;
                // The count is adjusted on the pool's thread, where Dispatch reads it.
                --self->fInProcessRunning;
                if (r.ok) emit self->ready(job.path, r.image, r.original, job.px, r.edited);
                else emit self->failed(job.path);
                self->Dispatch();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace tavelo
