#pragma once
// The narrow interface between the photo being edited and the controls that
// edit its twelve-slot chain. The current photo implements TEditHost; every
// group of slot controls (the adjustment column, the tool bar's turn and
// auto-enhance buttons) implements TSlotControls and registers with the host.
// Neither side includes the main window.
#include <array>

#include "core/effects/EffectsList.h"
#include "core/effects/ImageEffect.h"
#include "core/effects/Types.h"
#include "core/io/IOParams.h"

namespace tavelo {

// The chain of a photo in this program always holds these twelve effects in
// this order, one per adjustment.
enum TEffectSlot : int {
    slotAutoEnhance = 0,
    slotTurn = 1,
    slotLight = 2,
    slotLevels = 3,
    slotTint = 4,
    slotColorBalance = 5,
    slotReplaceColor = 6,
    slotCurve = 7,
    slotSepia = 8,
    slotLens = 9,
    slotStraighten = 10,
    slotCrop = 11,
    kEffectSlotCount = 12
};

inline constexpr std::array<TPreviewEffect, kEffectSlotCount> kEffectSlotOperations = {
    peAutoEnhance, peRotate, peBrightnessContrastExposure, peLevels, peTempTintSat, peRGB,
    peHSL_,        peColorCurve, peHSLCol, peOtherEffects, peRotate, peCrop};

// Appends the twelve slots with their defaults, switched off: neutral until a
// control says otherwise.
inline void AddNeutralSlots(TIEImageEffectsList& chain) {
    for (TPreviewEffect op : kEffectSlotOperations) chain.Items(chain.Add(op)).Enabled = false;
}

class TSlotControls {
public:
    virtual ~TSlotControls() = default;
    // Sets the Enabled flag of the slots these controls own from the controls
    // as they are at this moment (exact text comparisons).
    virtual void UpdateSlotFlags(TIEImageEffectsList& chain) = 0;
    // Writes the slot fields into the controls; a disabled chain puts the
    // controls to their neutral state. Called with SkipChanges set.
    virtual void LoadPanelsFromChain(const TIEImageEffectsList& chain) = 0;
};

class TEditHost {
public:
    virtual ~TEditHost() = default;
    // The effects chain of the viewer's current layer bitmap; null with no photo.
    virtual TIEImageEffectsList* Chain() = 0;
    // Creates the twelve slots when the chain is not enabled, then asks every
    // registered TSlotControls for its slots' flags.
    virtual void UpdateEffectSlots() = 0;
    // Requests a re-render of the preview (debounced unless immediate).
    virtual void SchedulePreviewUpdate(bool immediate) = 0;
    // The guard against programmatic control changes feeding back.
    virtual bool& SkipChanges() = 0;
    virtual void RegisterSlotControls(TSlotControls* controls) = 0;

    // Steps that span more than the slots (the reset-all command) also keep
    // the photo's RAW settings and are written back to the adjustment store
    // when undone or redone. A host without RAW photos or a store keeps the
    // defaults below.
    // The RAW settings of a RAW photo, and whether they are its own (stored
    // or changed) rather than the defaults; false for any other photo.
    virtual bool TakeRawSettings(TIOParams& params, bool& own) {
        (void)params;
        (void)own;
        return false;
    }
    virtual void RestoreRawSettings(const TIOParams& params, bool own) {
        (void)params;
        (void)own;
    }
    // Writes the photo's adjustments as they are now to the store.
    virtual void WriteBackAdjustments() {}
};

}  // namespace tavelo
