#pragma once
// The effects chain's change tracking, for tests that set up a rendered state
// or check what a call did to it.
#include <cstdint>
#include <vector>

#include "core/effects/EffectsList.h"

namespace tavelo {

struct TIEImageEffectsListTestPeer {
    // A render in full is due.
    static bool& Changed(TIEImageEffectsList& c) { return c.fChanged; }
    // The items' hashes the owner's pixels were last rendered from.
    static std::vector<int32_t>& RenderedState(TIEImageEffectsList& c) { return c.fCurrentState; }
};

}  // namespace tavelo
