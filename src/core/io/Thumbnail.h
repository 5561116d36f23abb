#pragma once
#include <string>

#include "core/base/Bitmap.h"
#include "core/io/IOParams.h"

namespace tavelo {

// The image of a file reduced to fit maxWidth x maxHeight (never enlarged),
// upright by its orientation tag. JPEG is decoded at a reduced scale in the
// DCT domain, camera RAW comes from its embedded preview when it has one, so
// does HEIF/AVIF when its thumbnail is large enough; the rest is decoded and
// reduced. Safe to call from several threads at once.
// Throws EIEException when the file cannot be read; info, when given,
// receives the file's parameter set.
void LoadThumbnail(const std::string& fileName, int32_t maxWidth, int32_t maxHeight, TIEBitmap& out,
                   TIOParams* info = nullptr);

// Area-averaging reduction of src to exactly w x h (alpha included).
void ReduceBitmap(const TIEBitmap& src, int32_t w, int32_t h, TIEBitmap& out);

}  // namespace tavelo
