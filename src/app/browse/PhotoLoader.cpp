#include "app/browse/PhotoLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <future>
#include <sys/stat.h>

#include "app/widgets/ImageView.h"
#include "core/effects/EffectsList.h"
#include "core/io/ColorProfile.h"
#include "core/io/FileMD5.h"
#include "core/io/ImageIO.h"
#include "core/store/AdjustmentStore.h"
#include "thumbnailer/DecodeJob.h"
#include "thumbnailer/LocalNames.h"

namespace tavelo {

namespace {

constexpr size_t kCacheLimit = 2;  // decoded photos kept: the two neighbours

int64_t NowMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

std::shared_ptr<const TDisplayTransform> MakeDisplayTransform(const TIOParams& p) {
    if (p.InputICCProfile.empty()) return nullptr;
    auto t = std::make_shared<TDisplayTransform>(p.InputICCProfile);
    return t->IsValid() ? t : nullptr;
}

// The embedded preview of a RAW file, upright, decoded no larger than a
// screen of needPx shows it; false when it has none.
bool DecodeRawPreview(const std::string& file, const TIOParams& base, int32_t needPx, TIEBitmap& out,
                      TIOParams& info) {
    TIEImageIO io;
    io.Params = base;
    io.PreviewNeedWidth = io.PreviewNeedHeight = needPx;
    io.Params.GetThumbnail = true;
    io.Params.RAW_GetEmbeddedJpeg = false;
    io.Params.RAW_FallbackToEmbeddedJpeg = false;
    try {
        io.LoadFromFileRAW(file, out);
    } catch (const std::exception&) {
        return false;
    }
    ApplyOrientation(out, ExifOrientation(io.Params));
    info = io.Params;
    return !out.IsEmpty();
}

// Restores the stored chain of a decoded photo (or makes a new one) and
// renders it as the viewer will show it, so the window only has to show the
// result. A chain file that cannot be read is left to the window, which
// reports it.
void PrepareChain(TDecodedPhoto& p, const std::string& folder, const TChainRenderContext& context,
                  const std::function<void(TIEImageEffectsList&)>& newChain) {
    if (folder.empty() || p.key.empty() || !p.bitmap) return;
    const TAdjustmentStore store(folder);
    TIEBitmap& b = *p.bitmap;
    try {
        p.chainFile = TFileIdentity::Of(store.ChainPath(p.key));
        TIEImageEffectsList& chain = b.EffectsChain();
        // Read apart first, so the photo's chain is switched on once and for
        // the viewer: a huge photo's pixels then move into the chain's
        // original instead of being copied there.
        TIEImageEffectsList stored;
        const bool has = store.RestoreChain(p.key, stored, &p.chainVersion);
        if (has || newChain) chain.EnableFor(context);
        if (has) chain.Assign(stored);
        else if (newChain) newChain(chain);
        if (p.reduced) chain.SetStandIn(p.fullWidth, p.fullHeight);
        chain.Update(true, context);
        p.prepared = true;
    } catch (const std::exception&) {
        b.SetEffectsChain_Enabled(false);
    }
}

}  // namespace

// ---------------------------------------------------------------- keys

TFileIdentity TFileIdentity::Of(const std::string& path) {
    TFileIdentity id;
#ifdef _WIN32
    struct _stat64 st;
    if (_stat64(path.c_str(), &st) != 0) return id;
    id.mtimeNs = int64_t(st.st_mtime) * 1000000000;
    id.ctimeNs = int64_t(st.st_ctime) * 1000000000;
#else
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return id;
    id.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
    id.exists = true;
    id.size = int64_t(st.st_size);
    id.inode = uint64_t(st.st_ino);
    id.device = uint64_t(st.st_dev);
    return id;
}

std::string TPhotoKeyCache::KeyOf(const std::string& path) {
    const TFileIdentity id = TFileIdentity::Of(path);
    if (!id.exists) return std::string();
    const QString name = PathFromLocal(path);
    {
        std::lock_guard<std::mutex> lock(fMutex);
        auto it = fEntries.find(name);
        if (it != fEntries.end() && it->id == id) return it->key;
    }
    ++fComputations;
    std::string key = FileMD5Hex(path);
    // A file that changed while it was read is hashed again next time.
    if (!key.empty() && TFileIdentity::Of(path) == id) {
        std::lock_guard<std::mutex> lock(fMutex);
        fEntries.insert(name, Entry{id, key});
    }
    return key;
}

// ---------------------------------------------------------------- loading

TPhotoLoader::TPhotoLoader(TImageEnView* view, QObject* parent) : QObject(parent), fView(view) {
    fPool.setMaxThreadCount(2);
    WorkerProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/tavelo-thumbnailer");
}

TPhotoLoader::~TPhotoLoader() {
    fPool.clear();
    fPool.waitForDone();
}

TDecodedPhotoPtr TPhotoLoader::TakeCached(const QString& path) {
    for (auto it = fCache.begin(); it != fCache.end(); ++it) {
        if ((*it)->path != path) continue;
        TDecodedPhotoPtr p = *it;
        fCache.erase(it);
        // A file rewritten since it was decoded is decoded again.
        if (p->identity == TFileIdentity::Of(LocalPath(path))) return p;
        return nullptr;
    }
    return nullptr;
}

void TPhotoLoader::Load(const QString& path) {
    ++fReloadGeneration;  // a running re-decode belongs to the photo being left
    fWanted = path;
    {
        std::lock_guard<std::mutex> lock(*fPrefetchMutex);
        *fLoading = path;
    }
    TIOParams base = fView->Params();
    if (TDecodedPhotoPtr cached = TakeCached(path)) {
        if (cached->reduced) {
            emit decoded(cached);  // a stand-in; the full decode follows
            StartFullDecode(path);
            return;
        }
        if (!cached->isPreview) {
            fWanted.clear();
            emit decoded(cached);
            return;
        }
        emit decoded(cached);  // a RAW file's preview; develop it now
        StartJob(path, true, false, base);
        return;
    }
    if (fInFlight.count(path)) return;  // a prefetch of this file is on its way
    StartJob(path, true, false, base);
}

int TPhotoLoader::StandInScale(const QString& path, int64_t& fullW, int64_t& fullH) {
    const std::string file = LocalPath(path);
    if (FileTypeFromExtension(file) != ioJPEG) return 1;
    if (!ImageSizeFromHeader(file, fullW, fullH) || fullW <= 0 || fullH <= 0) return 1;
    if (!TIEImageEffectsList::AboveFastPreviewLimits(fullW, fullH)) return 1;
    int32_t pw = 0, ph = 0;
    TIEImageEffectsList::FastPreviewSize(fullW, fullH, pw, ph);
    // libjpeg rounds a scaled size up.
    for (int d : {8, 4, 2})
        if ((fullW + d - 1) / d >= pw && (fullH + d - 1) / d >= ph) return d;
    return 1;
}

bool TPhotoLoader::WorthPreparing(const QString& path, int64_t maxPixels, int64_t pixelsIfKnown) {
    int64_t pixels = pixelsIfKnown;
    if (pixels < 0) {
        // A RAW file ahead is only its embedded preview, decoded no larger
        // than the screen.
        if (IsRawFileName(LocalPath(path))) return true;
        int64_t w = 0, h = 0;
        if (!ImageSizeFromHeader(LocalPath(path), w, h)) return false;
        pixels = w * h;
    }
    return pixels > 0 && pixels <= maxPixels;
}

void TPhotoLoader::Prefetch(const QStringList& paths) {
    {
        std::lock_guard<std::mutex> lock(*fPrefetchMutex);
        *fPrefetchWanted = paths;
    }
    fCache.remove_if([&](const TDecodedPhotoPtr& p) { return !paths.contains(p->path); });
    TIOParams base = fView->Params();
    for (const QString& path : paths) {
        if (path == fWanted || fInFlight.count(path)) continue;
        if (IsCached(path)) continue;
        StartJob(path, false, IsRawFileName(LocalPath(path)), base);
    }
}

void TPhotoLoader::Keep(TDecodedPhotoPtr photo) {
    if (!photo || !photo->bitmap || photo->bitmap->IsEmpty() || fInFlight.count(photo->path)) return;
    if (!WorthPreparing(photo->path, PrefetchMaxPixels, int64_t(photo->bitmap->Width()) * photo->bitmap->Height()))
        return;
    {
        std::lock_guard<std::mutex> lock(*fPrefetchMutex);
        if (!fPrefetchWanted->contains(photo->path)) fPrefetchWanted->append(photo->path);
    }
    fCache.remove_if([&](const TDecodedPhotoPtr& p) { return p->path == photo->path; });
    fInFlight.insert(photo->path);
    const std::string folder = AdjustmentFolder.toStdString();
    const TChainRenderContext context = fView->RenderContext();
    QPointer<TPhotoLoader> self(this);
    fPool.start(
        [self, photo, folder, context, newChain = NewChain] {
            PrepareChain(*photo, folder, context, newChain);
            QMetaObject::invokeMethod(
                self.data(), [self, photo] { if (self) self->Deliver(photo); }, Qt::QueuedConnection);
        },
        0);
}

void TPhotoLoader::StartJob(const QString& path, bool forLoad, bool previewOnly, const TIOParams& base) {
    const bool raw = IsRawFileName(LocalPath(path));
    if (!previewOnly) fInFlight.insert(path);
    const std::string folder = AdjustmentFolder.toStdString();
    QPointer<TPhotoLoader> self(this);
    auto mutex = fPrefetchMutex;
    auto wanted = fPrefetchWanted;
    auto post = [self](TDecodedPhotoPtr p) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, p] {
                if (self) self->Deliver(p);
            },
            Qt::QueuedConnection);
    };
    auto loading = fLoading;
    const TChainRenderContext context = fView->RenderContext();
    // The embedded preview only stands in on the screen until the photo is
    // developed: it need not be decoded larger than the screen.
    int32_t previewNeed = 0;
    if (const QScreen* screen = fView->screen()) {
        const QSize s = screen->geometry().size() * screen->devicePixelRatio();
        previewNeed = std::max(s.width(), s.height());
    }
    auto job = [this, path, previewOnly, raw, base, folder, mutex, wanted, loading, post, context, newChain = NewChain,
                previewNeed, maxPixels = PrefetchMaxPixels, workerPixels = WorkerDecodeMinPixels,
                worker = WorkerProgram, reducedFirst = ReducedFirst]() {
        // Work that nobody waits for any more is skipped.
        bool stale = [&] {
            std::lock_guard<std::mutex> lock(*mutex);
            return !wanted->contains(path) && *loading != path;
        }();
        const std::string file = LocalPath(path);
        // Ahead of the user only what is known to be of a moderate size; the
        // photo asked for is decoded whatever its size.
        const bool asked = [&] {
            std::lock_guard<std::mutex> lock(*mutex);
            return *loading == path;
        }();
        if (!stale && !asked && !raw && !WorthPreparing(path, maxPixels)) stale = true;
        if (stale) {
            auto p = std::make_shared<TDecodedPhoto>();
            p->path = path;
            p->failed = true;
            p->isPreview = previewOnly;
            p->error = QStringLiteral("cancelled");
            post(p);
            return;
        }
        const int64_t t0 = NowMs();
        // The key is read on the other core while this one decodes.
        auto key = std::async(std::launch::async, [this, file] { return fKeys->KeyOf(file); });
        auto result = std::make_shared<TDecodedPhoto>();
        result->path = path;
        result->identity = TFileIdentity::Of(file);
        result->isRAW = raw;
        try {
            if (raw) {
                auto preview = std::make_shared<TDecodedPhoto>();
                preview->path = path;
                preview->identity = result->identity;
                preview->isRAW = true;
                preview->isPreview = true;
                preview->bitmap = std::make_unique<TIEBitmap>();
                if (DecodeRawPreview(file, base, previewNeed, *preview->bitmap, preview->params)) {
                    preview->icc = MakeDisplayTransform(preview->params);
                    preview->decodeMs = NowMs() - t0;
                    if (previewOnly) preview->key = key.get();
                    post(preview);
                } else if (previewOnly) {
                    preview->failed = true;
                    preview->error = QStringLiteral("no preview");
                    post(preview);
                }
                if (previewOnly) return;
                // Developed with its own settings: the defaults, then its stored ones.
                TIEImageIO io;
                io.Params = base;
                SetRAWDefaults(io.Params);
                result->key = key.get();
                if (!folder.empty())
                    TAdjustmentStore(folder).RestoreRawParams(result->key, true, io.Params);
                io.Params.FileName = file;
                result->bitmap = std::make_unique<TIEBitmap>();
                io.LoadFromFileRAW(file, *result->bitmap);
                result->params = std::move(io.Params);
            } else {
                int64_t w = 0, h = 0;
                if (ImageSizeFromHeader(file, w, h) && w * h > workerPixels) {
                    result->bitmap = std::make_unique<TIEBitmap>();
                    thumbs::DecodeInWorker(worker, file, base, *result->bitmap, result->params, result->damaged);
                } else {
                    TIEImageIO io;
                    io.Params = base;
                    // The viewer shows what decodes of a damaged file.
                    io.AcceptDamaged = true;
                    // A large JPEG is decoded at a reduced scale first: enough for
                    // the chain's reduced copy, in a fraction of the time.
                    int64_t fullW = 0, fullH = 0;
                    const int scale = reducedFirst ? StandInScale(path, fullW, fullH) : 1;
                    if (scale > 1) io.Params.JPEG_Scale = scale == 8 ? ioJPEG_EIGHTH : scale == 4 ? ioJPEG_QUARTER : ioJPEG_HALF;
                    result->bitmap = std::make_unique<TIEBitmap>();
                    io.LoadFromFile(file, *result->bitmap);
                    result->params = std::move(io.Params);
                    result->params.JPEG_Scale = base.JPEG_Scale;
                    if (scale > 1 && (result->bitmap->Width() != fullW || result->bitmap->Height() != fullH)) {
                        result->reduced = true;
                        result->fullWidth = int32_t(fullW);
                        result->fullHeight = int32_t(fullH);
                        // The parameters tell the photo's own size, as the full decode's will.
                        result->params.Width = result->fullWidth;
                        result->params.Height = result->fullHeight;
                    }
                    result->damaged = io.Damaged;
                }
                result->key = key.get();
            }
            result->icc = MakeDisplayTransform(result->params);
            PrepareChain(*result, folder, context, newChain);
        } catch (const std::exception& e) {
            result->failed = true;
            result->error = QString::fromUtf8(e.what());
            result->bitmap.reset();
        }
        if (key.valid()) key.wait();
        result->decodeMs = NowMs() - t0;
        post(result);
    };
    fPool.start(job, forLoad ? 10 : 0);
}

