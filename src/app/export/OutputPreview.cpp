/*
 * Encodes previews on two worker threads, one for pictures and one for sizes, which share one
 * mutex, a wake condition and an idle condition. Request puts the same job into each lane's
 * pending slot, replacing any job that has not started. Take hands a job to its worker and marks
 * the lane busy, and Done clears busy and wakes Flush. Results reach the object's thread through
 * queued calls and carry the job's serial, so the receiver can drop stale ones. The pictures lane
 * remembers up to 8 results and the sizes lane up to 16 finished figures. The destructor sets
 * fStop, wakes both workers and joins them.
 */
#include "app/export/OutputPreview.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <map>
#include <vector>

#include "app/export/OutputPreviewEncoder.h"
#include "app/view/DisplayImage.h"
#include "core/processing/Resample.h"

namespace tavelo {

// A job is never changed once queued. Both lanes hold it through a shared_ptr, so one lane
// finishing does not free the other's copy.
struct TOutputPreview::TJob {
    uint64_t serial = 0;
    TIOParams params;
    QSize cropBox, wholeBox;
};

TOutputPreview::TOutputPreview(const std::string& extension, const TIEBitmap* photo, QObject* parent)
    : QObject(parent), fExt(extension) {
    // Without a photo no threads start: Request returns 0, and the destructor's joinable checks
    // skip the joins.
    if (!photo || photo->IsEmpty()) return;
    // A copy of its own: the window may change its photo while the page is open.
    fPhoto = std::make_unique<TIEBitmap>();
    fPhoto->Assign(*photo);
    // The threads start only after fPhoto is set, because both read it at once (RunSizes builds
    // its estimator from it).
    fPictures.thread = std::thread([this] { RunPictures(); });
    fSizes.thread = std::thread([this] { RunSizes(); });
}

TOutputPreview::~TOutputPreview() {
    {
        std::lock_guard lock(fMutex);
        fStop = true;
        // With fStop set, Take returns null and the running size step sees Overtaken or Settles
        // report true. join still waits for any picture encode already under way.
        fPictures.pending.reset();
        fSizes.pending.reset();
    }
    fWake.notify_all();
    for (TLane* lane : {&fPictures, &fSizes})
        if (lane->thread.joinable()) lane->thread.join();
}

QSize TOutputPreview::PhotoSize() const { return fPhoto ? QSize(fPhoto->Width(), fPhoto->Height()) : QSize(); }

uint64_t TOutputPreview::Request(const TIOParams& params, QSize cropBox, QSize wholeBox) {
    if (!fPhoto) return 0;
    auto job = std::make_shared<TJob>();
    // The serial is raised on the caller's thread, outside the mutex. It starts at 1, so 0 can
    // mean "ignored".
    job->serial = ++fSerial;
    job->params = params;
    job->cropBox = cropBox;
    job->wholeBox = wholeBox;
    {
        std::lock_guard lock(fMutex);
        fPictures.pending = job;
        fSizes.pending = job;
    }
    fWake.notify_all();
    return fSerial;
}

void TOutputPreview::Flush() {
    std::unique_lock lock(fMutex);
    // Returns only when both lanes are empty and idle. Without a photo nothing is ever pending, so
    // it returns at once.
    fIdle.wait(lock, [this] {
        return !fPictures.pending && !fPictures.busy && !fSizes.pending && !fSizes.busy;
    });
}

std::shared_ptr<const TOutputPreview::TJob> TOutputPreview::Take(TLane& lane) {
    std::unique_lock lock(fMutex);
    // On stop, null is returned even if a job is pending, which ends the worker's loop.
    fWake.wait(lock, [&] { return lane.pending || fStop; });
    if (fStop) return nullptr;
    lane.busy = true;
    // Moving the job out empties pending, so Overtaken afterwards sees only newer requests.
    return std::move(lane.pending);
}

void TOutputPreview::Done(TLane& lane) {
    {
        std::lock_guard lock(fMutex);
        lane.busy = false;
    }
    fIdle.notify_all();
}

bool TOutputPreview::Overtaken(const TLane& lane) {
    std::lock_guard lock(fMutex);
    return lane.pending != nullptr || fStop;
}

bool TOutputPreview::Settles(const TLane& lane) {
    std::unique_lock lock(fMutex);
    // wait_for returns true as soon as a request or stop arrives. Negated, the result is true only
    // after 150 ms with neither.
    return !fWake.wait_for(lock, std::chrono::milliseconds(kSettleMs), [&] { return lane.pending || fStop; });
}

namespace {

template <class F>
void Post(QObject* to, F&& emitter) {
    // The queued call runs the lambda on the thread of to, so each signal is emitted there rather
    // than on the worker.
    QMetaObject::invokeMethod(to, std::forward<F>(emitter), Qt::QueuedConnection);
}

}  // namespace

void TOutputPreview::RunPictures() {
    TOutputEncoder encoder(fExt);
    // Reduced copies of the photo for the whole-photo box, by how many times the box they are.
    std::map<int, std::unique_ptr<TIEBitmap>> copies;
    QSize copiesFor;
    // Pictures already made, newest last: a change of a field that only lays
    // the file out differently (interlacing, progressive order, Huffman
    // tables, byte order) shows them again at once.
    struct TMade {
        TIOParams settings;
        QSize cropBox, wholeBox;
        QImage crop, whole;
    };
    std::vector<TMade> made;
    while (std::shared_ptr<const TJob> job = Take(fPictures)) {
        const uint64_t serial = job->serial;
        const TIOParams& params = job->params;
        try {
            // Cached pictures are matched on PictureSettings' result together with both box sizes,
            // so settings that differ only in what it drops reuse the earlier pictures.
            const TIOParams settings = PictureSettings(fExt, params);
            auto known = std::find_if(made.begin(), made.end(), [&](const TMade& m) {
                return m.settings == settings && m.cropBox == job->cropBox && m.wholeBox == job->wholeBox;
            });
            if (known != made.end()) {
                if (!known->crop.isNull())
                    Post(this, [this, serial, image = known->crop] { emit cropReady(serial, image); });
                if (!known->whole.isNull())
                    Post(this, [this, serial, image = known->whole] { emit wholeReady(serial, image); });
                // Done is called here because continue skips the Done at the end of the loop; each
                // job gets exactly one.
                Done(fPictures);
                continue;
            }
            const TPixelRect crop =
                CentreCrop(fPhoto->Width(), fPhoto->Height(), job->cropBox.width(), job->cropBox.height());
            const QSize box = job->wholeBox;
            const bool whole = box.width() > 0 && box.height() > 0;
            // The reduced copies depend on the box size, so a new box discards them all.
            if (box != copiesFor) {
                copies.clear();
                copiesFor = box;
            }
            // The photo reduced to k times the box, made once per box.
            auto reduced = [&](int k) -> const TIEBitmap& {
                std::unique_ptr<TIEBitmap>& copy = copies[k];
                if (!copy) {
                    // The scale is capped at 1, so the photo is never enlarged. For example, a
                    // 4000 x 3000 photo, a 400 x 300 box and k = 2 give 0.2, which is 800 x 600.
                    const double scale = std::min({double(k) * box.width() / fPhoto->Width(),
                                                   double(k) * box.height() / fPhoto->Height(), 1.0});
                    copy = std::make_unique<TIEBitmap>();
                    copy->Assign(*fPhoto);
                    // Each side is kept to at least one pixel.
                    Resample(*copy, std::max(1L, std::lround(fPhoto->Width() * scale)),
                             std::max(1L, std::lround(fPhoto->Height() * scale)), rfWICFant, false);
                }
                return *copy;
            };
            TMade picture{settings, job->cropBox, job->wholeBox, {}, {}};
            bool complete = true;
            TIEBitmap cropBack, wholeBack;
            // For GIF, when both pictures are wanted, they are encoded together in one call.
            if (fExt == ".gif" && crop.w > 0 && crop.h > 0 && whole) {
                // One palette for both, as the file has one for the whole photo.
                TIEBitmap part;
                CopyRect(*fPhoto, crop, part);
                encoder.EncodeStacked(part, reduced(1), params, cropBack, wholeBack);
            } else {
                if (crop.w > 0 && crop.h > 0) {
                    encoder.EncodeCrop(*fPhoto, crop, params, cropBack);
                    picture.crop = BitmapToQImage(cropBack);
                    Post(this, [this, serial, image = picture.crop] { emit cropReady(serial, image); });
                    // Freeing cropBack here keeps the check below from posting the crop a second
                    // time.
                    cropBack.FreeImage();
                }
                // Lossless output shows the reduced copy as it is, without encoding. When a newer
                // request is already waiting, the whole picture is skipped.
                if (whole && IsLosslessOutput(fExt, params)) {
                    wholeBack.Assign(reduced(1));
                } else if (whole && Overtaken(fPictures)) {
                    // Newer settings wait: their pictures come first.
                    complete = false;
                } else if (whole) {
                    // The whole picture is encoded at k times the box and then resampled to the
                    // one-times copy's size, so it always fits the box.
                    const int k = WholeEncodeScale(fExt, params);
                    encoder.Encode(reduced(k), params, &wholeBack);
                    if (k > 1) Resample(wholeBack, reduced(1).Width(), reduced(1).Height(), rfWICFant, false);
                }
            }
            if (!cropBack.IsEmpty()) {
                picture.crop = BitmapToQImage(cropBack);
                Post(this, [this, serial, image = picture.crop] { emit cropReady(serial, image); });
            }
            if (!wholeBack.IsEmpty()) {
                picture.whole = BitmapToQImage(wholeBack);
                Post(this, [this, serial, image = picture.whole] { emit wholeReady(serial, image); });
            }
            // An incomplete result is not cached, so the same request later encodes the whole
            // picture again.
            if (complete) {
                // At most 8 results are kept; the oldest is dropped first.
                if (made.size() >= 8) made.erase(made.begin());
                made.push_back(std::move(picture));
            }
        } catch (const std::exception& e) {
            // After a failure the cache is unchanged and Done still runs below.
            Post(this, [this, serial, message = QString::fromUtf8(e.what())] { emit failed(serial, message); });
        }
        Done(fPictures);
    }
}

void TOutputPreview::RunSizes() {
    TOutputEncoder encoder(fExt);
    // The estimator is built once, from the worker's own copy of the photo.
    TSizeEstimator estimator(*fPhoto);
    // Sizes already worked out to the end, by settings.
    std::vector<std::pair<TIOParams, TSizeFigure>> sizes;
    while (std::shared_ptr<const TJob> job = Take(fSizes)) {
        const uint64_t serial = job->serial;
        const TIOParams& params = job->params;
        auto report = [this, serial](const TSizeFigure& f) {
            Post(this, [this, serial, f] { emit sizeReady(serial, f.bytes, f.exact, f.samplePercent); });
        };
        try {
            // Sizes match only on identical parameters, unlike pictures, which match on
            // PictureSettings' result.
            auto known = std::find_if(sizes.begin(), sizes.end(), [&](const auto& s) { return s.first == params; });
            if (known != sizes.end()) {
                report(known->second);
            } else {
                TSizeFigure last;
                bool finished = true;
                estimator.Run(encoder, params, [&](const TSizeFigure& f) {
                    last = f;
                    report(f);
                    // A long finer figure waits a moment for the settings to
                    // rest: while a slider is dragged its first figures come
                    // at once, and no long encode of settings already left
                    // behind holds up those of the newest.
                    finished = f.nextMs > kQuickMs ? !Settles(fSizes) : !Overtaken(fSizes);
                    // finished is false only when a newer request arrived. Such a run is not
                    // cached below, and its last figure stays only as a report.
                    return finished;
                });
                if (finished) {
                    // At most 16 figures are kept; the oldest is dropped first.
                    if (sizes.size() >= 16) sizes.erase(sizes.begin());
                    sizes.emplace_back(params, last);
                }
            }
        } catch (const std::exception& e) {
            Post(this, [this, serial, message = QString::fromUtf8(e.what())] { emit failed(serial, message); });
        }
        Done(fSizes);
    }
}

}  // namespace tavelo
