#pragma once
// The live preview: the one place that decides when the viewer's effects chain
// is rendered, and the worker thread that renders it. The window thread only
// takes a copy of the slots (a few hundred bytes) and later swaps the finished
// frame in, so it never waits for the chain.
//
// A request that comes while no frame renders waits until the last render
// started four thirds of that render's time ago (as the worker measured it,
// within 15..250 ms), so a burst of edits gives one render per wait; after a
// quiet spell, or when immediate, it goes at once. Requests made while a
// frame renders replace each other: as soon as the frame is shown, one render
// of the chain as it is then follows.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/processing/Histogram.h"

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

    // --- requests ---
    // A render of the chain after the rest of the wait; at once when immediate.
    void SchedulePreviewUpdate(bool immediate);
    // A render of the chain as it is now: started at once, unless a frame is
    // rendering; then it waits for that frame, replacing any request that
    // waits already.
    void Request();
    // Forgets the waiting request (another photo, or its adjustments reloaded).
    void StopTimer();
    // The chain's original was replaced in place (the photo's full decode):
    // the next render copies its source again.
    void SourceChanged() { fSource.reset(); }
    // Blocks until no request waits and no frame renders, showing each frame
    // as it comes (tests, and code that needs the rendered pixels at once).
    void Flush();

    // The wait; its timeout runs the preview work.
    QTimer* TimerUpdate = nullptr;
    void TimerUpdateTimer();
    // A request waits for the frame rendering now (or for the preview work running now).
    bool FPreviewUpdatePending = false;
    bool PreviewUpdateInProgress() const { return fInRun || fRendering; }
    // The wait: how long after a render started a request that comes while
    // no frame renders waits.
    int32_t FPreviewUpdateInterval = 15;
    // The preview work a timeout does: the viewer's update, which hands the
    // chain to the worker (set by the current photo). Tests may replace it.
    std::function<void()> RunPreviewUpdate;
    // Runs on the worker before each render, inside its measured time; tests
    // make renders slow with it. Set it while no frame renders.
    std::function<void()> BeforeRender;

    // Each frame's histogram is counted on the worker with the frame (the
    // live histogram, the levels and curve displays follow it). Set it while
    // no frame renders; benchmarks turn it off to measure its cost.
    bool FrameHistograms = true;

    // Statistics for benchmarks and tests.
    int FramesShown() const { return fShown; }
    int FramesRendered() const;
    // Requests (Request) made while a frame rendered that a newer one replaced.
    int FramesDropped() const;
    // Processor time the worker spent rendering, in milliseconds.
    double RenderCpuMs() const;

    // --- the full-resolution render ---
    // The chain as it is now rendered on the photo's original bitmap (all its
    // slots, as an export renders them), after any preview frame; the view
    // takes it when it arrives for the state still on screen. Returns false
    // when there is nothing to render or the same render is under way. A
    // preview request stops a full render under way (between two slots).
    bool RequestFullResolution();
    // Stops a full render under way and forgets the copy of the original.
    void DropFullResolution();
    bool FullResolutionRunning() const { return fFullRendering; }
    // Runs on the worker before each full render (tests slow it with it).
    std::function<void()> BeforeFullRender;
    int FullFramesShown() const { return fFullShown; }
    // Wall time of the last full render on the worker, in milliseconds.
    int64_t LastFullRenderMs() const { return fLastFullMs; }

signals:
    // A full-resolution frame arrived and is shown.
    void fullFrameShown();
    // A frame is on screen; histogram counts its pixels (empty when the
    // frame came without counts).
    void frameShown(const tavelo::TImageHistogram& histogram);

public:
    struct TSource;
    struct TJob;
    struct TFrame;
    struct TFullJob;

private:
    void RunFull(TFullJob& job);
    void DeliverFull(uint64_t seq, uint64_t serial, std::shared_ptr<TIEBitmap> pixels, std::vector<int32_t> state,
                     int64_t ms);
    int WaitLeft() const;
    void StartRender();
    void Run();
    void Deliver(std::shared_ptr<TFrame> frame);
    void Show(const std::shared_ptr<TFrame>& frame);
    std::shared_ptr<const TSource> SourceFor(uint64_t serial);

    QPointer<TImageEnView> fView;
    std::shared_ptr<const TSource> fSource;  // the window thread's copy of the source
    // The full-resolution render: a copy of the original (per image serial),
    // the job handed over and whether one is under way (window thread).
    std::shared_ptr<const TIEBitmap> fFullSource;
    uint64_t fFullSourceSerial = 0;
    uint64_t fFullSeq = 0;
    bool fFullRendering = false;
    uint64_t fFullSerial = 0;
    std::vector<int32_t> fFullState;
    int fFullShown = 0;
    int64_t fLastFullMs = 0;
    std::unique_ptr<TFullJob> fFullJob;  // guarded by fMutex
    std::shared_ptr<std::atomic<bool>> fFullCancel;
    uint64_t fSeq = 0;
    uint64_t fShownSeq = 0;
    int fShown = 0;
    // The coalescer (window thread only).
    bool fInRun = false;              // the preview work runs
    bool fRendering = false;          // frame fSeq is with the worker, not yet delivered
    QElapsedTimer fRenderStart;       // when the last render started
    bool fPendingImmediate = false;   // the waiting request is an immediate one
    bool fRequestWaiting = false;     // a Request waits (counted as dropped when replaced)

    mutable std::mutex fMutex;
    std::condition_variable fWake, fDone;
    std::unique_ptr<TJob> fJob;          // handed to the worker, not yet taken
    std::shared_ptr<TFrame> fLastFrame;  // finished, not yet shown
    std::shared_ptr<TFrame> fSpare;      // a shown frame's store, filled again by the next one
    bool fBusy = false, fStop = false;
    int fRendered = 0, fDropped = 0;
    double fRenderCpuMs = 0;
    std::thread fThread;
};

}  // namespace tavelo
