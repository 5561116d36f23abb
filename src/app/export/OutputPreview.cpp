#include "app/export/OutputPreview.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <map>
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
    TOutputEncoder pictureEncoder(fExt), sizeEncoder(fExt);
    TSizeEstimator estimator(*fPhoto);
    // Reduced copies of the photo for the whole-photo box, by how many times the box they are.
    std::map<int, std::unique_ptr<TIEBitmap>> copies;
    QSize copiesFor;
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
        // The pictures on the second core while this one works out the size.
        auto pictures = std::async(std::launch::async, [&] {
            const TPixelRect crop = CentreCrop(fPhoto->Width(), fPhoto->Height(), job->cropBox.width(),
                                               job->cropBox.height());
            const QSize box = job->wholeBox;
            const bool whole = box.width() > 0 && box.height() > 0;
            if (box != copiesFor) {
                copies.clear();
                copiesFor = box;
            }
            // The photo reduced to k times the box, made once per box.
            auto reduced = [&](int k) -> const TIEBitmap& {
                std::unique_ptr<TIEBitmap>& copy = copies[k];
                if (!copy) {
                    const double scale = std::min({double(k) * box.width() / fPhoto->Width(),
                                                   double(k) * box.height() / fPhoto->Height(), 1.0});
                    copy = std::make_unique<TIEBitmap>();
                    copy->Assign(*fPhoto);
                    Resample(*copy, std::max(1L, std::lround(fPhoto->Width() * scale)),
                             std::max(1L, std::lround(fPhoto->Height() * scale)), rfWICFant, false);
                }
                return *copy;
            };
            TIEBitmap cropBack, wholeBack;
            if (fExt == ".gif" && crop.w > 0 && crop.h > 0 && whole) {
                // One palette for both, as the file has one for the whole photo.
                TIEBitmap part;
                CopyRect(*fPhoto, crop, part);
                pictureEncoder.EncodeStacked(part, reduced(1), params, cropBack, wholeBack);
            } else {
                if (crop.w > 0 && crop.h > 0) {
                    pictureEncoder.EncodeCrop(*fPhoto, crop, params, cropBack);
                    post([this, serial, image = BitmapToQImage(cropBack)] { emit cropReady(serial, image); });
                    cropBack.FreeImage();
                }
                if (whole && IsLosslessOutput(fExt, params)) {
                    wholeBack.Assign(reduced(1));
                } else if (whole) {
                    const int k = WholeEncodeScale(fExt, params);
                    pictureEncoder.Encode(reduced(k), params, &wholeBack);
                    if (k > 1) Resample(wholeBack, reduced(1).Width(), reduced(1).Height(), rfWICFant, false);
                }
            }
            if (!cropBack.IsEmpty())
                post([this, serial, image = BitmapToQImage(cropBack)] { emit cropReady(serial, image); });
            if (!wholeBack.IsEmpty())
                post([this, serial, image = BitmapToQImage(wholeBack)] { emit wholeReady(serial, image); });
        });

        std::exception_ptr error;
        try {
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
        } catch (...) {
            error = std::current_exception();
        }
        try {
            pictures.get();
        } catch (...) {
            if (!error) error = std::current_exception();
        }
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                post([this, serial, message = QString::fromUtf8(e.what())] { emit failed(serial, message); });
            }
        }
        {
            std::lock_guard lock(fMutex);
            fBusy = false;
        }
        fIdle.notify_all();
    }
}

}  // namespace tavelo
