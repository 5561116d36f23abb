/*
 * Provides pixel memory and the basic operations of TIEBitmap. Blocks of 4 MiB or more are taken 2
 * MiB-aligned and rounded up to whole 2 MiB pages, with a huge-page hint where the platform has
 * one; smaller blocks come from operator new. Freeing picks its path by the same byte count, which
 * the allocator passes back on deallocate. The effects chain is created on demand and owned by the
 * bitmap; pixel copies and swaps leave the chain and the viewer where they are.
 */
#include "core/base/Bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/base/EIEException.h"
#include "core/effects/EffectsList.h"

namespace tavelo {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeThreshold = size_t(4) << 20;
}  // namespace

void* AllocatePixelMemory(size_t bytes) {
    if (bytes < kHugeThreshold) return ::operator new(bytes);
    // aligned_alloc needs a size that is a multiple of the alignment. Example: 5,000,000 bytes
    // round up to 6,291,456, three 2 MiB pages.
    const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
}

void FreePixelMemory(void* p, size_t bytes) noexcept {
    // Uses the same threshold as AllocatePixelMemory, so each block goes back to the allocator
    // that made it.
    if (bytes < kHugeThreshold) ::operator delete(p);
    else std::free(p);
}

TIEBitmap::TIEBitmap() = default;

TIEBitmap::TIEBitmap(int32_t width, int32_t height) { Allocate(width, height); }

TIEBitmap::~TIEBitmap() = default;

void TIEBitmap::Allocate(int32_t width, int32_t height) {
    // Checked before any member changes, so a rejected size leaves the bitmap as it was. Example:
    // 30000x20000 is 600,000,000 pixels, more than kMaxPixels (536,870,912).
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
        int64_t(width) * int64_t(height) > kMaxPixels)
        throw EIEException("Image size " + std::to_string(width) + "x" + std::to_string(height) +
                           " is out of range");
    fWidth = width;
    fHeight = height;
    fPixels.resize(size_t(width) * size_t(height) * 3);
    // An existing alpha plane is resized and reset to opaque; a bitmap without one stays without.
    if (!fAlpha.empty()) fAlpha.assign(size_t(width) * size_t(height), 255);
}

void TIEBitmap::Fill(TRGB color) {
    TRGB* p = reinterpret_cast<TRGB*>(fPixels.data());
    std::fill(p, p + size_t(fWidth) * size_t(fHeight), color);
}

void TIEBitmap::FreeImage() {
    fWidth = fHeight = 0;
    // Swapping with an empty store releases the memory, which clear() would keep as capacity.
    TPixelStore().swap(fPixels);
    TPixelStore().swap(fAlpha);
}

void TIEBitmap::Assign(const TIEBitmap& source) {
    if (&source == this) return;
    fWidth = source.fWidth;
    fHeight = source.fHeight;
    fPixels = source.fPixels;
    fAlpha = source.fAlpha;
}

void TIEBitmap::SwapPixels(TIEBitmap& other) noexcept {
    std::swap(fWidth, other.fWidth);
    std::swap(fHeight, other.fHeight);
    fPixels.swap(other.fPixels);
    fAlpha.swap(other.fAlpha);
}

void TIEBitmap::EnsureAlpha(uint8_t fill) {
    if (fAlpha.empty()) fAlpha.assign(size_t(fWidth) * size_t(fHeight), fill);
}

void TIEBitmap::RemoveAlpha() { TPixelStore().swap(fAlpha); }

bool TIEBitmap::SamePixels(const TIEBitmap& other) const {
    return fWidth == other.fWidth && fHeight == other.fHeight && fPixels == other.fPixels &&
           fAlpha == other.fAlpha;
}

TIEImageEffectsList& TIEBitmap::EffectsChain() {
    // Created on first request, with this bitmap passed to it.
    if (!fChain) fChain = std::make_unique<TIEImageEffectsList>(this);
    return *fChain;
}

// Reading the state never creates a chain; no chain reads as disabled.
bool TIEBitmap::EffectsChain_Enabled() const { return fChain ? fChain->Enabled() : false; }

void TIEBitmap::SetEffectsChain_Enabled(bool value) {
    // The early return means disabling a bitmap that has no chain does not create one.
    if (value == EffectsChain_Enabled()) return;
    EffectsChain().SetEnabled(value);
}

}  // namespace tavelo
