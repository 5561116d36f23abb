#pragma once
// The photo being edited, and the one owner of everything that edits it: its
// file and key, its chain (the viewer's layer bitmap holds it; it is reached
// through here), the live preview's requests and renderer, the RAW panel and
// the RAW re-decode with its timer, undo, and loading the photo and saving
// its adjustments. The loader below decodes; what it decodes comes back here.
#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <future>
#include <vector>

#include "app/browse/PhotoLoader.h"
#include "app/edit/EditHost.h"
#include "app/edit/SkipGuard.h"

class QTimer;
class QWidget;

namespace tavelo {

class TCategoryPanel;
class TEditHistory;
class TImageEnView;
class TRawPanel;
class TPreviewRenderer;

class TCurrentPhoto : public QObject, public TEditHost {
    Q_OBJECT
public:
    // Shows the photo in view and builds the RAW panel's controls on rawPanel
    // (none without it); window parents the messages.
    TCurrentPhoto(TImageEnView* view, TCategoryPanel* rawPanel, QWidget* window);
    ~TCurrentPhoto() override;

    // --- state ---
    bool SkipLoadingEvent = false;
    QString CurrentFileMD5Hash;
    bool CurrentFileIsRAW = false;
    bool RAWSettingsChanged = false;
    bool ImageIsLoadedAndUpdated = false;
    // The photo on screen is only partly readable (shown as far as it decodes).
    bool CurrentFileDamaged = false;
    // Whether the photo's bitmap (its chain's original) is its full decode;
    // false while a large JPEG is shown from its reduced first decode
    // (fullDecodeTaken follows when the full one is in place).
    bool HasFullDecode() const { return !fStandIn.shown; }
    // The photo on screen is loaded from its full decode (not a stand-in such
    // as a RAW file's embedded preview or a reduced first decode, nor a
    // failure): only then is a full-resolution render asked for.
    bool FullBitmapShown() const { return ImageIsLoadedAndUpdated && HasFullDecode(); }
    // Waits (handling events) until the photo's full decode is in place;
    // false when it did not come (another photo, a failure, the time out).
    bool WaitForFullDecode(int timeoutMs = 30000);

    TImageEnView* View() const { return fView; }
    TPhotoLoader* Loader() const { return fLoader; }
    TPreviewRenderer* Renderer() const { return fRenderer; }
    TRawPanel* RawPanel() const { return fRawPanel; }
    TEditHistory* History() const { return fHistory; }
    // Start-up, once the adjustment folder is known: no guard set, nothing
    // waiting, both timers at their first intervals.
    void StartUp();

    // --- TEditHost ---
    TIEImageEffectsList* Chain() override;
    void UpdateEffectSlots() override;
    void SchedulePreviewUpdate(bool immediate) override;
    bool& SkipChanges() override { return fSkipChanges; }
    void RegisterSlotControls(TSlotControls* controls) override;
    bool TakeRawSettings(TIOParams& params, bool& own) override;
    void RestoreRawSettings(const TIOParams& params, bool own) override;
    void WriteBackAdjustments() override;
    void LoadPanelsFromChain();

    // The photo's full size after its adjustments (what an export at full
    // resolution gives); empty without a photo.
    QSize AdjustedSize();

    // --- loading ---
    // Leaves the current photo (its adjustments are saved) and loads path.
    void Open(const QString& path);
    // A photo that cannot be shown: the viewer shows the broken-file picture
    // with its name and the reason (detail may be empty); no message box.
    void ShowLoadFailure(const QString& path, const QString& detail);
    // The viewer's image-loaded event: key, stored adjustments, panels, render.
    void NewImageViewImageLoaded();

    // --- the debounced RAW re-decode ---
    QTimer* TimerRAWReload = nullptr;
    bool FRAWReloadPending = false, FRAWReloadInProgress = false;
    int32_t FRAWReloadInterval = 120;
    void ScheduleRAWReload(bool immediate);
    void TimerRAWReloadTimer();
    // Re-decodes the current RAW photo with the viewer's settings, keeping its
    // chain; done(true) once the new image is shown, done(false) on failure
    // (the error has been reported). Tests may replace it.
    std::function<void(std::function<void(bool)> done)> ReloadRAW;
    // Stops the preview's wait and the re-decode's timer; nothing stays pending.
    void StopTimers();

    // --- the full-resolution render ---
    // The view shows more device pixels than the live preview has: a render of
    // the chain on the whole photo is asked for once the preview of the same
    // state is shown and no slider is being dragged (polled every
    // kFullRenderPollMs; a lone edit without a held button waits kFullRenderQuietMs).
    void ScheduleFullRender();
    void FullRenderTimer();
    QTimer* TimerFullRender = nullptr;
    static constexpr int kFullRenderPollMs = 15;
    static constexpr int kFullRenderQuietMs = 40;

