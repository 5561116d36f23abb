#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Object.h"
#include "core/effects/ChainRenderContext.h"
#include "core/effects/ImageEffect.h"

namespace tavelo {

class TIEBitmap;
class TStream;

using TIEChangeState = uint8_t;
enum : TIEChangeState { eccChanged = 0, eccAddedNew = 1, eccNoChange = 2 };

// The ordered, owning list of effects attached to one bitmap (its owner). When
// enabled it keeps the owner as it was before any adjustment (the original
// bitmap) and renders the original with every enabled effect into the owner.
class TIEImageEffectsList : public TObject {
public:
    // Owner: a bitmap or none; anything else raises "Owner must be a TIEBitmap".
    explicit TIEImageEffectsList(TObject* owner = nullptr);
    ~TIEImageEffectsList() override;
    TIEImageEffectsList(const TIEImageEffectsList&) = delete;
    TIEImageEffectsList& operator=(const TIEImageEffectsList&) = delete;

    int32_t Count() const { return int32_t(fItems.size()); }

    int32_t Add(const TIEImageEffect& effect);       // appends a copy
    int32_t Add(TPreviewEffect operation);           // appends a new default effect
    void Insert(int32_t index, const TIEImageEffect& effect);
    void Insert(int32_t index, TPreviewEffect operation);
    void Delete(int32_t index);
    void Clear();

    // Items[index]: reading makes index the current item.
    TIEImageEffect& Items(int32_t index);
    // Replaces the item (the list takes ownership and frees the old one).
    void SetItems(int32_t index, std::unique_ptr<TIEImageEffect> effect);
    TIEImageEffect& CurrentItem();
    void SetCurrentItem(std::unique_ptr<TIEImageEffect> effect);
    int32_t CurrentItemIndex() const { return fCurrentItemIndex; }

    int32_t EffectToIndex(TPreviewEffect operation, const std::string& checkProperty = std::string(),
                          const std::string& propValue = std::string());
    int32_t EffectToIndex(TPreviewEffect operation, const std::string& checkProperty, int32_t propValue);
    int32_t EffectToIndex(TPreviewEffect operation, const std::string& checkProperty, bool propValue);
    int32_t EffectToIndex(TPreviewEffect operation, const std::string& checkProperty, const char* propValue) {
        return EffectToIndex(operation, checkProperty, std::string(propValue ? propValue : ""));
    }

    void SaveToStream(TStream& stream) const;
    void SaveToFile(const std::string& fileName) const;
    void LoadFromStream(TStream& stream, bool append = false);
    void LoadFromFile(const std::string& fileName, bool append = false);
    void Assign(const TIEImageEffectsList& source, bool append = false);

    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool value);
    TIEImageEffectsList& SetEnabledChained(bool value) { SetEnabled(value); return *this; }

    // Switches the chain on for renders in this context. Where the context
    // edits a large photo on a reduced copy, the owner's pixels move into the
    // original instead of being copied, and the owner shows the reduced copy
    // (as every render there will): a huge photo is held once, not twice.
    // Elsewhere the same as SetEnabled(true).
    void EnableFor(const TChainRenderContext& context);

    TIEBitmap* Owner() const { return fOwner; }
    TIEBitmap& OriginalBitmap();
    bool HasOriginalBitmap() const { return fOriginalBitmap != nullptr; }

    // A first, quicker decode of a large photo may stand in as the original
    // until the full decode arrives: the reduced copy is then made from it at
    // the size the full photo's would have, and crop margins (kept in the full
    // photo's pixels) are scaled by the full size. The stand-in counts while
    // the original keeps the size it had when this was set.
    void SetStandIn(int32_t photoWidth, int32_t photoHeight);
    bool OriginalIsStandIn() const;
    // Puts the full decode in place of the stand-in (full gets the stand-in's
    // pixels); the items are kept and render again on the full photo.
    void ReplaceStandIn(TIEBitmap& full);
    void ClearStandIn() { fStandIn = {}; }
    // The photo's own size: the full size while a stand-in is the original.
    int32_t PhotoWidth() const;
    int32_t PhotoHeight() const;

    TIEChangeState ChangeState();

    // Rendering (renders the original with the chain into the owner when needed),
    // for display where the context says.
    void Update(bool fullUpdate, const TChainRenderContext& context = {});
    // Makes the rendered chain permanent.
    void Apply();
    void IE_Reset(bool disable);

    // Rendered for the main window's viewer, a photo above these limits is
    // edited on a reduced copy of at most this size.
    static constexpr int64_t kFastPreviewMaxPixels = 2000000;
    static constexpr int32_t kFastPreviewMaxSide = 1600;
    static constexpr bool AboveFastPreviewLimits(int64_t w, int64_t h) {
        return w * h > kFastPreviewMaxPixels || w > kFastPreviewMaxSide || h > kFastPreviewMaxSide;
    }
    // The size of the reduced copy of a w x h photo (w x h itself within the limits).
    static void FastPreviewSize(int64_t w, int64_t h, int32_t& previewW, int32_t& previewH);
    // The reduced copy the last render used, if any (for tests and the viewer).
    const TIEBitmap* FastPreviewBitmap() const { return fFastPreviewBitmap.get(); }
    uint32_t FastPreviewAutoEnhanceState() const { return fFastPreviewAutoEnhanceState; }

    // Takes a frame rendered elsewhere from a copy of this chain's items, for
    // state (the items' hashes when the copy was taken): its pixels go into the
    // owner, frame gets the owner's, and the chain counts as rendered in that
    // state. False, with nothing swapped, for a chain without an owner.
    bool AdoptRenderedFrame(TIEBitmap& frame, const std::vector<int32_t>& state);
    // The items' hashes at the last completed render (what the owner shows).
    const std::vector<int32_t>& RenderedState() const { return fCurrentState; }

private:
    friend struct TIEImageEffectsListTestPeer;  // tests set up and check the change tracking

    // Change tracking: a render in full is due, and the hashes of the items
    // the owner's pixels were last rendered from.
    bool fChanged = false;
    std::vector<int32_t> fCurrentState;

    void NotifyOwner();
    void FreeAllItems();
    void DropFastPreview();
    // Render source helpers (EffectsListRender.cpp).
    bool FastPreviewTest(const TChainRenderContext& context) const;
    void MakeFastPreview();
    TIEBitmap* RenderSource(const TChainRenderContext& context, bool& rebuilt);
    void CheckIndex(int32_t index) const;

    std::vector<std::unique_ptr<TIEImageEffect>> fItems;
    bool fEnabled = true;
    int32_t fCurrentItemIndex = -1;
    TIEBitmap* fOwner = nullptr;
    std::unique_ptr<TIEBitmap> fOriginalBitmap;
    bool fIgnoreChange = false;
    std::unique_ptr<TIEBitmap> fFastPreviewBitmap;
    int32_t fFastPreviewSourceWidth = 0;
    int32_t fFastPreviewSourceHeight = 0;
    uint32_t fFastPreviewAutoEnhanceState = 0;
    bool fForceFullResolutionUpdate = false;
    struct TStandIn {
        int32_t width = 0, height = 0;            // the stand-in's own pixels
        int32_t photoWidth = 0, photoHeight = 0;  // the photo it stands for
    } fStandIn;
};

}  // namespace tavelo
