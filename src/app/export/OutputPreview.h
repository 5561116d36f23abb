#pragma once
// The preview of an output-parameter page: worker threads encode the photo
// with the page's settings and decode it back, so the window never waits for
// a codec. Two lanes, one per core: the pictures, and the file size (whose
// finer figures take longer) so that the size never holds up the pictures of
// newer settings. In each lane a request made while one runs replaces the one
// waiting: only the newest settings are worked on next, and a size that was
// overtaken stops after the step it is in. Pictures already made for settings
// that decode to the same pixels are shown again without encoding.
#include <QImage>
#include <QObject>
#include <QSize>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/base/Bitmap.h"
#include "core/io/IOParams.h"

namespace tavelo {

class TOutputPreview : public QObject {
    Q_OBJECT
public:
    // Takes a copy of the photo; without one (null or empty) there is nothing
    // to preview and requests are ignored.
    TOutputPreview(const std::string& extension, const TIEBitmap* photo, QObject* parent = nullptr);
    ~TOutputPreview() override;

    bool HasPhoto() const { return fPhoto != nullptr; }
    QSize PhotoSize() const;

    // Pictures for boxes of these sizes in device pixels: the centre of the
    // photo at 100% and the whole photo fitted, and the size of the file.
    // Returns the request's serial (0 when ignored).
    uint64_t Request(const TIOParams& params, QSize cropBox, QSize wholeBox);

    // Blocks until no request waits or runs (tests and benchmarks); what it
    // made still arrives through the event loop.
    void Flush();

signals:
    void cropReady(quint64 serial, QImage image);
    void wholeReady(quint64 serial, QImage image);
    // samplePercent: the share of the photo's pixels an estimate comes from (100 when exact).
    void sizeReady(quint64 serial, qint64 bytes, bool exact, double samplePercent);
    void failed(quint64 serial, QString message);

private:
    struct TJob;
    struct TLane {
        std::shared_ptr<const TJob> pending;
        bool busy = false;
        std::thread thread;
    };
    std::shared_ptr<const TJob> Take(TLane& lane);
    void Done(TLane& lane);
    bool Overtaken(const TLane& lane);
    // Waits kSettleMs for a newer request; true when none came.
    bool Settles(const TLane& lane);
    // Finer size figures predicted to take longer than kQuickMs start only
    // after the settings stayed the same for kSettleMs.
    static constexpr double kQuickMs = 60;
    static constexpr int kSettleMs = 150;
    void RunPictures();
    void RunSizes();

    std::string fExt;
    std::unique_ptr<TIEBitmap> fPhoto;
    uint64_t fSerial = 0;

    std::mutex fMutex;
    std::condition_variable fWake, fIdle;
    bool fStop = false;
    TLane fPictures, fSizes;
};

}  // namespace tavelo
