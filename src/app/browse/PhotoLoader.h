#pragma once
// Decoding photos off the user-interface thread, keeping the decoded
// neighbours of the current photo ready, and the two debounced timers that
// re-render the preview and re-decode a RAW photo after edits.
#include <QHash>
#include <algorithm>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/base/Bitmap.h"
#include "core/io/IOParams.h"

namespace tavelo {

class TImageEnView;
class TCurrentPhoto;
class TDisplayTransform;

// What identifies one version of a file without reading it.
struct TFileIdentity {
    bool exists = false;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    static TFileIdentity Of(const std::string& path);
    friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
};

// Photo keys (MD5 of the whole file), computed once per file version: kept
// while size, modification time and inode are unchanged. Thread-safe.
class TPhotoKeyCache {
public:
    std::string KeyOf(const std::string& path);
    int Computations() const { return fComputations.load(); }

private:
    struct Entry {
        TFileIdentity id;
        std::string key;
    };
    std::mutex fMutex;
    QHash<QString, Entry> fEntries;
    std::atomic<int> fComputations{0};
};

// One decoded photo, handed from a worker thread to the window.
struct TDecodedPhoto {
    QString path;
    TFileIdentity identity;
    std::unique_ptr<TIEBitmap> bitmap;  // upright
    TIOParams params;
    std::string key;
    std::shared_ptr<const TDisplayTransform> icc;  // null without a usable profile
    bool isRAW = false;
    bool isPreview = false;  // a RAW file's embedded preview; the developed image follows
    // The chain was restored from the adjustment folder and rendered in the
    // background; chainFile tells which version of the chain file it used.
    bool prepared = false;
    TFileIdentity chainFile;
    bool failed = false;
    QString error;
    int64_t decodeMs = 0;
};
using TDecodedPhotoPtr = std::shared_ptr<TDecodedPhoto>;

class TPhotoLoader : public QObject {
    Q_OBJECT
public:
    TPhotoLoader(TImageEnView* view, TCurrentPhoto* photo, QObject* parent = nullptr);
    ~TPhotoLoader() override;

    // --- loading ---
    // Decodes path in the background and hands it to the current photo; a
    // decoded neighbour is handed over at once. A RAW file shows its embedded
    // preview first and is developed with its own settings (defaults, then its
    // stored ".nder") from the viewer's parameter set.
    void Load(const QString& path);
    // Decodes these files in the background (the neighbours of the current
    // photo), dropping earlier prefetched files that are not in the list.
    void Prefetch(const QStringList& paths);
    // Keeps the decoded image of the photo being left, so going back to it
    // needs no decode: its chain is prepared again in the background.
    void Keep(TDecodedPhotoPtr photo);
    // The adjustment folder the stored RAW settings are read from.
    QString AdjustmentFolder;
    TPhotoKeyCache& Keys() { return fKeys; }
    // The file being loaded (empty when none is waiting).
    QString Pending() const { return fWanted; }
    int CachedCount() const { return int(fCache.size()); }
    bool IsCached(const QString& path) const {
        return std::any_of(fCache.begin(), fCache.end(), [&](const TDecodedPhotoPtr& p) { return p->path == path; });
    }

    // --- debounced preview render and RAW re-decode ---
    QTimer* TimerUpdate = nullptr;
    QTimer* TimerRAWReload = nullptr;
    bool FPreviewUpdatePending = false, FPreviewUpdateInProgress = false;
    int32_t FPreviewUpdateInterval = 15;
    bool FRAWReloadPending = false, FRAWReloadInProgress = false;
    int32_t FRAWReloadInterval = 120;
    void SchedulePreviewUpdate(bool immediate);
    void ScheduleRAWReload(bool immediate);
    void TimerUpdateTimer();
    void TimerRAWReloadTimer();
    // Stops both timers and clears both pending flags.
    void StopTimers();
    // Four thirds of the last run, clamped to the instance's bounds.
    static int32_t NextInterval(int64_t elapsedMs, int32_t lo, int32_t hi);
    // The preview work (redraw, which renders the chain); tests may replace it.
    std::function<void()> RunPreviewUpdate;
    // Re-decodes the current RAW photo with the viewer's settings, keeping its
    // chain; done(true) once the new image is shown, done(false) on failure
    // (the error has been reported). Tests may replace it.
    std::function<void(std::function<void(bool)> done)> ReloadRAW;

signals:
    void decoded(tavelo::TDecodedPhotoPtr photo);

private:
    void StartJob(const QString& path, bool forLoad, bool previewOnly, const TIOParams& base);
    void Deliver(TDecodedPhotoPtr photo);
    void DefaultReloadRAW(std::function<void(bool)> done);
    void FinishRAWReload(int64_t t0, bool ok);
    TDecodedPhotoPtr TakeCached(const QString& path);

    TImageEnView* fView;
    TCurrentPhoto* fPhoto;
    TPhotoKeyCache fKeys;
    QThreadPool fPool;
    QString fWanted;  // the file Load asked for and still waits for
    std::set<QString> fInFlight;
    std::list<TDecodedPhotoPtr> fCache;  // most recent first
    std::shared_ptr<std::mutex> fPrefetchMutex = std::make_shared<std::mutex>();
    std::shared_ptr<QStringList> fPrefetchWanted = std::make_shared<QStringList>();
    std::shared_ptr<QString> fLoading = std::make_shared<QString>();  // fWanted, for the workers
    uint64_t fReloadGeneration = 0;
};

}  // namespace tavelo

Q_DECLARE_METATYPE(tavelo::TDecodedPhotoPtr)
