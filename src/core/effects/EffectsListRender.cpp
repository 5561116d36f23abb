// Rendering of the effects chain into its owner bitmap.
#include <cmath>

#include "core/base/Bitmap.h"
#include "core/base/EIEException.h"
#include "core/effects/EffectsList.h"
#include "core/effects/Messages.h"
#include "core/processing/ImageProc.h"
#include "core/processing/Resample.h"

namespace tavelo {

namespace {

constexpr int32_t kApplyEffectsUndoOp = 136;

}  // namespace

bool TIEImageEffectsList::FastPreviewTest(const TChainRenderContext& context) const {
    if (!fOwner || !fOriginalBitmap || fForceFullResolutionUpdate || fOriginalBitmap->IsEmpty()) return false;
    if (!context.ReducedPreviewAllowed()) return false;
    if (AboveFastPreviewLimits(PhotoWidth(), PhotoHeight())) return true;
    for (const auto& e : fItems)
        if (e->Enabled && e->Operation == peAutoEnhance) return true;
    return false;
}

void TIEImageEffectsList::FastPreviewSize(int64_t w, int64_t h, int32_t& previewW, int32_t& previewH) {
    previewW = int32_t(w);
    previewH = int32_t(h);
    if (w <= 0 || h <= 0) return;
    double scale = std::sqrt(double(kFastPreviewMaxPixels) / double(w * h));
    if (w > kFastPreviewMaxSide) scale = std::min(scale, double(kFastPreviewMaxSide) / double(w));
    if (h > kFastPreviewMaxSide) scale = std::min(scale, double(kFastPreviewMaxSide) / double(h));
    if (scale < 1) {
        previewW = int32_t(std::nearbyint(double(w) * scale));
        previewH = int32_t(std::nearbyint(double(h) * scale));
    }
}

void TIEImageEffectsList::MakeFastPreview() {
    const TIEBitmap& orig = *fOriginalBitmap;
    auto copy = std::make_unique<TIEBitmap>();
    // A stand-in gives the copy the full photo would give.
    int32_t wantW = 0, wantH = 0;
    FastPreviewSize(PhotoWidth(), PhotoHeight(), wantW, wantH);
    int32_t nw = orig.Width(), nh = orig.Height();
    if (wantW != nw || wantH != nh) ResampleSize(orig.Width(), orig.Height(), wantW, wantH, false, nw, nh);
    // Scaled straight from the original: a full-size copy of a huge photo
    // first would hold its memory twice over for a moment.
    if (nw != orig.Width() || nh != orig.Height()) ResampleFastLinear(orig, *copy, nw, nh);
    else copy->Assign(orig);
    fFastPreviewBitmap = std::move(copy);
    fFastPreviewSourceWidth = orig.Width();
    fFastPreviewSourceHeight = orig.Height();
}

TIEBitmap* TIEImageEffectsList::RenderSource(const TChainRenderContext& context, bool& rebuilt) {
    if (!FastPreviewTest(context)) {
        if (fFastPreviewBitmap) rebuilt = true;
        DropFastPreview();
        return fOriginalBitmap.get();
    }
    if (fFastPreviewBitmap && fOriginalBitmap->Width() == fFastPreviewSourceWidth &&
        fOriginalBitmap->Height() == fFastPreviewSourceHeight)
        return fFastPreviewBitmap.get();
    DropFastPreview();
    MakeFastPreview();
    rebuilt = true;
    return fFastPreviewBitmap.get();
}

void TIEImageEffectsList::Update(bool fullUpdate, const TChainRenderContext& renderContext) {
    if (fIgnoreChange) return;
    if (fullUpdate) fChanged = true;
    TIEChangeState state = ChangeState();
    if (!fOwner || !fOriginalBitmap || state == eccNoChange || !fEnabled) return;

    fIgnoreChange = true;
    try {
        TImageProc proc;
        if (IBitmapViewer* viewer = fOwner->Viewer())
            if (TImageProc* viewerProc = viewer->Proc()) proc.AssignNotifications(*viewerProc);

        bool rebuilt = false;
        TIEBitmap* source = RenderSource(renderContext, rebuilt);
        const bool reduced = source == fFastPreviewBitmap.get() && source != nullptr;
        // The records stay as they are: what differs for a reduced copy goes
        // through the context, so an error cannot leave a record changed.
        TIEEffectContext context;

        if (reduced) {
            TIEImageEffect* ae = nullptr;
            for (auto& e : fItems)
                if (e->Enabled && e->Operation == peAutoEnhance) {
                    ae = e.get();
                    break;
                }
            if (ae) {
                const uint32_t hash = uint32_t(ae->AsHash());
                if (hash != fFastPreviewAutoEnhanceState) {
                    DropFastPreview();
                    MakeFastPreview();
                    proc.SetAttachedBitmap(fFastPreviewBitmap.get());
                    proc.ApplyPreviews(fFastPreviewBitmap.get(), ae);
                    fFastPreviewAutoEnhanceState = hash;
                    rebuilt = true;
                }
                context.Skip = ae;  // its result is already in the source
            } else if (fFastPreviewAutoEnhanceState != 0) {
                DropFastPreview();
                MakeFastPreview();
                rebuilt = true;
            }
            source = fFastPreviewBitmap.get();

        }
        // Crop margins are kept in the photo's own pixels.
        if (source && (reduced || OriginalIsStandIn()) && PhotoWidth() > 0 && PhotoHeight() > 0) {
            context.CropScaleX = double(source->Width()) / double(PhotoWidth());
            context.CropScaleY = double(source->Height()) / double(PhotoHeight());
        }

        // A new render source invalidates the owner's pixels: an appended
        // effect cannot be applied on top of them.
        if (rebuilt && state == eccAddedNew) state = eccChanged;

        proc.SetAttachedBitmap(fOwner);
        // A reduced render goes into a store of its own size: the full-size
        // store an owner may still hold would keep a huge photo's memory twice.
        auto ownerFromSource = [&] {
            if (reduced && fOwner->Capacity() > 2 * source->ByteSize() + (size_t(4) << 20)) fOwner->FreeImage();
            fOwner->Assign(*source);
        };
        if (fItems.empty()) {
            ownerFromSource();
        } else if (fItems.size() > 1 && state == eccAddedNew) {
            TIEImageEffect* last = fItems.back().get();
            // An appended effect that is switched off changes nothing.
            if (last->Enabled && last != context.Skip)
                proc.ApplyPreviews(fOwner, last, context);
        } else {
            ownerFromSource();
            proc.ApplyPreviews(fOwner, this, context);
        }
    } catch (...) {
        fIgnoreChange = false;
        throw;
    }
    fChanged = false;
    fCurrentState.clear();
    for (auto& e : fItems) fCurrentState.push_back(e->AsHash());
    fIgnoreChange = false;
    if (fullUpdate) NotifyOwner();
}

bool TIEImageEffectsList::AdoptRenderedFrame(TIEBitmap& frame, const std::vector<int32_t>& state) {
    if (!fOwner) return false;
    fOwner->SwapPixels(frame);
    fCurrentState = state;
    fChanged = false;
    return true;
}

void TIEImageEffectsList::Apply() {
    if (!fOwner) throw EIEException("Cannot apply unless attached to a TIEBitmap");
    if (!fEnabled) throw EIEException("Effects Chain is not active");
    if (fOriginalBitmap)
        if (IBitmapViewer* viewer = fOwner->Viewer())
            if (TImageProc* proc = viewer->Proc(); proc && proc->AutoUndo)
                proc->SaveUndo(*fOriginalBitmap, IEMessage("Apply Effects"), ieuImage, true, kApplyEffectsUndoOp);
    fForceFullResolutionUpdate = true;
    fChanged = true;
    try {
        Update(false);
    } catch (...) {
        fForceFullResolutionUpdate = false;
        throw;
    }
    fForceFullResolutionUpdate = false;
    OriginalBitmap().Assign(*fOwner);
    FreeAllItems();
    fChanged = false;
    fCurrentState.clear();
    NotifyOwner();
}

}  // namespace tavelo
