#include "app/edit/PreviewRenderer.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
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
};

struct TPreviewRenderer::TFrame {
    uint64_t seq = 0;
    uint64_t serial = 0;
    TIEBitmap pixels;
    std::vector<int32_t> state;
    bool failed = false;
};

namespace {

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
    TimerUpdate->setSingleShot(false);
    TimerUpdate->setInterval(1);
    connect(TimerUpdate, &QTimer::timeout, this, [this] { TimerUpdateTimer(); });
    RunPreviewUpdate = [this] {
        if (fView) fView->Update();
    };
    fThread = std::thread([this] { Run(); });
    view->ChainRenderRequest = [this] { Request(); };
}

TPreviewRenderer::~TPreviewRenderer() {
    if (fView) fView->ChainRenderRequest = nullptr;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fStop = true;
        fPending.reset();
    }
    fWake.notify_all();
    fThread.join();
}

// ---------------------------------------------------------------- the debounced update

void TPreviewRenderer::SchedulePreviewUpdate(bool immediate) {
    if (!FPreviewUpdateInProgress && !TimerUpdate->isActive()) {
        TimerUpdate->setInterval(immediate ? 1 : std::max(1, FPreviewUpdateInterval));
        TimerUpdate->start();
        return;
    }
    FPreviewUpdatePending = true;
}

void TPreviewRenderer::StopTimer() {
    TimerUpdate->stop();
    FPreviewUpdatePending = false;
}

void TPreviewRenderer::TimerUpdateTimer() {
    TimerUpdate->stop();
    if (FPreviewUpdateInProgress) {
        FPreviewUpdatePending = true;
        return;
    }
    FPreviewUpdateInProgress = true;
    QElapsedTimer run;
    run.start();
    struct Finish {
        TPreviewRenderer* r;
        QElapsedTimer& run;
        ~Finish() {
            r->FPreviewUpdateInterval = NextInterval(run.elapsed(), 15, 250);
            r->FPreviewUpdateInProgress = false;
        }
    };
    {
        Finish finish{this, run};
        RunPreviewUpdate();
    }
    if (FPreviewUpdatePending) {
        FPreviewUpdatePending = false;
        SchedulePreviewUpdate(false);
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
    source->originalWidth = original.Width();
    source->originalHeight = original.Height();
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

void TPreviewRenderer::Request() {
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
    {
        std::lock_guard<std::mutex> lock(fMutex);
        if (fPending) ++fDropped;  // never rendered: a newer state replaces it
        fPending = std::move(job);
    }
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
            fWake.wait(lock, [this] { return fStop || fPending; });
            if (fStop) return;
            job = std::move(fPending);
            fBusy = true;
        }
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
        } catch (const std::exception&) {
            // The window's own render reports the error when it runs.
            frame->failed = true;
            current.reset();
        }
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
    if (!fView || frame->seq <= fShownSeq) return;  // an older frame than the one shown
    fShownSeq = frame->seq;
    if (frame->failed) {
        // Rendered where the error can be shown.
        if (fView->ImageSerial() == frame->serial) fView->RenderChainNow();
        return;
    }
    if (fView->ImageSerial() != frame->serial) return;  // another photo by now
    if (fView->TakeChainFrame(frame->pixels, frame->state)) {
        // frame now holds the pixels shown until now.
        ++fShown;
    }
    std::lock_guard<std::mutex> lock(fMutex);
    fSpare = frame;
}

void TPreviewRenderer::Flush() {
    std::shared_ptr<TFrame> last;
    {
        std::unique_lock<std::mutex> lock(fMutex);
        fDone.wait(lock, [this] { return !fBusy && !fPending; });
        last = fLastFrame;
    }
    if (last) Deliver(last);
}

}  // namespace tavelo
