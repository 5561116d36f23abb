#include "core/base/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/EIEException.h"
#include "core/effects/EffectsList.h"

namespace tavelo {

TIEBitmap::TIEBitmap() = default;

TIEBitmap::TIEBitmap(int32_t width, int32_t height) { Allocate(width, height); }

TIEBitmap::~TIEBitmap() = default;

void TIEBitmap::Allocate(int32_t width, int32_t height) {
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
        int64_t(width) * int64_t(height) > kMaxPixels)
        throw EIEException("Image size " + std::to_string(width) + "x" + std::to_string(height) +
                           " is out of range");
    fWidth = width;
    fHeight = height;
    fPixels.resize(size_t(width) * size_t(height) * 3);
    if (!fAlpha.empty()) fAlpha.assign(size_t(width) * size_t(height), 255);
}

void TIEBitmap::Fill(TRGB color) {
    TRGB* p = reinterpret_cast<TRGB*>(fPixels.data());
    std::fill(p, p + size_t(fWidth) * size_t(fHeight), color);
}

void TIEBitmap::FreeImage() {
    fWidth = fHeight = 0;
    std::vector<uint8_t>().swap(fPixels);
    std::vector<uint8_t>().swap(fAlpha);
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

void TIEBitmap::RemoveAlpha() { std::vector<uint8_t>().swap(fAlpha); }

bool TIEBitmap::SamePixels(const TIEBitmap& other) const {
    return fWidth == other.fWidth && fHeight == other.fHeight && fPixels == other.fPixels &&
           fAlpha == other.fAlpha;
}

TIEImageEffectsList& TIEBitmap::EffectsChain() {
    if (!fChain) fChain = std::make_unique<TIEImageEffectsList>(this);
    return *fChain;
}

bool TIEBitmap::EffectsChain_Enabled() const { return fChain ? fChain->Enabled() : false; }

void TIEBitmap::SetEffectsChain_Enabled(bool value) {
    if (value == EffectsChain_Enabled()) return;
    EffectsChain().SetEnabled(value);
}

}  // namespace tavelo
