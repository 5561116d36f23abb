#include "app/export/OutputPreview.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <vector>

#include "app/export/OutputPreviewEncoder.h"
#include "app/view/DisplayImage.h"
#include "core/processing/Resample.h"

namespace tavelo {

struct TOutputPreview::TJob {
    uint64_t serial = 0;
    TIOParams params;
    QSize cropBox, wholeBox;
};

TOutputPreview::TOutputPreview(const std::string& extension, const TIEBitmap* photo, QObject* parent)
    : QObject(parent), fExt(extension) {
    if (!photo || photo->IsEmpty()) return;
    // A copy of its own: the window may change its photo while the page is open.
    fPhoto = std::make_unique<TIEBitmap>();
    fPhoto->Assign(*photo);
    fThread = std::thread([this] { Run(); });
}

TOutputPreview::~TOutputPreview() {
    {
        std::lock_guard lock(fMutex);
        fStop = true;
        fPending.reset();
    }
    fWake.notify_all();
    if (fThread.joinable()) fThread.join();
}

QSize TOutputPreview::PhotoSize() const { return fPhoto ? QSize(fPhoto->Width(), fPhoto->Height()) : QSize(); }

uint64_t TOutputPreview::Request(const TIOParams& params, QSize cropBox, QSize wholeBox) {
    if (!fPhoto) return 0;
    auto job = std::make_unique<TJob>();
    job->serial = ++fSerial;
    job->params = params;
    job->cropBox = cropBox;
    job->wholeBox = wholeBox;
    {
        std::lock_guard lock(fMutex);
        fPending = std::move(job);
    }
    fWake.notify_all();
    return fSerial;
}

void TOutputPreview::Flush() {
    std::unique_lock lock(fMutex);
    fIdle.wait(lock, [this] { return !fPending && !fBusy; });
}

bool TOutputPreview::Overtaken() {
    std::lock_guard lock(fMutex);
    return fPending != nullptr || fStop;
}

void TOutputPreview::Run() {
    TOutputEncoder cropEncoder(fExt), wholeEncoder(fExt), sizeEncoder(fExt);
    TSizeEstimator estimator(*fPhoto);
    // The photo reduced to the whole-photo box, made again only when the box changes.
    TIEBitmap fitted;
    QSize fittedFor;
    // Sizes already worked out to the end, by settings.
    std::vector<std::pair<TIOParams, TSizeFigure>> sizes;

    auto post = [this](auto&& emitter) { QMetaObject::invokeMethod(this, std::move(emitter), Qt::QueuedConnection); };
    for (;;) {
        std::unique_ptr<TJob> job;
        {
            std::unique_lock lock(fMutex);
            fWake.wait(lock, [this] { return fPending || fStop; });
            if (fStop) return;
            job = std::move(fPending);
            fBusy = true;
        }
        const uint64_t serial = job->serial;
        const TIOParams& params = job->params;
        try {
            // The whole photo on the second core while this one does the crop.
            auto whole = std::async(std::launch::async, [&]() -> QImage {
                const QSize box = job->wholeBox;
                if (box.width() < 1 || box.height() < 1) return {};
                if (box != fittedFor) {
                    const double scale = std::min({double(box.width()) / fPhoto->Width(),
                                                   double(box.height()) / fPhoto->Height(), 1.0});
                    fitted.Assign(*fPhoto);
                    Resample(fitted, std::max(1L, std::lround(fPhoto->Width() * scale)),
                             std::max(1L, std::lround(fPhoto->Height() * scale)), rfWICFant, false);
                    fittedFor = box;
                }
                if (IsLosslessOutput(fExt, params)) return BitmapToQImage(fitted);
                TIEBitmap back;
                wholeEncoder.Encode(fitted, params, &back);
                return BitmapToQImage(back);
            });
            std::exception_ptr cropError;
            try {
                if (job->cropBox.width() > 0 && job->cropBox.height() > 0) {
                    TIEBitmap crop;
                    cropEncoder.EncodeCrop(*fPhoto,
                                           CentreCrop(fPhoto->Width(), fPhoto->Height(), job->cropBox.width(),
                                                      job->cropBox.height()),
                                           params, crop);
                    post([this, serial, image = BitmapToQImage(crop)] { emit cropReady(serial, image); });
                }
            } catch (...) {
                cropError = std::current_exception();
            }
            QImage wholeImage = whole.get();
            if (cropError) std::rethrow_exception(cropError);
            post([this, serial, image = std::move(wholeImage)] { emit wholeReady(serial, image); });

            auto known = std::find_if(sizes.begin(), sizes.end(), [&](const auto& s) { return s.first == params; });
            if (known != sizes.end()) {
                const TSizeFigure f = known->second;
                post([this, serial, f] { emit sizeReady(serial, f.bytes, f.exact, f.samplePercent); });
            } else if (!Overtaken()) {
                TSizeFigure last;
                bool finished = true;
                estimator.Run(sizeEncoder, params, [&](const TSizeFigure& f) {
                    last = f;
                    post([this, serial, f] { emit sizeReady(serial, f.bytes, f.exact, f.samplePercent); });
                    finished = !Overtaken();
                    return finished;
                });
                if (finished) {
                    if (sizes.size() >= 16) sizes.erase(sizes.begin());
                    sizes.emplace_back(params, last);
                }
            }
        } catch (const std::exception& e) {
            post([this, serial, message = QString::fromUtf8(e.what())] { emit failed(serial, message); });
        }
        {
            std::lock_guard lock(fMutex);
            fBusy = false;
        }
        fIdle.notify_all();
    }
}

}  // namespace tavelo