void TPhotoLoader::StartFullDecode(const QString& path) {
    if (fFullInFlight.count(path)) return;
    fFullInFlight.insert(path);
    QTimer::singleShot(std::max(0, FullDecodeDelayMs), this, [this, path] {
        if (fWanted != path) {
            fFullInFlight.erase(path);  // another photo was asked for meanwhile
            return;
        }
        QPointer<TPhotoLoader> self(this);
        auto mutex = fPrefetchMutex;
        auto loading = fLoading;
        const TIOParams base = fView->Params();
        auto keys = fKeys;
        fPool.start(
            [self, path, mutex, loading, base, keys, before = BeforeFullDecode] {
                const std::function<bool()> cancelled = [mutex, loading, path] {
                    std::lock_guard<std::mutex> lock(*mutex);
                    return *loading != path;
                };
                const std::string file = LocalPath(path);
                auto result = std::make_shared<TDecodedPhoto>();
                result->path = path;
                result->replacesStandIn = true;
                result->identity = TFileIdentity::Of(file);
                const int64_t t0 = NowMs();
                try {
                    if (before) before(path);
                    if (cancelled()) throw std::runtime_error("cancelled");
                    TIEImageIO io;
                    io.Params = base;
                    io.AcceptDamaged = true;
                    io.Cancelled = cancelled;
                    result->bitmap = std::make_unique<TIEBitmap>();
                    io.LoadFromFile(file, *result->bitmap);
                    result->params = std::move(io.Params);
                    result->damaged = io.Damaged;
                    result->key = keys->KeyOf(file);
                    result->icc = MakeDisplayTransform(result->params);
                } catch (const std::exception& e) {
                    result->failed = true;
                    result->error = cancelled() ? QStringLiteral("cancelled") : QString::fromUtf8(e.what());
                    result->bitmap.reset();
                }
                result->decodeMs = NowMs() - t0;
                QMetaObject::invokeMethod(
                    self.data(), [self, result] { if (self) self->Deliver(result); }, Qt::QueuedConnection);
            },
            5);
    });
}

