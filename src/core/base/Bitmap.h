#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/Color.h"
#include "core/base/Object.h"

namespace tavelo {

class TIEImageEffectsList;
class TIEBitmap;
class TImageProc;

// Pixel memory: large blocks are aligned for transparent huge pages, which
// cuts the page-fault cost of a fresh multi-megabyte bitmap several-fold.
void* AllocatePixelMemory(size_t bytes);
void FreePixelMemory(void* p, size_t bytes) noexcept;

template <class T>
struct TPixelAllocator {
    using value_type = T;
    TPixelAllocator() = default;
    template <class U>
    TPixelAllocator(const TPixelAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(AllocatePixelMemory(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { FreePixelMemory(p, n * sizeof(T)); }
    friend bool operator==(const TPixelAllocator&, const TPixelAllocator&) { return true; }
};
using TPixelStore = std::vector<uint8_t, TPixelAllocator<uint8_t>>;

// What a bitmap shown in a viewer needs from that viewer. The window's image
// view implements it; headless code leaves a bitmap without a viewer.
class IBitmapViewer {
public:
    virtual ~IBitmapViewer() = default;
    // Redraw the view (which calls Update(false) on the bitmap's chain).
    virtual void RequestRedraw() = 0;
    // The image changed through its chain; must not reset the chain.
    virtual void ImageChangedByChain() = 0;
    // The bitmap the viewer shows; none when it shows nothing.
    virtual TIEBitmap* IEBitmap() { return nullptr; }
    // The viewer's processing object (undo, preview parameters, progress and
    // finish notifications), when it has one.
    virtual TImageProc* Proc() { return nullptr; }
};

// A 24-bit image: three bytes per pixel in memory order blue, green, red,
// rows from the top, no padding between rows; optionally an 8-bit alpha plane.
class TIEBitmap : public TObject {
public:
    // Largest image we are willing to allocate (pixels), checked before allocation.
    static constexpr int64_t kMaxPixels = int64_t(1) << 29;  // 536 MP
    static constexpr int32_t kMaxSide = 1 << 20;

    TIEBitmap();
    TIEBitmap(int32_t width, int32_t height);
    ~TIEBitmap() override;
    TIEBitmap(const TIEBitmap&) = delete;
    TIEBitmap& operator=(const TIEBitmap&) = delete;

    // Resizes the pixel store; contents are undefined afterwards unless fill is given.
    // Throws EIEException when the size is negative or beyond the limits.
    void Allocate(int32_t width, int32_t height);
    void Fill(TRGB color);
    void FreeImage();

    // Copies pixels and alpha (not the effects chain) from another bitmap.
    void Assign(const TIEBitmap& source);
    void SwapPixels(TIEBitmap& other) noexcept;

    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    bool IsEmpty() const { return fWidth == 0 || fHeight == 0; }
    size_t RowBytes() const { return size_t(fWidth) * 3; }

    uint8_t* Scanline(int32_t y) { return fPixels.data() + size_t(y) * RowBytes(); }
    const uint8_t* Scanline(int32_t y) const { return fPixels.data() + size_t(y) * RowBytes(); }
    TRGB* Row(int32_t y) { return reinterpret_cast<TRGB*>(Scanline(y)); }
    const TRGB* Row(int32_t y) const { return reinterpret_cast<const TRGB*>(Scanline(y)); }
    TRGB& Pixel(int32_t x, int32_t y) { return Row(y)[x]; }
    const TRGB& Pixel(int32_t x, int32_t y) const { return Row(y)[x]; }
    uint8_t* Bits() { return fPixels.data(); }
    const uint8_t* Bits() const { return fPixels.data(); }
    size_t ByteSize() const { return fPixels.size(); }
    // Bytes the pixel store holds without growing (a shrunk store keeps its room).
    size_t Capacity() const { return fPixels.capacity(); }

    bool HasAlpha() const { return !fAlpha.empty(); }
    void EnsureAlpha(uint8_t fill = 255);
    void RemoveAlpha();
    uint8_t* AlphaRow(int32_t y) { return fAlpha.data() + size_t(y) * size_t(fWidth); }
    const uint8_t* AlphaRow(int32_t y) const { return fAlpha.data() + size_t(y) * size_t(fWidth); }

    bool SamePixels(const TIEBitmap& other) const;

    // The viewer this bitmap is shown in, if any (not owned).
    IBitmapViewer* Viewer() const { return fViewer; }
    void SetViewer(IBitmapViewer* viewer) { fViewer = viewer; }

    // The effects chain attached to this bitmap, created on first read.
    TIEImageEffectsList& EffectsChain();
    bool HasEffectsChain() const { return fChain != nullptr; }
    bool EffectsChain_Enabled() const;
    void SetEffectsChain_Enabled(bool value);

private:
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    TPixelStore fPixels;
    TPixelStore fAlpha;
    IBitmapViewer* fViewer = nullptr;
    std::unique_ptr<TIEImageEffectsList> fChain;
};

}  // namespace tavelo
