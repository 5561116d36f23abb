#include "app/edit/CurrentPhoto.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <limits>
#include <memory>
#include <utility>

#include "app/edit/Debounce.h"
#include "app/edit/EditHistory.h"
#include "app/edit/PreviewRenderer.h"
#include "app/edit/RawPanel.h"
#include "app/i18n/Translate.h"
#include "app/platform/KnownFolders.h"
#include "app/platform/ErrorReport.h"
#include "app/widgets/ImageView.h"
#include "core/base/Stream.h"
#include "core/effects/EffectsList.h"
#include "core/io/ImageIO.h"
#include "core/processing/ImageProc.h"
#include "core/store/AdjustmentStore.h"
#include "thumbnailer/LocalNames.h"

namespace tavelo {

namespace {

// The busy cursor for the length of a scope.
struct TBusyCursor {
    TBusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

TAdjustmentStore Store() { return TAdjustmentStore(AdjustmentFolder.toStdString()); }

}  // namespace

TCurrentPhoto::TCurrentPhoto(TImageEnView* view, TCategoryPanel* rawPanel, QWidget* window)
    : QObject(window), fView(view), fWindow(window), fLoader(new TPhotoLoader(view, this)) {
    setObjectName(QStringLiteral("CurrentPhoto"));
    // A photo without stored adjustments starts with the neutral slots.
    fLoader->NewChain = [](TIEImageEffectsList& chain) {
        chain.SetEnabled(true);
        AddNeutralSlots(chain);
    };
    fRenderer = new TPreviewRenderer(fView, this);
    fRenderer->RunPreviewUpdate = [this] {
        fView->Update();
        ImageIsLoadedAndUpdated = true;
    };
    TimerFullRender = new QTimer(this);
    TimerFullRender->setObjectName(QStringLiteral("TimerFullRender"));
    TimerFullRender->setSingleShot(true);
    connect(TimerFullRender, &QTimer::timeout, this, [this] { FullRenderTimer(); });
    fView->FullRenderRequest = [this] { ScheduleFullRender(); };
    fHistory = new TEditHistory(this);
    fHistory->SetHost(this);
    TimerRAWReload = new QTimer(this);
    TimerRAWReload->setObjectName(QStringLiteral("TimerRAWReload"));
    TimerRAWReload->setInterval(1);
    connect(TimerRAWReload, &QTimer::timeout, this, [this] { TimerRAWReloadTimer(); });
    ReloadRAW = [this](std::function<void(bool)> done) { DefaultReloadRAW(std::move(done)); };
    TimerAutoSave = new QTimer(this);
    TimerAutoSave->setObjectName(QStringLiteral("TimerAutoSave"));
    TimerAutoSave->setSingleShot(true);
    TimerAutoSave->setInterval(kAutoSaveDelayMs);
    connect(TimerAutoSave, &QTimer::timeout, this, [this] { AutoSaveNow(); });
    if (rawPanel) {
        fRawPanel = new TRawPanel(rawPanel, this);
        connect(fRawPanel, &QObject::destroyed, this, [this] { fRawPanel = nullptr; });
    }
    connect(fView, &TImageEnView::imageLoaded, this, [this] { NewImageViewImageLoaded(); });
    connect(fLoader, &TPhotoLoader::decoded, this, [this](TDecodedPhotoPtr p) { OnDecoded(std::move(p)); });
    connect(fLoader, &TPhotoLoader::redecoded, this,
            [this](TDecodedPhotoPtr p, bool stale) { OnRedecoded(std::move(p), stale); });
}

TCurrentPhoto::~TCurrentPhoto() {
    fView->FullRenderRequest = nullptr;
    // A save being written is finished; its answer has nobody to go to.
    if (fAutoSave.valid()) fAutoSave.wait();
}

void TCurrentPhoto::StartUp() {
    fSkipChanges = false;
    SkipLoadingEvent = false;
    StopTimers();
    fRenderer->FPreviewUpdateInterval = 15;
    FRAWReloadInterval = 120;
    fLoader->AdjustmentFolder = AdjustmentFolder;
}

// ---------------------------------------------------------------- slots of the chain

TIEImageEffectsList* TCurrentPhoto::Chain() { return fView->HasImage() ? &fView->Bitmap().EffectsChain() : nullptr; }

void TCurrentPhoto::RegisterSlotControls(TSlotControls* controls) {
    if (controls) fSlotControls.push_back(controls);
}

void TCurrentPhoto::UpdateEffectSlots() {
    TIEImageEffectsList* chain = Chain();
    if (!chain) return;
    if (!chain->Enabled()) {
        chain->EnableFor(fView->RenderContext());
        MarkStandIn();
        // New slots start switched off: until their controls say otherwise they
        // are neutral, and the full update below is then a plain copy.
        AddNeutralSlots(*chain);
        chain->Update(true, fView->RenderContext());
    }
    // Slots whose controls are not built keep the flags they were stored with.
    for (TSlotControls* c : fSlotControls) c->UpdateSlotFlags(*chain);
}

void TCurrentPhoto::LoadPanelsFromChain() {
    TIEImageEffectsList* chain = Chain();
    if (!chain) return;
    TSkipGuard guard(fSkipChanges);
    for (TSlotControls* c : fSlotControls) c->LoadPanelsFromChain(*chain);
}

QSize TCurrentPhoto::AdjustedSize() {
    if (!fView->HasImage()) return QSize();
    TIEBitmap& shown = fView->Bitmap();
    TIEImageEffectsList* chain = Chain();
    if (!chain || !shown.EffectsChain_Enabled() || !chain->HasOriginalBitmap() || chain->OriginalBitmap().IsEmpty())
        return QSize(shown.Width(), shown.Height());
    int64_t w = chain->PhotoWidth(), h = chain->PhotoHeight();
    if (!ChainResultSize(*chain, w, h) || w > INT32_MAX || h > INT32_MAX) return QSize(shown.Width(), shown.Height());
    return QSize(int(w), int(h));
}

void TCurrentPhoto::SchedulePreviewUpdate(bool immediate) {
    fLastEdit.start();
    fRenderer->SchedulePreviewUpdate(immediate);
    MarkEdited();
}

// ---------------------------------------------------------------- loading

void TCurrentPhoto::Open(const QString& path) {
    // When the edits of the photo being left cannot be stored, it stays.
    if (!SaveBeforeLeaving()) return;
    TimerAutoSave->stop();
    fLoader->AdjustmentFolder = AdjustmentFolder;
    fLoader->Load(path);
}

void TCurrentPhoto::OnDecoded(TDecodedPhotoPtr photo) {
    if (photo->replacesStandIn) {
        TakeFullDecode(*photo);
        return;
    }
    const QString name = DisplayName(QFileInfo(photo->path).fileName());
    if (photo->failed) {
        if (photo->isPreview) return;
        ShowLoadFailure(photo->path, photo->error);
        return;
    }
    if (photo->isPreview) {
        // The embedded preview stands in until the RAW file is developed; it is
        // not the photo, so it has no key and takes no edits.
        StopTimers();
        CurrentFileMD5Hash.clear();
        RAWSettingsChanged = false;
        ImageIsLoadedAndUpdated = false;
        fStandIn = {};
        fView->SetDisplayTransform(photo->icc);
        fView->ShowPreview(*photo->bitmap);
        fView->TheFileName = photo->path;
        emit panelsEnabled(false);
        emit captionChanged(name + QStringLiteral(" - "));
        return;
    }
    KeepShownPhoto();
    // A large JPEG may come as its reduced first decode; the full one follows.
    fStandIn = {photo->reduced, photo->fullWidth, photo->fullHeight};
    if (fView->Bitmap().HasEffectsChain()) fView->Bitmap().EffectsChain().ClearStandIn();
    fShownIdentity = photo->identity;
    fPreparedChainVersion = photo->chainVersion;
    CurrentFileDamaged = photo->damaged;
    // A chain restored in the background is used when the chain file has not
    // changed since (the photo may have been prefetched before it was edited).
    fChainPrepared = photo->prepared && !AdjustmentFolder.isEmpty() &&
                     TFileIdentity::Of(Store().ChainPath(photo->key)) == photo->chainFile;
    if (photo->prepared && !fChainPrepared) photo->bitmap->SetEffectsChain_Enabled(false);
    fView->SetDisplayTransform(photo->icc);
    // Both raise ImageLoaded.
    if (fChainPrepared) fView->AdoptPrepared(std::move(photo->bitmap), photo->params);
    else fView->AssignLoaded(*photo->bitmap, photo->params);
    fChainPrepared = false;
}

void TCurrentPhoto::ShowLoadFailure(const QString& path, const QString& detail) {
    SaveBeforeLeaving();
    // Nothing of the earlier photo stays on screen, and no key: nothing can
    // be saved under the wrong photo's name. The failure is shown in the
    // viewer itself, so stepping through a folder goes on.
    const QString name = DisplayName(QFileInfo(path).fileName());
    StopTimers();
    fStandIn = {};
    fView->Clear();
    CurrentFileMD5Hash.clear();
    CurrentFileIsRAW = false;
    CurrentFileDamaged = false;
    RAWSettingsChanged = false;
    ImageIsLoadedAndUpdated = false;
    emit pictureReplaced();
    emit panelsEnabled(false);
    emit rawPanelShown(false);
    emit captionChanged(name + QStringLiteral(" - "));
    QString reason = TranslateText("This image could not be loaded.");
    if (!detail.isEmpty()) reason += QLatin1Char('\n') + detail;
    fView->ShowFailure(name, reason);
    emit photoLoaded(path);
}

void TCurrentPhoto::KeepShownPhoto() {
    // The unadjusted decode of the photo on screen is its chain's original
    // bitmap; it is handed to the loader instead of being freed. Developed RAW
    // images depend on settings and are not kept.
    if (CurrentFileIsRAW || CurrentFileMD5Hash.isEmpty() || !fView->HasImage() || !fShownIdentity.exists) return;
    TIEBitmap& shown = fView->Bitmap();
    if (!shown.EffectsChain_Enabled() || !shown.EffectsChain().HasOriginalBitmap()) return;
    TIEBitmap& original = shown.EffectsChain().OriginalBitmap();
    if (original.IsEmpty()) return;
    auto kept = std::make_shared<TDecodedPhoto>();
    if (fStandIn.shown && shown.EffectsChain().OriginalIsStandIn()) {
        kept->reduced = true;
        kept->fullWidth = fStandIn.fullWidth;
        kept->fullHeight = fStandIn.fullHeight;
    }
    kept->path = fView->TheFileName;
    kept->identity = fShownIdentity;
    kept->key = CurrentFileMD5Hash.toStdString();
    kept->params = fView->Params();
    kept->icc = fView->DisplayTransformShared();
    kept->damaged = CurrentFileDamaged;
    kept->bitmap = std::make_unique<TIEBitmap>();
    kept->bitmap->SwapPixels(original);
    fLoader->Keep(kept);
}

void TCurrentPhoto::NewImageViewImageLoaded() {
    // A re-decode of this photo is not a new photo.
    if (SkipLoadingEvent) return;
    // Busy while the adjustments are read and rendered; the column becomes usable.
    TBusyCursor busy;
    emit panelsEnabled(true);
    // A new photo: its RAW settings are as stored, its name the one it was decoded from.
    RAWSettingsChanged = false;
    fView->TheFileName = PathFromLocal(fView->Params().FileName);
    const std::string file = LocalPath(fView->TheFileName);
    // The key was read by the decoder (kept per file version).
    CurrentFileMD5Hash = QString::fromStdString(fLoader->Keys().KeyOf(file));
    const TAdjustmentStore store = Store();
    const std::string key = CurrentFileMD5Hash.toStdString();
    // A RAW photo was decoded with the defaults and then its stored
    // settings, which are now in Params; other photos never read them.
    CurrentFileIsRAW = IsRawFileName(file);
    emit rawPanelShown(CurrentFileIsRAW);
    // The stored chain, unless the decoder restored it already.
    TIEImageEffectsList& chain = fView->Bitmap().EffectsChain();
    // What is stored now is what this window starts from: a later save
    // checks that nobody changed it meanwhile.
    fStored = {};
    fAutoSaveHeld = false;
    if (fChainPrepared) {
        // Restored (and rendered) by the decoder from the same chain file.
        fStored.chain = fPreparedChainVersion;
    } else if (AdjustmentFolder.isEmpty()) {
        chain.SetEnabled(false);
    } else {
        store.RestoreChain(key, chain, &fStored.chain);
    }
    MarkStandIn();
    if (!AdjustmentFolder.isEmpty() && !key.empty()) {
        fStored.known = true;
        if (CurrentFileIsRAW) fStored.raw = TStoredVersion::Of(store.RawParamsPath(key));
    }
    // Nothing asked for the photo being left runs on this one.
    StopTimers();
    TimerAutoSave->stop();
    // The controls show this photo's settings and adjustments (the curve
    // editor and levels histogram take the new image when photoLoaded is
    // signalled); the slot flags follow the controls.
    if (fRawPanel) fRawPanel->LoadRAWPanel();
    LoadPanelsFromChain();
    UpdateEffectSlots();
    // Rendered at once (a RAW photo was already developed with its own
    // settings by the decoder).
    RenderLoaded();
    emit captionChanged(DisplayName(QFileInfo(fView->TheFileName).fileName()) + QStringLiteral(" - "));
    emit relayoutRequested();
    emit photoLoaded(fView->TheFileName);
}

void TCurrentPhoto::RenderLoaded() {
    TIEBitmap& shown = fView->Bitmap();
    // A chain the decoder rendered in the background is not rendered again.
    if (fChainPrepared && shown.EffectsChain_Enabled() && shown.EffectsChain().ChangeState() == eccNoChange)
        fView->ImageChangedByChain();
    else if (shown.EffectsChain_Enabled())
        shown.EffectsChain().Update(true, fView->RenderContext());
    fView->Update();
    ImageIsLoadedAndUpdated = true;
    emit pictureReplaced();
}

void TCurrentPhoto::MarkStandIn() {
    if (!fStandIn.shown || !fView->HasImage() || !fView->Bitmap().EffectsChain_Enabled()) return;
    TIEImageEffectsList& chain = fView->Bitmap().EffectsChain();
    if (!chain.OriginalIsStandIn()) chain.SetStandIn(fStandIn.fullWidth, fStandIn.fullHeight);
}

void TCurrentPhoto::TakeFullDecode(TDecodedPhoto& photo) {
    // Not for the photo on screen any more (it was left, or is whole already).
    if (!fStandIn.shown || photo.path != fView->TheFileName) return;
    fStandIn = {};
    if (photo.failed) {
        ShowLoadFailure(photo.path, photo.error);
        return;
    }
    if (!(photo.identity == fShownIdentity)) {
        // The file was rewritten since its first decode: it is read again.
        Open(photo.path);
        return;
    }
    CurrentFileDamaged = photo.damaged;
    TIEBitmap& shown = fView->Bitmap();
    if (shown.EffectsChain_Enabled() && shown.EffectsChain().OriginalIsStandIn()) {
        // The chain stays as it is, edits made meanwhile included, and renders
        // again from the full photo's reduced copy.
        const std::string fileName = fView->Params().FileName;
        fView->Params() = photo.params;
        fView->Params().FileName = fileName;
        shown.EffectsChain().ReplaceStandIn(*photo.bitmap);
        fRenderer->SourceChanged();
        fView->RenderChainNow();
        fView->Update();
    } else {
        TakeRAWReload(photo);
    }
    fRenderer->DropFullResolution();
    ScheduleFullRender();
    emit pictureReplaced();
    emit fullDecodeTaken();
}

bool TCurrentPhoto::WaitForFullDecode(int timeoutMs) {
    if (!fStandIn.shown) return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &TCurrentPhoto::fullDecodeTaken, &loop, &QEventLoop::quit);
    connect(this, &TCurrentPhoto::photoLoaded, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    while (fStandIn.shown && timer.isActive()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return !fStandIn.shown;
}

void TCurrentPhoto::TakeRAWReload(TDecodedPhoto& photo) {
    // The chain is taken now, not when the decode started, so edits made while
    // it ran are kept.
    std::unique_ptr<TMemoryStream> saved;
    if (fView->Bitmap().EffectsChain_Enabled()) {
        saved = std::make_unique<TMemoryStream>();
        fView->Bitmap().EffectsChain().SaveToStream(*saved);
    }
    {
        TSkipGuard loading(SkipLoadingEvent);
        fView->SetDisplayTransform(photo.icc);
        fView->AssignLoaded(*photo.bitmap, photo.params, false);
    }
    if (saved) {
        TIEImageEffectsList& chain = fView->Bitmap().EffectsChain();
        chain.SetEnabled(true);
        saved->SetPosition(0);
        chain.LoadFromStream(*saved);
        UpdateEffectSlots();
    }
    // Rendered at once: the new decode is never shown without its chain.
    fView->RenderChainNow();
    fView->Update();
}

// ---------------------------------------------------------------- the debounced RAW re-decode

void TCurrentPhoto::ScheduleRAWReload(bool immediate) {
    MarkEdited();
    if (!FRAWReloadInProgress && !TimerRAWReload->isActive()) {
        TimerRAWReload->setInterval(immediate ? 1 : std::max(1, FRAWReloadInterval));
        TimerRAWReload->start();
        return;
    }
    FRAWReloadPending = true;
}

void TCurrentPhoto::StopTimers() {
    fRenderer->StopTimer();
    fRenderer->DropFullResolution();
    TimerFullRender->stop();
    TimerRAWReload->stop();
    FRAWReloadPending = false;
}

void TCurrentPhoto::TimerRAWReloadTimer() {
    TimerRAWReload->stop();
    if (FRAWReloadInProgress) {
        FRAWReloadPending = true;
        return;
    }
    FRAWReloadInProgress = true;
    QElapsedTimer run;
    run.start();
    try {
        ReloadRAW([this, run](bool ok) { FinishRAWReload(run.elapsed(), ok); });
    } catch (...) {
        FinishRAWReload(run.elapsed(), false);
        throw;
    }
}

void TCurrentPhoto::FinishRAWReload(int64_t elapsedMs, bool ok) {
    FRAWReloadInterval = NextInterval(elapsedMs, 120, 2000);
    FRAWReloadInProgress = false;
    if (!ok) return;
    ImageIsLoadedAndUpdated = true;
    if (FRAWReloadPending) {
        FRAWReloadPending = false;
        ScheduleRAWReload(false);
    }
}

void TCurrentPhoto::DefaultReloadRAW(std::function<void(bool)> done) {
    // The photo's own file: its stored settings may name the file it had when they were saved.
    const QString path = fView->TheFileName;
    TIOParams params = fView->Params();
    params.FileName = LocalPath(path);
    fRAWReloadDone = std::move(done);
    fLoader->Redecode(path, params);
}

void TCurrentPhoto::OnRedecoded(TDecodedPhotoPtr photo, bool stale) {
    std::function<void(bool)> done = std::move(fRAWReloadDone);
    fRAWReloadDone = nullptr;
    if (!done) return;
    if (stale || fView->TheFileName != photo->path) {
        done(false);  // the user has moved on
        return;
    }
    if (photo->failed) {
        done(false);
        ReportRAWReloadFailure(photo->error);
        return;
    }
    TakeRAWReload(*photo);
    done(true);
}

void TCurrentPhoto::ReportRAWReloadFailure(const QString& detail) {
    Q_UNUSED(detail);
    const char* text = CameraRawEngine() == ieenWIC
                           ? "This image could not be loaded via WIC. Use the LibRaw option for wider Camera support."
                           : "This image could not be loaded.";
    ShowGeneralError(TranslateText(text));
}

// ---------------------------------------------------------------- the full-resolution render

void TCurrentPhoto::ScheduleFullRender() {
    if (!FullBitmapShown() || TimerFullRender->isActive()) return;
    TimerFullRender->start(kFullRenderPollMs);
}

void TCurrentPhoto::FullRenderTimer() {
    if (!FullBitmapShown() || !fView->NeedsFullResolution() || fView->FullFrameCurrent()) return;
    TIEImageEffectsList* chain = Chain();
    if (!chain || !chain->Enabled()) return;
    // After the live preview of the same state; while a slider moves (a button
    // held soon after an edit) or keys are still editing, the preview stays
    // the picture and the worker stays free for it.
    const bool previewBusy = fRenderer->PreviewUpdateInProgress() || fRenderer->TimerUpdate->isActive() ||
                             chain->ChangeState() != eccNoChange;
    const qint64 sinceEdit = fLastEdit.isValid() ? fLastEdit.elapsed() : std::numeric_limits<qint64>::max();
    const bool held = QGuiApplication::mouseButtons() != Qt::NoButton;
    const bool editing = held ? sinceEdit < 2000 : sinceEdit < kFullRenderQuietMs;
    if (previewBusy || editing) {
        TimerFullRender->start(kFullRenderPollMs);
        return;
    }
    fRenderer->RequestFullResolution();
}

// ---------------------------------------------------------------- the adjustment store

bool TCurrentPhoto::HasEnabledEffect() { return TAdjustmentStore::HasEnabledEffect(Chain()); }

bool TCurrentPhoto::SaveBeforeLeaving() {
    try {
        SaveCurrentAdjustments();
        return true;
    } catch (const std::exception& e) {
        ShowGeneralError(QString::fromUtf8(e.what()));
        return false;
    }
}

bool TCurrentPhoto::SaveBeforeClosing() {
    for (;;) {
        try {
            SaveCurrentAdjustments();
            return true;
        } catch (const std::exception& e) {
            const QString text = TranslateText("The adjustments of the current photo could not be saved.") +
                                 QStringLiteral("\n\n") + QString::fromUtf8(e.what());
            const int answer = AskCloseAfterFailedSave
                                   ? AskCloseAfterFailedSave(text)
                                   : AskTranslatedQuestion(text, mtError,
                                                           {TranslateText("Retry"), TranslateText("Close Without Saving"),
                                                            TranslateText("Cancel")},
                                                           2, fWindow);
            if (answer == 0) continue;
            return answer == 1;
        }
    }
}

void TCurrentPhoto::SaveCurrentAdjustments() {
    TimerAutoSave->stop();
    FinishAutoSave();
    if (CurrentFileMD5Hash.isEmpty() || !fView->HasImage() || AdjustmentFolder.isEmpty()) return;
    const TAdjustmentSnapshot snapshot = TAdjustmentStore::Snapshot(
        CurrentFileMD5Hash.toStdString(), Chain(), CurrentFileIsRAW, RAWSettingsChanged, fView->Params());
    try {
        const auto r = Store().Write(snapshot, &fStored);
        if (r.rawParamsWritten) RAWSettingsChanged = false;
    } catch (const TAdjustmentConflict&) {
        ResolveConflict();
    }
}

// ---------------------------------------------------------------- saving while editing

void TCurrentPhoto::MarkEdited() {
    if (CurrentFileMD5Hash.isEmpty() || fAutoSaveHeld) return;
    // Not restarted by later edits: the save comes 2 s after the first edit
    // it has not stored yet, so even a drag that never pauses loses at most
    // its last 2 s; the save takes every edit made until then.
    if (!TimerAutoSave->isActive()) TimerAutoSave->start();
}

void TCurrentPhoto::AutoSaveNow() {
    if (CurrentFileMD5Hash.isEmpty() || !fView->HasImage() || AdjustmentFolder.isEmpty() || fAutoSaveHeld) return;
    if (fAutoSave.valid()) {
        fAutoSaveAgain = true;  // once the running write is done
        return;
    }
    // The chain is copied here, in a few microseconds; the file system is
    // left to a thread of its own, so a slow or stuck disk never holds a drag.
    TAdjustmentSnapshot snapshot;
    try {
        snapshot = TAdjustmentStore::Snapshot(CurrentFileMD5Hash.toStdString(), Chain(), CurrentFileIsRAW,
                                              RAWSettingsChanged, fView->Params());
    } catch (const std::exception& e) {
        fAutoSaveError = QString::fromUtf8(e.what());
        emit autoSaveFailed(fAutoSaveError);
        return;
    }
    // Written by this save; set again should it fail.
    if (snapshot.writeRawParams) RAWSettingsChanged = false;
    const std::string folder = AdjustmentFolder.toStdString();
    TStoredVersions versions = fStored;
    QPointer<TCurrentPhoto> self(this);
    fAutoSave = std::async(std::launch::async, [self, folder, snapshot, versions]() mutable {
        TAutoSaveOutcome o;
        o.key = snapshot.key;
        o.rawWritten = snapshot.writeRawParams;
        try {
            TAdjustmentStore(folder).Write(snapshot, &versions);
            o.ok = true;
            o.versions = versions;
        } catch (const TAdjustmentConflict&) {
            o.conflict = true;
        } catch (const std::exception& e) {
            o.error = e.what();
        }
        // The window takes the outcome on its own thread (the destructor
        // waits for this task, so the object is still there).
        QMetaObject::invokeMethod(
            self.data(), [self] { if (self) self->FinishAutoSave(); }, Qt::QueuedConnection);
        return o;
    });
}

void TCurrentPhoto::FinishAutoSave() {
    if (!fAutoSave.valid()) return;
    const TAutoSaveOutcome o = fAutoSave.get();
    const bool again = std::exchange(fAutoSaveAgain, false);
    // A photo left since: the save that guarded leaving it came after this one.
    if (o.key != CurrentFileMD5Hash.toStdString()) return;
    if (o.ok) {
        fStored = o.versions;
        if (!fAutoSaveError.isEmpty()) {
            fAutoSaveError.clear();
            emit autoSaveFailed(QString());
        }
    } else {
        if (o.rawWritten) RAWSettingsChanged = true;
        if (o.conflict) {
            ResolveConflict();
        } else {
            fAutoSaveError = QString::fromStdString(o.error);
            emit autoSaveFailed(fAutoSaveError);
        }
    }
    if (again && !fAutoSaveHeld) TimerAutoSave->start();
}

TCurrentPhoto::TConflictAnswer TCurrentPhoto::DefaultAskConflict() {
    const QString text =
        TranslateText("The adjustments of this photo were changed in another window or program since they were "
                      "loaded here.") +
        QStringLiteral("\n\n") +
        TranslateText("Keep the other version, overwrite it with the adjustments shown here, or reload the other "
                      "version?");
    const int answer = AskTranslatedQuestion(
        text, mtWarning, {TranslateText("Keep Other"), TranslateText("Overwrite"), TranslateText("Reload")}, 0,
        fWindow);
    return answer == 1 ? caOverwrite : answer == 2 ? caReload : caKeepOther;
}

void TCurrentPhoto::ResolveConflict() {
    // No automatic save asks the same question while it is open.
    TimerAutoSave->stop();
    fAutoSaveHeld = true;
    const TConflictAnswer answer = AskConflict ? AskConflict() : DefaultAskConflict();
    if (answer == caOverwrite) {
        fAutoSaveHeld = false;
        if (CurrentFileMD5Hash.isEmpty() || !fView->HasImage()) return;
        const TAdjustmentSnapshot snapshot = TAdjustmentStore::Snapshot(
            CurrentFileMD5Hash.toStdString(), Chain(), CurrentFileIsRAW, RAWSettingsChanged, fView->Params());
        const auto r = Store().Write(snapshot, &fStored, true);
        if (r.rawParamsWritten) RAWSettingsChanged = false;
    } else if (answer == caReload) {
        ReloadAdjustments();  // takes the other version and its file versions
    }
    // Kept: the other version stays; nothing is saved automatically until
    // another photo is chosen (leaving this one asks again).
}

void TCurrentPhoto::ReloadAdjustments() {
    if (CurrentFileMD5Hash.isEmpty() || !fView->HasImage()) return;
    StopTimers();
    TimerAutoSave->stop();
    fAutoSaveHeld = false;
    TIEImageEffectsList& chain = fView->Bitmap().EffectsChain();
    const std::string key = CurrentFileMD5Hash.toStdString();
    fStored = {};
    Store().RestoreChain(key, chain, &fStored.chain);
    MarkStandIn();
    fStored.known = !AdjustmentFolder.isEmpty();
    if (CurrentFileIsRAW) fStored.raw = TStoredVersion::Of(Store().RawParamsPath(key));
    LoadPanelsFromChain();
    UpdateEffectSlots();
    RenderLoaded();
}

bool TCurrentPhoto::TakeRawSettings(TIOParams& params, bool& own) {
    if (!CurrentFileIsRAW || CurrentFileMD5Hash.isEmpty()) return false;
    params = fView->Params();
    own = RAWSettingsChanged ||
          (!AdjustmentFolder.isEmpty() &&
           QFileInfo::exists(QString::fromStdString(Store().RawParamsPath(CurrentFileMD5Hash.toStdString()))));
    return true;
}

void TCurrentPhoto::RestoreRawSettings(const TIOParams& params, bool own) {
    if (!CurrentFileIsRAW || CurrentFileMD5Hash.isEmpty()) return;
    const std::string file = fView->Params().FileName;
    fView->Params() = params;
    fView->Params().FileName = file;
    if (!own) {
        // The defaults: nothing of the photo's own is kept in the store.
        SetRAWDefaults(fView->Params());
        RAWSettingsChanged = false;
        if (!AdjustmentFolder.isEmpty())
            QFile::remove(QString::fromStdString(Store().RawParamsPath(CurrentFileMD5Hash.toStdString())));
    } else {
        RAWSettingsChanged = true;
    }
    if (fRawPanel) fRawPanel->LoadRAWPanel();
    // Developed again with these settings; the chain is kept.
    ScheduleRAWReload(true);
}

void TCurrentPhoto::WriteBackAdjustments() {
    SaveBeforeLeaving();
}

void TCurrentPhoto::btResetAllAdjustmentsClick() {
    if (!fView->HasImage() || CurrentFileMD5Hash.isEmpty() || fView->TheFileName.isEmpty() ||
        !LocalFileInfo(fView->TheFileName).exists)
        return;
    StopTimers();
    try {
        // One step of the history: the slots go neutral, a RAW photo gets
        // the default settings (developed again), and the store follows
        // (both files deleted). Undo brings all of it back, files included.
        fHistory->ResetAll(TranslateText("Reset All Adjustments"));
        if (!AdjustmentFolder.isEmpty()) Store().DeleteAll(CurrentFileMD5Hash.toStdString());
        RAWSettingsChanged = false;
        if (!CurrentFileIsRAW) {
            RenderLoaded();
        }
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        ShowTranslatedMessage(TranslateText("Error") + QStringLiteral(": ") + QString::fromUtf8(e.what()), mtError,
                              mbOK, 0, fWindow);
    }
}

void TCurrentPhoto::ActionExportAdjustmentsExecute() {
    const QString question =
        TranslateText("You do not need to back up adjustments every time you edit a photo. Adjustments are saved "
                      "automatically and reapplied to the photo.") +
        QStringLiteral("\n\n") +
        TranslateText("Only back up adjustments if you want to continue your work on another computer or after "
                      "reinstalling the system. Continue?");
    if (ShowTranslatedMessage(question, mtWarning, mbYes | mbNo, 0, fWindow) != mrYes) return;
    const QString chosen =
        PickBackupFolder ? PickBackupFolder()
                         : QFileDialog::getExistingDirectory(fWindow,
                                                             TranslateText("Select a folder for the adjustments backup"),
                                                             DocumentsLocation(), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return;
    TAdjustmentBackupCallbacks callbacks;
    callbacks.confirmReplace = [this](const std::string&) {
        return ShowTranslatedMessage(TranslateText(kBackupReplaceText), mtWarning, mbYes | mbNo, 0, fWindow) == mrYes;
    };
    callbacks.saveCurrent = [this] { SaveCurrentAdjustments(); };
    const std::string folder = AdjustmentFolder.toStdString();
    const TAdjustmentBackupResult r = BackupAdjustments(folder, chosen.toStdString(), callbacks);
    const std::string message =
        BackupMessage(r, folder, [](const std::string& s) { return TranslateText(QString::fromStdString(s)).toStdString(); });
    if (message.empty()) return;
    const TMsgDlgType kind = r.kind == TAdjustmentBackupResult::brDone            ? mtInformation
                             : r.kind == TAdjustmentBackupResult::brRefusedInside ? mtWarning
                                                                                   : mtError;
    ShowTranslatedMessage(QString::fromStdString(message), kind, mbOK, 0, fWindow);
}

}  // namespace tavelo
