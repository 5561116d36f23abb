#include "app/edit/PreviewRenderer.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>
#include <vector>

#include "app/edit/Debounce.h"
#include "app/widgets/ImageView.h"
#include "core/processing/ImageProc.h"
#include "core/base/Bitmap.h"
#include "core/effects/EffectsList.h"

namespace tavelo {

// What the chain renders from: the original photo, or the chain's own reduced
// copy of it (made by the window's first render of the photo).
struct TPreviewRenderer::TSource {
    uint64_t serial = 0;  // the view's image serial it was taken from
    TIEBitmap pixels;
    int32_t originalWidth = 0, originalHeight = 0;
};

struct TPreviewRenderer::TJob {
    uint64_t seq = 0;
    TChainRenderContext context;
    std::shared_ptr<const TSource> source;
    std::unique_ptr<TIEImageEffectsList> chain;  // no owner: the slots only
    std::vector<int32_t> state;                  // the slots' hashes when taken
    std::function<void()> beforeRender;
    bool histogram = true;
};

struct TPreviewRenderer::TFrame {
    uint64_t seq = 0;
    uint64_t serial = 0;
    TIEBitmap pixels;
    std::vector<int32_t> state;
    bool failed = false;
    int64_t renderMs = 0;  // wall time on the worker, from taking the job to the finished frame
    TImageHistogram histogram;
};

struct TPreviewRenderer::TFullJob {
    uint64_t seq = 0;
    uint64_t serial = 0;
    std::shared_ptr<const TIEBitmap> source;     // a copy of the original
    std::unique_ptr<TIEImageEffectsList> chain;  // no owner: the slots only
    std::vector<int32_t> state;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::function<void()> before;
};

namespace {

// Thrown between two slots of a full render that is no longer wanted.
struct TFullRenderStopped {};

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

TPreviewRenderer::TPreviewRenderer(TImageEnView* view, QObject* parent) : QObject(parent), fView(view) {
    setObjectName(QStringLiteral("PreviewRenderer"));
    TimerUpdate = new QTimer(this);
    TimerUpdate->setObjectName(QStringLiteral("TimerUpdate"));
    TimerUpdate->setSingleShot(true);
    TimerUpdate->setInterval(1);
    connect(TimerUpdate, &QTimer::timeout, this, [this] { TimerUpdateTimer(); });
    RunPreviewUpdate = [this] {
        if (fView) fView->Update();
    };
    fThread = std::thread([this] { Run(); });
    // The viewer asks whenever it finds the chain changed. From the preview
    // work that is the render itself; from anything else a request, at once
    // when a render was asked for (Update) and after the wait from a paint.
    view->ChainRenderRequest = [this](bool asked) {
        if (fInRun) Request();
        else SchedulePreviewUpdate(asked);
    };
}

TPreviewRenderer::~TPreviewRenderer() {
    if (fView) fView->ChainRenderRequest = nullptr;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fStop = true;
        fJob.reset();
        fFullJob.reset();
    }
    if (fFullCancel) fFullCancel->store(true);
    fWake.notify_all();
    fThread.join();
}

// ---------------------------------------------------------------- requests

void TPreviewRenderer::SchedulePreviewUpdate(bool immediate) {
    if (PreviewUpdateInProgress()) {
        // Taken up once the frame is shown, with the chain as it is then.
        FPreviewUpdatePending = true;
        fPendingImmediate = fPendingImmediate || immediate;
        return;
    }
    // A running wait ends in a render of the chain as it is then, so it
    // already covers this request, unless this one may go sooner.
    const int wait = immediate ? 1 : WaitLeft();
    if (TimerUpdate->isActive() && TimerUpdate->remainingTime() <= wait) return;
    TimerUpdate->setInterval(wait);
    TimerUpdate->start();
}

int TPreviewRenderer::WaitLeft() const {
    // A request after a quiet spell starts at once; one that comes sooner
    // than the wait after the last render started waits for the rest.
    if (!fRenderStart.isValid()) return 1;
    return int(std::clamp<int64_t>(FPreviewUpdateInterval - fRenderStart.elapsed(), 1, FPreviewUpdateInterval));
}

void TPreviewRenderer::Request() {
    if (fRendering) {
        // A frame renders: this request waits for it, replacing an earlier one.
        if (fRequestWaiting) {
            std::lock_guard<std::mutex> lock(fMutex);
            ++fDropped;
        }
        fRequestWaiting = true;
        SchedulePreviewUpdate(false);
        return;
    }
    StartRender();
}

void TPreviewRenderer::StopTimer() {
    TimerUpdate->stop();
    FPreviewUpdatePending = false;
    fPendingImmediate = false;
    fRequestWaiting = false;
}

void TPreviewRenderer::TimerUpdateTimer() {
    TimerUpdate->stop();
    if (PreviewUpdateInProgress()) {
        FPreviewUpdatePending = true;
        return;
    }
    fInRun = true;
    QElapsedTimer run;
    run.start();
    struct TFinish {
        bool& inRun;
        ~TFinish() { inRun = false; }
    };
    {
        TFinish finish{fInRun};
        RunPreviewUpdate();
    }
    if (fRendering) return;  // the frame's arrival takes it from here
    // Nothing went to the worker. Without a worker attached the work was the
    // render itself, timed here; with one, nothing had changed.
    if (fView && !fView->ChainRenderRequest) {
        FPreviewUpdateInterval = NextInterval(run.elapsed(), 15, 250);
        fRenderStart = run;
    }
    if (FPreviewUpdatePending) {
        const bool immediate = fPendingImmediate;
        FPreviewUpdatePending = fPendingImmediate = false;
        SchedulePreviewUpdate(immediate);
    }
}

// ---------------------------------------------------------------- the worker

int TPreviewRenderer::FramesRendered() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fRendered;
}

