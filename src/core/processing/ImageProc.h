#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/base/Bitmap.h"
#include "core/base/Color.h"
#include "core/base/Object.h"
#include "core/processing/ImageProcRows.h"

namespace tavelo {

class TIEImageEffect;
class TIEImageEffectsList;
class TIEColorCurve;

struct TIERect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// What one application receives besides the bitmap and the record. The chain
// render passes its own circumstances here instead of editing the records.
struct TIEEffectContext {
    bool IsPreview = false;
    double Zoom = 1.0;
    const TIEColorCurve* ColorCurve = nullptr;
    bool HasSelection = false;
    TIERect SelectionRect;
    // Crop margins are scaled by these (rounded, see ScaledCropMargin): a
    // reduced preview copy's size over the original's, else 1.
    double CropScaleX = 1.0, CropScaleY = 1.0;
    // A record of the chain that counts as switched off (the auto-enhance
    // record whose result a reduced preview's source already holds).
    const TIEImageEffect* Skip = nullptr;
};

// A crop margin scaled to a reduced copy: nearest, halves to even, saturated.
int32_t ScaledCropMargin(int32_t v, double scale);

// Saves an undo entry: image, caption, kind, whether the redo list is cleared,
// operation code.
using TIESaveUndoEvent =
    std::function<void(const TIEBitmap& image, const std::string& caption, int32_t kind, bool clearRedo, int32_t op)>;
constexpr int32_t ieuImage = 0;

// The processing object: operations act on the bitmap it is bound to (or the
// bitmap of the viewer it is bound to), report row progress through OnProgress
// and signal the end of each operation through OnFinishWork.
class TImageProc : public TObject {
public:
    explicit TImageProc(TIEBitmap* bitmap = nullptr);
    explicit TImageProc(IBitmapViewer* viewer);
    ~TImageProc() override;
    TImageProc(const TImageProc&) = delete;
    TImageProc& operator=(const TImageProc&) = delete;

    TIEBitmap* AttachedBitmap() const { return fBitmap; }
    void SetAttachedBitmap(TIEBitmap* bitmap) { fBitmap = bitmap; fViewer = nullptr; }
    IBitmapViewer* AttachedViewer() const { return fViewer; }
    void SetAttachedViewer(IBitmapViewer* viewer) { fViewer = viewer; fBitmap = nullptr; }
    // The working bitmap: the bound bitmap, else the bound viewer's; may be none.
    TIEBitmap* WorkBitmap() const;

    // Fill colour for operations given the colour -1.
    TColor Background = 0;
    TColor ResolveColor(TColor c) const { return c == -1 ? Background : c; }

    bool AutoUndo = false;
    TIESaveUndoEvent OnSaveUndo;
    void SaveUndo(const TIEBitmap& image, const std::string& caption, int32_t kind, bool clearRedo, int32_t op);

    // The parameters of the processing object's own preview dialog; used when
    // ApplyPreviews is given no record.
    TIEImageEffect& IEPreviewParams();

    TIEProgressEvent OnProgress;
    TIENotifyEvent OnFinishWork;
    // Progress of the operation about to run (a fresh "last percent" each time).
    TIEProgress BeginProgress() { return TIEProgress(this, OnProgress); }
    void FinishWork() {
        if (OnFinishWork) OnFinishWork(this);
    }

    // Takes over another object's preview parameters and its progress and
    // finish notifications.
    void AssignNotifications(TImageProc& other);

    // Redraws the bound viewer, if any.
    void Update();

    // Applies one record (none: IEPreviewParams) to dest (a bitmap, a viewer,
    // or none for the bound target); returns the record's description when it
    // was applied, else "".
    std::string ApplyPreviews(TObject* dest, const TIEImageEffect* source, const TIEEffectContext& context = {});
    // Applies every enabled record of a list in order; returns the joined
    // descriptions of the applied ones.
    std::string ApplyPreviews(TObject* dest, TIEImageEffectsList* list, const TIEEffectContext& context = {});

private:
    TIEBitmap* ResolveDestination(TObject* dest) const;

    TIEBitmap* fBitmap = nullptr;
    IBitmapViewer* fViewer = nullptr;
    std::unique_ptr<TIEImageEffect> fPreviewParams;
};



// Runs one record on the bitmap with a processing object of its own whose
// OnProgress is the given handler. Frees what it made also on error.
bool ApplyEffectToBitmap(TIEBitmap& bmp, const TIEImageEffect& effect, const TIEProgressEvent& progress,
                         const TIEEffectContext& context = {});

// The dispatcher: true for operations 1..22, false (and nothing done) else.
bool ApplyEffectOperation(TIEBitmap& bmp, TImageProc& proc, const TIEImageEffect& effect,
                          const TIEEffectContext& context);

// The size a width x height image has after the chain's enabled records at
// full resolution (turns, straightening and crops change it; the other
// operations of the editor keep it), computed without rendering. False when
// a record's result size is not known this way (a resize).
bool ChainResultSize(const TIEImageEffectsList& chain, int64_t& width, int64_t& height);

// Applies every enabled effect of the chain, in list order, at the bitmap's
// own resolution: what Apply makes permanent, without a viewer.
void ApplyChainFullResolution(TIEBitmap& bmp, TIEImageEffectsList& chain);

// The same on a reduced copy of a photo of fullWidth x fullHeight (a
// thumbnail): crop margins are scaled to the copy as the viewer's reduced
// preview scales them.
void ApplyChainToReducedCopy(TIEBitmap& bmp, TIEImageEffectsList& chain, int32_t fullWidth, int32_t fullHeight);

}  // namespace tavelo
