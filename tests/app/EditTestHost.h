#pragma once
// A stand-in for the current photo: a small bitmap whose chain the slot
// controls edit, with the load handler's order of loading and flagging.
#include <vector>

#include "app/edit/EditHost.h"
#include "app/edit/SkipGuard.h"
#include "core/base/Bitmap.h"
#include "core/base/Stream.h"
#include "core/effects/EffectsList.h"

namespace tavelo::test {

class TTestEditHost : public TEditHost {
public:
    TTestEditHost() : fBitmap(8, 8) {
        fBitmap.Fill(TRGB{40, 80, 120});
        fBitmap.EffectsChain().SetEnabled(false);  // as after every load
    }

    TIEImageEffectsList* Chain() override { return &fBitmap.EffectsChain(); }
    void UpdateEffectSlots() override {
        TIEImageEffectsList& chain = fBitmap.EffectsChain();
        if (!chain.Enabled()) {
            chain.SetEnabled(true);
            for (TPreviewEffect op : kEffectSlotOperations) chain.Add(op);
        }
        for (TSlotControls* c : fControls) c->UpdateSlotFlags(chain);
    }
    void SchedulePreviewUpdate(bool immediate) override {
        ++schedules;
        lastImmediate = immediate;
    }
    bool& SkipChanges() override { return skip; }
    void RegisterSlotControls(TSlotControls* controls) override { fControls.push_back(controls); }

    TIEImageEffect& Slot(int i) { return Chain()->Items(i); }

    // Leaving the photo and opening it again: the chain goes through its file
    // form, then the panels are filled and the flags recomputed.
    void Reopen() {
        TMemoryStream stream;
        const bool stored = Chain()->Enabled();
        if (stored) Chain()->SaveToStream(stream);
        Chain()->SetEnabled(false);
        if (stored) {
            stream.SetPosition(0);
            Chain()->SetEnabled(true);
            Chain()->LoadFromStream(stream);
        }
        Load();
    }
    // The load handler's part: fill every control group, then recompute the flags.
    void Load() {
        {
            TSkipGuard guard(skip);
            for (TSlotControls* c : fControls) c->LoadPanelsFromChain(*Chain());
        }
        if (Chain()->Enabled()) UpdateEffectSlots();
    }

    bool skip = false;
    int schedules = 0;
    bool lastImmediate = false;

private:
    TIEBitmap fBitmap;
    std::vector<TSlotControls*> fControls;
};

}  // namespace tavelo::test
