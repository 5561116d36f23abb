#pragma once
#include <cstdint>

namespace tavelo {

// The tag of the main window's viewer ("NDEF" read big-endian).
inline constexpr uint32_t kMainViewerTag = 0x4E444546;

// Where a chain's render is shown, handed to its Update. Only in the main
// window's viewer is a large photo (or one with auto-enhance on) edited on a
// reduced copy; every other render is at full resolution.
struct TChainRenderContext {
    uint32_t viewerTag = 0;
    bool ReducedPreviewAllowed() const { return viewerTag == kMainViewerTag; }
};

}  // namespace tavelo