int TPreviewRenderer::FramesDropped() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fDropped;
}

double TPreviewRenderer::RenderCpuMs() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fRenderCpuMs;
}

std::shared_ptr<const TPreviewRenderer::TSource> TPreviewRenderer::SourceFor(uint64_t serial) {
    if (fSource && fSource->serial == serial) return fSource;
    TIEImageEffectsList& chain = fView->Bitmap().EffectsChain();
    auto source = std::make_shared<TSource>();
    source->serial = serial;
    const TIEBitmap& original = chain.OriginalBitmap();
    // Crop margins are in the photo's own pixels, also while a stand-in is the original.
    source->originalWidth = chain.PhotoWidth();
    source->originalHeight = chain.PhotoHeight();
    // The reduced copy is a sixth of a large photo's size; it is usable
    // unless auto-enhance has already been applied to it.
    const TIEBitmap* reduced = chain.FastPreviewBitmap();
    // A reduced copy beyond the chain's limits would be reduced again in its own
    // render, so the original is used instead.
    if (reduced && chain.FastPreviewAutoEnhanceState() == 0 && !reduced->IsEmpty() &&
        !TIEImageEffectsList::AboveFastPreviewLimits(reduced->Width(), reduced->Height()))
        source->pixels.Assign(*reduced);
    else
        source->pixels.Assign(original);
    fSource = source;
    return fSource;
}

void TPreviewRenderer::StartRender() {
    fRequestWaiting = false;
    if (!fView || !fView->HasImage() || !fView->Bitmap().EffectsChain_Enabled()) return;
    TIEImageEffectsList& chain = fView->Bitmap().EffectsChain();
    if (!chain.HasOriginalBitmap() || chain.OriginalBitmap().IsEmpty()) return;
    auto job = std::make_unique<TJob>();
    job->seq = ++fSeq;
    job->context = fView->RenderContext();
    job->source = SourceFor(fView->ImageSerial());
    job->chain = std::make_unique<TIEImageEffectsList>();
    job->chain->Assign(chain);
    for (int32_t i = 0; i < chain.Count(); ++i) job->state.push_back(chain.Items(i).AsHash());
    job->beforeRender = BeforeRender;
    job->histogram = FrameHistograms;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fJob = std::move(job);
        // The live preview goes first: a full render waiting is dropped, one
        // under way stops at its next slot (asked again once the preview is shown).
        if (fFullJob) {
            fFullJob.reset();
            fFullRendering = false;
        }
    }
    if (fFullCancel) fFullCancel->store(true);
    fRendering = true;
    fRenderStart.start();
    fWake.notify_one();
}

