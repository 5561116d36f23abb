#pragma once
// Renders the viewer's effects chain on a worker thread while the user drags a
// control: the window thread only takes a copy of the slots (a few hundred
// bytes) and later swaps the finished frame in, so it never waits for the
// chain. Requests made while a frame renders replace each other: only the
// newest is rendered next, the ones in between are dropped.
#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QTimer;

namespace tavelo {

class TImageEnView;
class TIEBitmap;

class TPreviewRenderer : public QObject {
    Q_OBJECT
public:
    // Attaches to the view: its chain is rendered here from now on.
    explicit TPreviewRenderer(TImageEnView* view, QObject* parent = nullptr);
    ~TPreviewRenderer() override;

    // --- the debounced preview update ---
    QTimer* TimerUpdate = nullptr;
    bool FPreviewUpdatePending = false, FPreviewUpdateInProgress = false;
    int32_t FPreviewUpdateInterval = 15;
    void SchedulePreviewUpdate(bool immediate);
    void TimerUpdateTimer();
    // Stops the timer and forgets a pending update.
    void StopTimer();
    // The preview work a timer run does (set by the current photo); tests may replace it.
    std::function<void()> RunPreviewUpdate;

    // Takes the chain as it is now and renders it in the background.
    void Request();
    // Blocks until no frame is waiting or rendering, then shows the last one
    // (tests, and code that needs the rendered pixels at once).
    void Flush();

    // Statistics for benchmarks and tests.
    int FramesShown() const { return fShown; }
    int FramesRendered() const;
    int FramesDropped() const;
    // Processor time the worker spent rendering, in milliseconds.
    double RenderCpuMs() const;

public:
    struct TSource;
    struct TJob;
    struct TFrame;

private:
    void Run();
    void Deliver(std::shared_ptr<TFrame> frame);
    std::shared_ptr<const TSource> SourceFor(uint64_t serial);

    QPointer<TImageEnView> fView;
    std::shared_ptr<const TSource> fSource;  // the window thread's copy of the source
    uint64_t fSeq = 0;
    uint64_t fShownSeq = 0;
    int fShown = 0;

    mutable std::mutex fMutex;
    std::condition_variable fWake, fDone;
    std::unique_ptr<TJob> fPending;
    std::shared_ptr<TFrame> fLastFrame;  // finished, not yet shown
    std::shared_ptr<TFrame> fSpare;      // a shown frame's store, filled again by the next one
    bool fBusy = false, fStop = false;
    int fRendered = 0, fDropped = 0;
    double fRenderCpuMs = 0;
    std::thread fThread;
};

}  // namespace tavelo
