#pragma once
// Thumbnails already in the desktop's cache are read on threads of this process (small
// PNG files, read by every file manager the same way); the others are made by a small
// pool of tavelo-thumbnailer processes fed through pipes. A worker that dies
// or overruns its time on a file is replaced, and that file is remembered as
// unreadable for the rest of the session. Without the worker program the same
// jobs run on threads of this process.
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class QThreadPool;

namespace tavelo {

class TThumbnailPool : public QObject {
    Q_OBJECT
public:
    explicit TThumbnailPool(QObject* parent = nullptr);
    ~TThumbnailPool() override;

    // Queues a thumbnail of `px` device pixels (a repeated request only updates the size).
    void Request(const QString& path, int px);
    // Moves these queued requests to the front, in this order (the visible thumbnails).
    void Prioritize(const QStringList& paths);
    // Drops every queued request; thumbnails in the making still arrive.
    void CancelPending();
    bool IsKnownUnreadable(const QString& path) const;
    // Why a file is refused: it ran over its time (signal 0), or a worker
    // died on it twice by this signal. False for a file not refused.
    bool UnreadableReason(const QString& path, bool* timedOut, int* signal) const;
    // How many times a worker may be stopped from outside while it holds one
    // file before that file is given up for now (not refused).
    static constexpr int kOutsideStops = 3;
    int PendingCount() const { return int(fQueue.size()); }

    // The worker program: $TAVELO_THUMBNAILER, else beside this program.
    static QString WorkerProgram();
    // Longest time one file may take before its worker is stopped.
    int TimeLimitMs = 20000;
    // Number of workers (at most); set before the first request.
    int WorkerCount = 2;
    // The key of a photo file, called on other threads (the window's key
    // cache, so a file is read in full once); unset: computed each time.
    std::function<std::string(const std::string& path)> KeyOf;

signals:
    // edited: the photo's stored adjustments are rendered on the image.
    void ready(const QString& path, const QImage& image, const QSize& original, int px, bool edited);
    void failed(const QString& path);

private:
    struct Job {
        QString path;
        int px = 0;
        QString adjustmentFolder;  // where the photo's chain is looked for (empty: nowhere)
        QString chainFile;         // the photo's stored chain, once looked up
        int attempts = 0;      // workers that died on it by a fault of their own so far
        int outsideStops = 0;  // workers stopped from outside while they held it
    };
    struct Worker {
        QProcess* proc = nullptr;
        QTimer* timer = nullptr;
        bool busy = false;
        bool timedOut = false;
        Job job;
        quint64 id = 0;
        QByteArray buf;
    };

    void Dispatch();
    bool StartWorker(Worker& w);
    void Send(Worker& w, const Job& job);
    void OnOutput(Worker& w);
    void OnDied(Worker* w);
    void RunInProcess(const Job& job);
    void Probe(const Job& job);

    QList<Job> fQueue;
    QHash<QString, int> fQueued;  // path -> requested pixels
    std::vector<std::unique_ptr<Worker>> fWorkers;
    struct TBad {
        bool timedOut = false;
        int signal = 0;
    };
    QHash<QString, TBad> fBad;
    quint64 fNextId = 1;
    bool fInProcess = false;
    int fInProcessRunning = 0;
    QThreadPool* fThreads = nullptr;
    QThreadPool* fProbes = nullptr;
    quint64 fGeneration = 0;  // bumped by CancelPending: cache misses of older requests are dropped
};

}  // namespace tavelo