    // --- the adjustment store ---
    bool HasEnabledEffect();
    // Writes the photo's adjustments now (waiting for an automatic save under
    // way). Errors of the file system reach the caller; when another window
    // or program changed the stored files since they were read, the user is
    // asked first (AskConflict).
    void SaveCurrentAdjustments();
    // The save that guards leaving the photo (another thumbnail, next or
    // previous): false, with the error shown, when it failed.
    bool SaveBeforeLeaving();
    // Closing: the adjustments are saved; when that fails the user chooses to
    // retry, close without saving or stay. True when the window may close.
    bool SaveBeforeClosing();
    // The question after a failed save at close (0 retry, 1 close without
    // saving, 2 cancel); tests replace it.
    std::function<int(const QString& text)> AskCloseAfterFailedSave;
    // Every edit of the photo comes here: its adjustments are saved
    // automatically kAutoSaveDelayMs after the first edit not yet stored, off
    // this thread (a lone edit 2 s after it; a long drag every 2 s).
    void MarkEdited();
    static constexpr int kAutoSaveDelayMs = 2000;
    QTimer* TimerAutoSave = nullptr;
    bool AutoSaveRunning() const { return fAutoSave.valid(); }
    // The last automatic save's error (empty when it succeeded).
    QString AutoSaveError() const { return fAutoSaveError; }
    // The answer to a conflict: leave the other version as it is (this
    // window's edits of the photo are not written), write over it, or show
    // the other version here. Tests replace the question.
    enum TConflictAnswer { caKeepOther, caOverwrite, caReload };
    std::function<TConflictAnswer()> AskConflict;
    // Takes the photo's stored chain again (written by a paste), its controls
    // and its render following.
    void ReloadAdjustments();
    void btResetAllAdjustmentsClick();
    void ActionExportAdjustmentsExecute();
    // The folder picker of the backup; tests replace it.
    std::function<QString()> PickBackupFolder;

signals:
    // The adjustment column is usable (a photo is loaded) or not.
    void panelsEnabled(bool enabled);
    void rawPanelShown(bool shown);
    // The title's file-name prefix ("name - " or empty).
    void captionChanged(const QString& prefix);
    void relayoutRequested();
    // A photo is shown and rendered, or a load failed and the view is empty:
    // either way what shows the current photo (size, histograms) follows.
    void photoLoaded(const QString& path);
    // The picture on screen was replaced on the window thread, not through a
    // preview frame (a photo shown or cleared, its full decode taken, its
    // adjustments reset or read again): what counts the shown pixels (the
    // histograms) counts them again.
    void pictureReplaced();
    // An automatic save failed (empty text: a later one succeeded).
    void autoSaveFailed(const QString& error);
    // The full decode replaced the reduced first decode of the photo on screen.
    void fullDecodeTaken();

private:
    struct TAutoSaveOutcome {
        std::string key;
        bool ok = false, conflict = false, rawWritten = false;
        std::string error;
        TStoredVersions versions;
    };
    void AutoSaveNow();
    // Takes the outcome of the automatic save (waiting for it if it runs).
    void FinishAutoSave();
    void ResolveConflict();
    TConflictAnswer DefaultAskConflict();
    void OnDecoded(TDecodedPhotoPtr photo);
    // The full decode of the photo shown from its stand-in: it becomes the
    // chain's original, the chain (with any edit made meanwhile) kept.
    void TakeFullDecode(TDecodedPhoto& photo);
    // Marks the chain's original as the stand-in it is (after the chain was
    // restored or switched on).
    void MarkStandIn();
    void RenderLoaded();
    void KeepShownPhoto();
    void DefaultReloadRAW(std::function<void(bool)> done);
    void OnRedecoded(TDecodedPhotoPtr photo, bool stale);
    void FinishRAWReload(int64_t elapsedMs, bool ok);
    // A RAW re-decode finished: takes the image, keeping the chain.
    void TakeRAWReload(TDecodedPhoto& photo);
    void ReportRAWReloadFailure(const QString& detail);

    TImageEnView* fView;
    QWidget* fWindow;
    TPhotoLoader* fLoader;
    TPreviewRenderer* fRenderer = nullptr;
    TEditHistory* fHistory = nullptr;
    TRawPanel* fRawPanel = nullptr;  // lives with its panel widget
    bool fSkipChanges = false;
    bool fChainPrepared = false;  // the photo being loaded came with its chain restored
    TFileIdentity fShownIdentity;  // the version of the file on screen
    struct {
        bool shown = false;  // the photo on screen is its reduced first decode
        int32_t fullWidth = 0, fullHeight = 0;
    } fStandIn;
    TStoredVersion fPreparedChainVersion;  // of the chain restored by the decoder
    TStoredVersions fStored;  // the stored files this window started from
    std::future<TAutoSaveOutcome> fAutoSave;
    bool fAutoSaveAgain = false;   // an edit came while a save was written
    bool fAutoSaveHeld = false;    // the user kept another version: no automatic save until the photo changes
    QString fAutoSaveError;
    std::vector<TSlotControls*> fSlotControls;
    std::function<void(bool)> fRAWReloadDone;  // the re-decode the loader works on
    QElapsedTimer fLastEdit;  // the last edit of the chain
};

}  // namespace tavelo