void TPreviewRenderer::Run() {
    // No viewer: the chain calls nothing back on this thread.
    TIEBitmap shadow;
    std::shared_ptr<const TSource> current;
    for (;;) {
        std::unique_ptr<TJob> job;
        {
            std::unique_lock<std::mutex> lock(fMutex);
            fWake.wait(lock, [this] { return fStop || fJob || fFullJob; });
            if (fStop) return;
            if (!fJob) {
                std::unique_ptr<TFullJob> full = std::move(fFullJob);
                lock.unlock();
                RunFull(*full);
                continue;
            }
            job = std::move(fJob);
            fBusy = true;
        }
        const auto wall0 = std::chrono::steady_clock::now();
        const double cpu0 = ThreadCpuMs();
        std::shared_ptr<TFrame> frame;
        {
            // A fresh multi-megabyte store costs more in page faults than the
            // chain itself: the pixels of the frame shown before are reused.
            std::lock_guard<std::mutex> lock(fMutex);
            frame = std::move(fSpare);
        }
        if (!frame) frame = std::make_shared<TFrame>();
        frame->failed = false;
        frame->seq = job->seq;
        frame->serial = job->source->serial;
        frame->state = job->state;
        try {
            if (job->beforeRender) job->beforeRender();
            TIEImageEffectsList& chain = shadow.EffectsChain();
            if (current != job->source) {
                chain.SetEnabled(false);
                shadow.Assign(job->source->pixels);
                chain.SetEnabled(true);  // keeps the source as the chain's original
                current = job->source;
            }
            chain.Assign(*job->chain);
            const TSource& s = *job->source;
            if (s.pixels.Width() != s.originalWidth || s.pixels.Height() != s.originalHeight) {
                // Crop margins are stored in the original's pixels.
                const double sx = double(s.pixels.Width()) / double(std::max(1, s.originalWidth));
                const double sy = double(s.pixels.Height()) / double(std::max(1, s.originalHeight));
                for (int32_t i = 0; i < chain.Count(); ++i) {
                    TIEImageEffect& e = chain.Items(i);
                    if (e.Operation != peCrop) continue;
                    e.Crop_Left = ScaledCropMargin(e.Crop_Left, sx);
                    e.Crop_Top = ScaledCropMargin(e.Crop_Top, sy);
                    e.Crop_Right = ScaledCropMargin(e.Crop_Right, sx);
                    e.Crop_Bottom = ScaledCropMargin(e.Crop_Bottom, sy);
                }
            }
            // Rendered as the viewer renders it, so it decides on the reduced copy the same way.
            chain.Update(true, job->context);
            frame->pixels.Assign(shadow);
            frame->histogram = job->histogram
                                   ? ComputeImageHistogram(shadow, LiveHistogramOptions(shadow.Width(), shadow.Height()))
                                   : TImageHistogram();
        } catch (const std::exception&) {
            // The window's own render reports the error when it runs.
            frame->failed = true;
            current.reset();
        }
        frame->renderMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wall0).count();
        {
            std::lock_guard<std::mutex> lock(fMutex);
            ++fRendered;
            fRenderCpuMs += ThreadCpuMs() - cpu0;
            fLastFrame = frame;
            fBusy = false;
        }
        fDone.notify_all();
        QPointer<TPreviewRenderer> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, frame] {
                if (self) self->Deliver(frame);
            },
            Qt::QueuedConnection);
    }
}

void TPreviewRenderer::Deliver(std::shared_ptr<TFrame> frame) {
    {
        std::lock_guard<std::mutex> lock(fMutex);
        if (fLastFrame == frame) fLastFrame.reset();
    }
    const bool finished = fRendering && frame->seq == fSeq;
    if (finished) {
        fRendering = false;
        FPreviewUpdateInterval = NextInterval(frame->renderMs, 15, 250);
    }
    Show(frame);
    if (finished && FPreviewUpdatePending) {
        // Edits came while it rendered: the newest of them renders now, so a
        // drag keeps the worker busy and the frames coming.
        FPreviewUpdatePending = fPendingImmediate = false;
        TimerUpdateTimer();
    }
}

void TPreviewRenderer::Show(const std::shared_ptr<TFrame>& frame) {
    if (!fView || frame->seq <= fShownSeq) return;  // an older frame than the one shown
    fShownSeq = frame->seq;
    if (frame->failed) {
        // Rendered where the error can be shown.
        if (fView->ImageSerial() == frame->serial) fView->RenderChainNow();
        return;
    }
    if (fView->ImageSerial() != frame->serial) return;  // another photo by now
    const bool shown = fView->TakeChainFrame(frame->pixels, frame->state);
    if (shown) ++fShown;  // frame now holds the pixels shown until now
    // Copied before the store goes back to the worker, which refills it.
    const TImageHistogram histogram = shown ? frame->histogram : TImageHistogram();
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fSpare = frame;
    }
    if (shown) emit frameShown(histogram);
}

// ---------------------------------------------------------------- the full-resolution render