void TPhotoLoader::Deliver(TDecodedPhotoPtr photo) {
    if (photo->replacesStandIn) {
        fFullInFlight.erase(photo->path);
        if (photo->error == QStringLiteral("cancelled")) {
            // Given up while the photo was left; it was asked for again since.
            if (photo->path == fWanted) StartFullDecode(photo->path);
            return;
        }
        if (photo->path == fWanted) {
            fWanted.clear();
            emit decoded(photo);
            return;
        }
        // Left before it came: kept for going back, as a prefetched photo is.
        if (photo->failed) return;
        std::lock_guard<std::mutex> lock(*fPrefetchMutex);
        if (!fPrefetchWanted->contains(photo->path)) return;
        photo->replacesStandIn = false;
        fCache.remove_if([&](const TDecodedPhotoPtr& p) { return p->path == photo->path; });
        fCache.push_front(photo);
        while (fCache.size() > kCacheLimit) fCache.pop_back();
        return;
    }
    if (!photo->isPreview) fInFlight.erase(photo->path);
    if (photo->error == QStringLiteral("cancelled")) {
        // Skipped by its worker just before it was asked for again.
        if (!photo->isPreview && photo->path == fWanted && !fInFlight.count(photo->path)) {
            TIOParams base = fView->Params();
            StartJob(photo->path, true, false, base);
        }
        return;
    }
    if (!fWanted.isEmpty() && photo->path == fWanted) {
        if (photo->isPreview && photo->failed) return;  // nothing to show before the developed image
        const bool standIn = photo->reduced && !photo->failed;
        if (!photo->isPreview && !standIn) fWanted.clear();
        emit decoded(photo);
        if (standIn && fWanted == photo->path) StartFullDecode(photo->path);
        return;
    }
    // Not asked for now: keep it for next/previous. Developed RAW images are
    // not kept: they depend on settings that may change before they are shown.
    if (photo->failed || (photo->isRAW && !photo->isPreview)) return;
    {
        std::lock_guard<std::mutex> lock(*fPrefetchMutex);
        if (!fPrefetchWanted->contains(photo->path)) return;
    }
    fCache.push_front(photo);
    while (fCache.size() > kCacheLimit) fCache.pop_back();
}

// ---------------------------------------------------------------- RAW re-decode

void TPhotoLoader::Redecode(const QString& path, const TIOParams& params) {
    const uint64_t generation = fReloadGeneration;
    QPointer<TPhotoLoader> self(this);
    fPool.start(
        [self, path, params, generation]() {
            auto photo = std::make_shared<TDecodedPhoto>();
            photo->path = path;
            photo->isRAW = true;
            TIEImageIO io;
            io.Params = params;
            photo->bitmap = std::make_unique<TIEBitmap>();
            try {
                io.LoadFromFileRAW(LocalPath(path), *photo->bitmap);
                photo->params = std::move(io.Params);
                photo->icc = MakeDisplayTransform(photo->params);
            } catch (const std::exception& e) {
                photo->failed = true;
                photo->error = QString::fromUtf8(e.what());
            }
            QMetaObject::invokeMethod(
                self.data(),
                [self, photo, generation] {
                    if (self) emit self->redecoded(photo, generation != self->fReloadGeneration);
                },
                Qt::QueuedConnection);
        },
        5);
}

}  // namespace tavelo
