#pragma once
// The photo being edited: its file, its key, its chain (the viewer's layer
// bitmap owns it), loading it into the viewer and saving its adjustments.
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "app/browse/PhotoLoader.h"
#include "app/edit/EditHost.h"
#include "app/edit/SkipGuard.h"

class QWidget;

namespace tavelo {

class TImageEnView;
class TRawPanel;
class TPreviewRenderer;

class TCurrentPhoto : public QObject, public TEditHost {
    Q_OBJECT
public:
    TCurrentPhoto(TImageEnView* view, QWidget* window);
    ~TCurrentPhoto() override;

    // --- state ---
    bool SkipLoadingEvent = false;
    QString CurrentFileMD5Hash;
    bool CurrentFileIsRAW = false;
    bool RAWSettingsChanged = false;
    bool ImageIsLoadedAndUpdated = false;

    TImageEnView* View() const { return fView; }
    TPhotoLoader* Loader() const { return fLoader; }
    TPreviewRenderer* Renderer() const { return fRenderer; }
    void SetRawPanel(TRawPanel* panel) { fRawPanel = panel; }

    // --- TEditHost ---
    TIEImageEffectsList* Chain() override;
    void UpdateEffectSlots() override;
    void SchedulePreviewUpdate(bool immediate) override;
    bool& SkipChanges() override { return fSkipChanges; }
    void RegisterSlotControls(TSlotControls* controls) override;
    void LoadPanelsFromChain();

    // --- loading ---
    // Leaves the current photo (its adjustments are saved) and loads path.
    void Open(const QString& path);
    // The viewer's image-loaded event: key, stored adjustments, panels, render.
    void NewImageViewImageLoaded();
    // A RAW re-decode finished: takes the image, keeping the chain.
    void TakeRAWReload(TDecodedPhoto& photo);
    void ReportRAWReloadFailure(const QString& detail);

    // --- the adjustment store ---
    bool HasEnabledEffect();
    void SaveCurrentAdjustments();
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

private:
    void OnDecoded(TDecodedPhotoPtr photo);
    void RenderLoaded();
    void KeepShownPhoto();

    TImageEnView* fView;
    QWidget* fWindow;
    TPhotoLoader* fLoader;
    TPreviewRenderer* fRenderer = nullptr;
    TRawPanel* fRawPanel = nullptr;
    bool fSkipChanges = false;
    bool fChainPrepared = false;  // the photo being loaded came with its chain restored
    TFileIdentity fShownIdentity;  // the version of the file on screen
    std::vector<TSlotControls*> fSlotControls;
};

}  // namespace tavelo