bool TPreviewRenderer::RequestFullResolution() {
    if (!fView || !fView->HasImage() || !fView->Bitmap().EffectsChain_Enabled()) return false;
    TIEImageEffectsList& chain = fView->Bitmap().EffectsChain();
    if (!chain.HasOriginalBitmap() || chain.OriginalBitmap().IsEmpty()) return false;
    std::vector<int32_t> state;
    for (int32_t i = 0; i < chain.Count(); ++i) state.push_back(chain.Items(i).AsHash());
    const uint64_t serial = fView->ImageSerial();
    if (fFullRendering && fFullSerial == serial && fFullState == state) return false;
    if (!fFullSource || fFullSourceSerial != serial) {
        // The worker never reads the chain's own original, which the window
        // thread may free or hand on at any time: it gets a copy, once per photo.
        fFullSource.reset();
        auto copy = std::make_shared<TIEBitmap>();
        copy->Assign(chain.OriginalBitmap());
        fFullSource = std::move(copy);
        fFullSourceSerial = serial;
    }
    if (fFullCancel) fFullCancel->store(true);
    auto job = std::make_unique<TFullJob>();
    job->seq = ++fFullSeq;
    job->serial = serial;
    job->source = fFullSource;
    job->chain = std::make_unique<TIEImageEffectsList>();
    job->chain->Assign(chain);
    job->state = state;
    job->cancel = std::make_shared<std::atomic<bool>>(false);
    job->before = BeforeFullRender;
    fFullCancel = job->cancel;
    fFullRendering = true;
    fFullSerial = serial;
    fFullState = std::move(state);
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fFullJob = std::move(job);
    }
    fWake.notify_one();
    return true;
}

void TPreviewRenderer::DropFullResolution() {
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fFullJob.reset();
    }
    if (fFullCancel) fFullCancel->store(true);
    fFullCancel.reset();
    fFullSource.reset();
    fFullSourceSerial = 0;
    fFullRendering = false;
    ++fFullSeq;  // a render still under way is not taken
}

void TPreviewRenderer::RunFull(TFullJob& job) {
    const auto wall0 = std::chrono::steady_clock::now();
    std::shared_ptr<TIEBitmap> out;
    const std::shared_ptr<std::atomic<bool>> cancel = job.cancel;
    try {
        if (job.before) job.before();
        if (cancel->load()) throw TFullRenderStopped{};
        out = std::make_shared<TIEBitmap>();
        out->Assign(*job.source);
        job.source.reset();
        // The chain on the whole photo, every slot in list order: what an export renders.
        TImageProc proc(out.get());
        proc.OnProgress = [cancel](TObject*, int32_t) {
            if (cancel->load()) throw TFullRenderStopped{};
        };
        proc.ApplyPreviews(out.get(), job.chain.get());
        if (cancel->load()) throw TFullRenderStopped{};
    } catch (const TFullRenderStopped&) {
        out.reset();
    } catch (const std::exception&) {
        // The preview stays the picture.
        out.reset();
    }
    const int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wall0).count();
    QPointer<TPreviewRenderer> self(this);
    const uint64_t seq = job.seq, serial = job.serial;
    std::vector<int32_t> state = std::move(job.state);
    QMetaObject::invokeMethod(
        this,
        [self, seq, serial, out, state = std::move(state), ms]() mutable {
            if (self) self->DeliverFull(seq, serial, std::move(out), std::move(state), ms);
        },
        Qt::QueuedConnection);
}

void TPreviewRenderer::DeliverFull(uint64_t seq, uint64_t serial, std::shared_ptr<TIEBitmap> pixels,
                                   std::vector<int32_t> state, int64_t ms) {
    if (seq != fFullSeq) return;  // dropped, or another asked for since
    fFullRendering = false;
    if (!pixels || !fView || fView->ImageSerial() != serial) return;
    fLastFullMs = ms;
    if (fView->TakeFullFrame(std::move(pixels), state)) {
        ++fFullShown;
        emit fullFrameShown();
    }
}

void TPreviewRenderer::Flush() {
    for (;;) {
        std::shared_ptr<TFrame> last;
        {
            std::unique_lock<std::mutex> lock(fMutex);
            fDone.wait(lock, [this] { return !fBusy && !fJob; });
            last = fLastFrame;
        }
        if (last) Deliver(last);
        if (TimerUpdate->isActive()) {
            TimerUpdateTimer();
        } else if (!fRendering) {
            return;
        }
    }
}

}  // namespace tavelo
