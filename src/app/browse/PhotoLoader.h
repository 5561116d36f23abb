#pragma once
// Decoding photos off the user-interface thread, keeping the decoded
// neighbours of the current photo ready, and photo keys. Decoded photos and
// RAW re-decodes are signalled to whoever asked for them.
#include <QHash>
#include <algorithm>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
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
#include "core/store/AdjustmentStore.h"

namespace tavelo {

class TImageEnView;
class TDisplayTransform;
class TIEImageEffectsList;

// What identifies one version of a file without reading it. The change time
// is part of it: a file rewritten in place may keep its size and have its
// modification time set back, but every write moves the change time.
struct TFileIdentity {
    bool exists = false;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    static TFileIdentity Of(const std::string& path);
    friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
};

// Photo keys (MD5 of the whole file), computed once per file version: kept
// while size, modification and change time and inode are unchanged. Thread-safe.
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

// One decoded photo, handed from a worker thread to the window thread.
struct TDecodedPhoto {
    QString path;
    TFileIdentity identity;
    std::unique_ptr<TIEBitmap> bitmap;  // upright
    TIOParams params;
    std::string key;
    std::shared_ptr<const TDisplayTransform> icc;  // null without a usable profile
    bool isRAW = false;
    bool isPreview = false;  // a RAW file's embedded preview; the developed image follows
    // The bitmap is a large JPEG decoded at a reduced DCT scale, standing in
    // for the photo (fullWidth x fullHeight, upright) until the full decode
    // follows. False: the bitmap is the full decode.
    bool reduced = false;
    int32_t fullWidth = 0, fullHeight = 0;
    // The full decode that follows a stand-in shown for this file.
    bool replacesStandIn = false;
    // The chain was restored from the adjustment folder and rendered in the
    // background; chainFile tells which version of the chain file it used.
    bool prepared = false;
    TFileIdentity chainFile;
    TStoredVersion chainVersion;  // what the restored chain was read from
    bool failed = false;
    QString error;
    // Only part of the file could be read: what decoded is shown, marked as
    // damaged (the viewer alone accepts such files; export refuses them).
    bool damaged = false;
    int64_t decodeMs = 0;
};
using TDecodedPhotoPtr = std::shared_ptr<TDecodedPhoto>;

class TPhotoLoader : public QObject {
    Q_OBJECT
public:
    // Decodes with the viewer's parameter set, and renders prepared chains as it shows them.
    explicit TPhotoLoader(TImageEnView* view, QObject* parent = nullptr);
    ~TPhotoLoader() override;

    // --- loading ---
    // Decodes path in the background and signals it (decoded); a decoded
    // neighbour is signalled at once. A RAW file's embedded preview is
    // signalled first, then the image developed with its own settings
    // (defaults, then its stored ".nder") from the viewer's parameter set.
    void Load(const QString& path);
    // Develops a RAW file again with these settings in the background and
    // signals the result (redecoded), failed or not.
    void Redecode(const QString& path, const TIOParams& params);
    // Decodes these files in the background (the neighbours of the current
    // photo), dropping earlier prefetched files that are not in the list.
    // Only files whose decoded size the header tells and that hold at most
    // kPrefetchMaxPixels are prepared ahead; a file nobody waits for any
    // more by the time its turn comes is skipped.
    void Prefetch(const QStringList& paths);
    static constexpr int64_t kPrefetchMaxPixels = 100'000'000;
    int64_t PrefetchMaxPixels = kPrefetchMaxPixels;
    // Photos of more pixels than this (their header tells) are decoded in a
    // worker process (WorkerProgram): a decoder that crashes or runs out of
    // memory on a huge file ends that process, not the window. RAW files are
    // developed here.
    static constexpr int64_t kWorkerDecodeMinPixels = 100'000'000;
    int64_t WorkerDecodeMinPixels = kWorkerDecodeMinPixels;
    QString WorkerProgram;
    // Whether a photo of that many pixels (-1: read the file's header) may be
    // decoded ahead, or kept after it was left.
    static bool WorthPreparing(const QString& path, int64_t maxPixels, int64_t pixelsIfKnown = -1);
    // Keeps the decoded image of the photo being left, so going back to it
    // needs no decode: its chain is prepared again in the background.
    void Keep(TDecodedPhotoPtr photo);
    // The adjustment folder the stored RAW settings are read from.
    QString AdjustmentFolder;
    // Makes the chain of a photo that has none stored (on a worker thread);
    // without it that chain stays off.
    std::function<void(TIEImageEffectsList&)> NewChain;
    TPhotoKeyCache& Keys() { return *fKeys; }
    // The same cache for users on other threads that may outlive the loader.
    std::shared_ptr<TPhotoKeyCache> SharedKeys() const { return fKeys; }
    // Large JPEGs are shown first from a decode at the smallest DCT scale
    // that still covers the chain's reduced copy; the full decode follows in
    // the background (decoded) unless another photo is asked for first.
    bool ReducedFirst = true;
    // The full decode starts this long after its stand-in was delivered, so
    // that stepping on through photos spends no time on it.
    int FullDecodeDelayMs = 100;
    // Runs on the worker just before a full decode that follows a stand-in (tests).
    std::function<void(const QString& path)> BeforeFullDecode;
    // The DCT scale denominator (2, 4, 8) a stand-in of path is decoded at,
    // 1 when it gets none; fullW x fullH the photo's size, upright.
    static int StandInScale(const QString& path, int64_t& fullW, int64_t& fullH);
    // The file being loaded (empty when none is waiting; a photo shown from
    // its stand-in waits for its full decode).
    QString Pending() const { return fWanted; }
    int CachedCount() const { return int(fCache.size()); }
    bool IsCached(const QString& path) const {
        return std::any_of(fCache.begin(), fCache.end(), [&](const TDecodedPhotoPtr& p) { return p->path == path; });
    }

signals:
    void decoded(tavelo::TDecodedPhotoPtr photo);
    // stale: a Load came after the re-decode was asked for.
    void redecoded(tavelo::TDecodedPhotoPtr photo, bool stale);

private:
    void StartJob(const QString& path, bool forLoad, bool previewOnly, const TIOParams& base);
    void StartFullDecode(const QString& path);
    void Deliver(TDecodedPhotoPtr photo);
    TDecodedPhotoPtr TakeCached(const QString& path);

    TImageEnView* fView;
    std::shared_ptr<TPhotoKeyCache> fKeys = std::make_shared<TPhotoKeyCache>();
    QThreadPool fPool;
    QString fWanted;  // the file Load asked for and still waits for
    std::set<QString> fInFlight;
    std::set<QString> fFullInFlight;  // full decodes following a stand-in
    std::list<TDecodedPhotoPtr> fCache;  // most recent first
    std::shared_ptr<std::mutex> fPrefetchMutex = std::make_shared<std::mutex>();
    std::shared_ptr<QStringList> fPrefetchWanted = std::make_shared<QStringList>();
    std::shared_ptr<QString> fLoading = std::make_shared<QString>();  // fWanted, for the workers
    uint64_t fReloadGeneration = 0;
};

}  // namespace tavelo

Q_DECLARE_METATYPE(tavelo::TDecodedPhotoPtr)
