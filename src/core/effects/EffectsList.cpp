#include "core/effects/EffectsList.h"

#include "core/base/Bitmap.h"
#include "core/base/EIEException.h"
#include "core/base/Stream.h"
#include "core/processing/GeometryCommon.h"

namespace tavelo {

// A null owner gives a free-standing chain; any owner that is not a TIEBitmap throws.
TIEImageEffectsList::TIEImageEffectsList(TObject* owner) {
    if (owner) {
        auto* bitmap = dynamic_cast<TIEBitmap*>(owner);
        if (!bitmap) throw EIEException("Owner must be a TIEBitmap");
        fOwner = bitmap;
    }
    fEnabled = fOwner == nullptr;  // an attached chain starts disabled
}

TIEImageEffectsList::~TIEImageEffectsList() {
    DropFastPreview();
    fOriginalBitmap.reset();
    // The photo's chain goes with its photo: so does the pixel store kept for reuse.
    if (fOwner) ReleaseSpareBitmap();
    fOwner = nullptr;
    FreeAllItems();
}

void TIEImageEffectsList::CheckIndex(int32_t index) const {
    // The valid range is 0 to Count() - 1.
    if (index < 0 || index >= Count()) throw EListIndexError(index, Count());
}

void TIEImageEffectsList::FreeAllItems() { fItems.clear(); }

void TIEImageEffectsList::DropFastPreview() {
    fFastPreviewBitmap.reset();
    fFastPreviewSourceWidth = 0;
    fFastPreviewSourceHeight = 0;
    fFastPreviewAutoEnhanceState = 0;
}

void TIEImageEffectsList::NotifyOwner() {
    if (fOwner && fOwner->Viewer()) {
        fOwner->Viewer()->RequestRedraw();
        fOwner->Viewer()->ImageChangedByChain();
    }
}

// Stores a copy. fChanged is left unset, because ChangeState notices an appended item through the
// hashes.
int32_t TIEImageEffectsList::Add(const TIEImageEffect& effect) {
    auto copy = std::make_unique<TIEImageEffect>();
    copy->Assign(effect);
    fItems.push_back(std::move(copy));
    return Count() - 1;
}

int32_t TIEImageEffectsList::Add(TPreviewEffect operation) {
    auto effect = std::make_unique<TIEImageEffect>();
    effect->Operation = operation;
    fItems.push_back(std::move(effect));
    return Count() - 1;
}

void TIEImageEffectsList::Insert(int32_t index, const TIEImageEffect& effect) {
    // An index equal to Count(), or any negative index, appends; an index above Count() throws.
    if (index > Count()) throw EListIndexError(index, Count());
    auto copy = std::make_unique<TIEImageEffect>();
    copy->Assign(effect);
    if (index < 0 || index == Count()) {
        fItems.push_back(std::move(copy));
    } else {
        fChanged = true;  // inserted before existing items: the hashes cannot show it
        fItems.insert(fItems.begin() + index, std::move(copy));
    }
    // As for any indexed access; a negative index leaves no valid current item.
    fCurrentItemIndex = index;
}

void TIEImageEffectsList::Insert(int32_t index, TPreviewEffect operation) {
    TIEImageEffect effect;
    effect.Operation = operation;
    Insert(index, effect);
}

// The index is checked before anything changes, so a bad index leaves the chain untouched.
void TIEImageEffectsList::Delete(int32_t index) {
    CheckIndex(index);
    fItems.erase(fItems.begin() + index);
    fChanged = true;
    NotifyOwner();
}

// Example: an 8000x6000 original, with the owner showing a 2000x1500 preview. If the chain is on
// and the fast preview matches 2000x1500 with auto-enhance state 0, the owner takes the preview.
// Otherwise the owner takes the original, provided the chain had items or the owner was reduced.
// An empty chain on a full-size owner leaves the owner as it is.
void TIEImageEffectsList::Clear() {
    if (fOwner && fOriginalBitmap) {
        // The owner shows the original again. An owner that shows a reduced
        // render of a huge photo takes the reduced original while the chain
        // stays on (a copy at full size would double the photo's memory).
        const bool reducedOwner =
            fOwner->Width() != fOriginalBitmap->Width() || fOwner->Height() != fOriginalBitmap->Height();
        if (reducedOwner && fEnabled && fFastPreviewBitmap && fFastPreviewAutoEnhanceState == 0 &&
            fOwner->Width() == fFastPreviewBitmap->Width() && fOwner->Height() == fFastPreviewBitmap->Height()) {
            fOwner->Assign(*fFastPreviewBitmap);
        } else if (!fItems.empty() || reducedOwner) {
            if (reducedOwner) fOwner->FreeImage();
            fOwner->Assign(*fOriginalBitmap);
        }
    }
    FreeAllItems();
    DropFastPreview();
    // Emptied after every load of a photo's chain: the store kept for reuse is a
    // whole photo's worth. A chain without a photo (a copy, an export's) leaves it.
    if (fOwner) ReleaseSpareBitmap();
    fChanged = true;
    fCurrentState.clear();
    NotifyOwner();
}

// Sets the current item as a side effect, including for the loops in EffectToIndex and
// ChangeState.
TIEImageEffect& TIEImageEffectsList::Items(int32_t index) {
    CheckIndex(index);
    fCurrentItemIndex = index;
    return *fItems[size_t(index)];
}

// Takes ownership of the effect; a null effect is rejected only after the index check.
void TIEImageEffectsList::SetItems(int32_t index, std::unique_ptr<TIEImageEffect> effect) {
    CheckIndex(index);
    if (!effect) throw EIEException("An effect is required");
    fItems[size_t(index)] = std::move(effect);
    fCurrentItemIndex = index;
}

TIEImageEffect& TIEImageEffectsList::CurrentItem() {
    // The index is pulled down to the last item. An empty chain gives -1, which throws.
    if (fCurrentItemIndex > Count() - 1) fCurrentItemIndex = Count() - 1;
    if (fCurrentItemIndex < 0) throw EIEException("Current Item is invalid");
    return Items(fCurrentItemIndex);
}

void TIEImageEffectsList::SetCurrentItem(std::unique_ptr<TIEImageEffect> effect) {
    if (fCurrentItemIndex > Count() - 1) fCurrentItemIndex = Count() - 1;
    if (fCurrentItemIndex < 0) throw EIEException("Current Item is invalid");
    SetItems(fCurrentItemIndex, std::move(effect));
}

// Returns the first effect with this operation and, when a property is named, a text value equal
// to propValue ignoring case. After a search, the current item is the last one visited.
int32_t TIEImageEffectsList::EffectToIndex(TPreviewEffect operation, const std::string& checkProperty,
                                           const std::string& propValue) {
    for (int32_t i = 0; i < Count(); ++i) {
        TIEImageEffect& e = Items(i);
        if (e.Operation != operation) continue;
        if (checkProperty.empty() || e.MatchesProperty(checkProperty, propValue)) return i;
    }
    return -1;
}

int32_t TIEImageEffectsList::EffectToIndex(TPreviewEffect operation, const std::string& checkProperty,
                                           int32_t propValue) {
    return EffectToIndex(operation, checkProperty, std::to_string(propValue));
}

int32_t TIEImageEffectsList::EffectToIndex(TPreviewEffect operation, const std::string& checkProperty,
                                           bool propValue) {
    // Written as "1" or "0", which is how ValueText prints a Bool.
    return EffectToIndex(operation, checkProperty, std::string(propValue ? "1" : "0"));
}

// Created empty on first use.
TIEBitmap& TIEImageEffectsList::OriginalBitmap() {
    if (!fOriginalBitmap) fOriginalBitmap = std::make_unique<TIEBitmap>();
    return *fOriginalBitmap;
}

void TIEImageEffectsList::SetStandIn(int32_t photoWidth, int32_t photoHeight) {
    fStandIn = {};
    if (!fOriginalBitmap || fOriginalBitmap->IsEmpty() || photoWidth <= 0 || photoHeight <= 0) return;
    fStandIn = {fOriginalBitmap->Width(), fOriginalBitmap->Height(), photoWidth, photoHeight};
    DropFastPreview();
    fChanged = true;
}

bool TIEImageEffectsList::OriginalIsStandIn() const {
    return fStandIn.photoWidth > 0 && fOriginalBitmap && fOriginalBitmap->Width() == fStandIn.width &&
           fOriginalBitmap->Height() == fStandIn.height;
}

void TIEImageEffectsList::ReplaceStandIn(TIEBitmap& full) {
    fStandIn = {};
    OriginalBitmap().SwapPixels(full);
    DropFastPreview();
    fChanged = true;
}

int32_t TIEImageEffectsList::PhotoWidth() const {
    if (OriginalIsStandIn()) return fStandIn.photoWidth;
    return fOriginalBitmap ? fOriginalBitmap->Width() : 0;
}

int32_t TIEImageEffectsList::PhotoHeight() const {
    if (OriginalIsStandIn()) return fStandIn.photoHeight;
    return fOriginalBitmap ? fOriginalBitmap->Height() : 0;
}

// fChanged wins. With three stored hashes and items whose first three match, four items give
// eccAddedNew and five give eccChanged. Fewer items than hashes, or only one side empty, also
// gives eccChanged.
TIEChangeState TIEImageEffectsList::ChangeState() {
    const bool stateEmpty = fCurrentState.empty(), chainEmpty = fItems.empty();
    if (fChanged || stateEmpty != chainEmpty) return eccChanged;
    if (fCurrentState.size() > fItems.size()) return eccChanged;
    for (int32_t i = 0; i < Count(); ++i) {
        if (size_t(i) >= fCurrentState.size()) return i == Count() - 1 ? eccAddedNew : eccChanged;
        if (fCurrentState[size_t(i)] != Items(i).AsHash()) return eccChanged;
    }
    return eccNoChange;
}

void TIEImageEffectsList::SetEnabled(bool value) {
    if (value == fEnabled) return;
    if (value) {
        fEnabled = true;
        DropFastPreview();
        // The owner's present pixels become the original that the chain will render from.
        if (fOwner) OriginalBitmap().Assign(*fOwner);
        NotifyOwner();
    } else {
        // Disabled first, so that the redraw Clear asks for does not render.
        fEnabled = false;
        Clear();
    }
}

// For a large owner with reduced previews allowed, the photo's pixels move into the original by
// swapping, and the owner then shows a fast-preview render. Otherwise this is the same as
// SetEnabled(true).
void TIEImageEffectsList::EnableFor(const TChainRenderContext& context) {
    if (fEnabled) return;
    if (!fOwner || !context.ReducedPreviewAllowed() || !AboveFastPreviewLimits(fOwner->Width(), fOwner->Height())) {
        SetEnabled(true);
        return;
    }
    fEnabled = true;
    DropFastPreview();
    TIEBitmap& original = OriginalBitmap();
    // Freed first, so that the swap leaves the owner with no pixels before it takes the preview.
    original.FreeImage();
    original.SwapPixels(*fOwner);
    MakeFastPreview();
    fOwner->Assign(*fFastPreviewBitmap);
    NotifyOwner();
}

// Does nothing on a disabled chain. When disable is true, SetEnabled(false) runs Clear, which
// finds no original and so leaves the owner alone. When disable is false, SetEnabled(true) returns
// at once because the chain is still enabled.
void TIEImageEffectsList::IE_Reset(bool disable) {
    if (!fEnabled) return;
    FreeAllItems();
    DropFastPreview();
    fChanged = false;
    fCurrentState.clear();
    if (disable && fOriginalBitmap) {
        fOriginalBitmap.reset();
        fStandIn = {};
    } else if (fOwner) {
        OriginalBitmap().Assign(*fOwner);
    }
    SetEnabled(!disable);
}

// Copies deeply by writing the source to memory and reading it back; append is passed on to
// LoadFromStream.
void TIEImageEffectsList::Assign(const TIEImageEffectsList& source, bool append) {
    TMemoryStream stream;
    source.SaveToStream(stream);
    stream.SetPosition(0);
    LoadFromStream(stream, append);
}

}  // namespace tavelo
