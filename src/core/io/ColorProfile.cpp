#include "core/io/ColorProfile.h"

#include <lcms2.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "core/base/Bitmap.h"
#include "core/base/ParallelFor.h"

namespace tavelo {

namespace {

// Profiles are opened from memory; a damaged one must never reach the
// transform, so only RGB display/input profiles are accepted as sources.
cmsHPROFILE OpenRGBProfile(const std::string& icc) {
    // A profile cut short still opens (lcms reads tags lazily): its header
    // names its full size, so compare.
    if (icc.size() < 128) return nullptr;
    const auto* b = reinterpret_cast<const unsigned char*>(icc.data());
    const uint32_t declared = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    if (declared > icc.size()) return nullptr;
    cmsHPROFILE p = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    if (!p) return nullptr;
    if (cmsGetColorSpace(p) != cmsSigRgbData) {
        cmsCloseProfile(p);
        return nullptr;
    }
    return p;
}

// lcms reports damaged profiles through this handler; stay silent, the
// caller just sees an invalid transform.
void QuietErrors(cmsContext, cmsUInt32Number, const char*) {}

struct TQuietLcms {
    TQuietLcms() { cmsSetLogErrorHandler(QuietErrors); }
};

}  // namespace

TDisplayTransform::TDisplayTransform(const std::string& srcIcc, const std::string& dstIcc) : fSource(srcIcc) {
    if (!srcIcc.empty()) Build(srcIcc, dstIcc);
}

// Empty srcIcc: sRGB.
void TDisplayTransform::Build(const std::string& srcIcc, const std::string& dstIcc) {
    static TQuietLcms quiet;
    cmsHPROFILE src = srcIcc.empty() ? cmsCreate_sRGBProfile() : OpenRGBProfile(srcIcc);
    if (!src) return;
    cmsHPROFILE dst = dstIcc.empty() ? cmsCreate_sRGBProfile() : OpenRGBProfile(dstIcc);
    if (!dst) dst = cmsCreate_sRGBProfile();
    if (dst) {
        fTransform = cmsCreateTransform(src, TYPE_BGR_8, dst, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
        cmsCloseProfile(dst);
    }
    cmsCloseProfile(src);
}

TDisplayTransform::~TDisplayTransform() {
    if (fTransform) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(fTransform));
}

void TDisplayTransform::Apply(const uint8_t* srcBGR, uint8_t* dstBGR, size_t pixels) const {
    if (!fTransform || pixels == 0) return;
    // cmsDoTransform counts pixels in a 32-bit number.
    constexpr size_t kStep = size_t(1) << 30;
    for (size_t done = 0; done < pixels; done += kStep) {
        const size_t n = std::min(kStep, pixels - done);
        cmsDoTransform(static_cast<cmsHTRANSFORM>(fTransform), srcBGR + done * 3, dstBGR + done * 3,
                       cmsUInt32Number(n));
    }
}

void TDisplayTransform::Apply(TIEBitmap& bitmap) const {
    if (!fTransform || bitmap.IsEmpty()) return;
    ParallelFor(0, bitmap.Height(), [&](int64_t lo, int64_t hi) {
        for (int64_t y = lo; y < hi; ++y) {
            uint8_t* row = bitmap.Scanline(int32_t(y));
            Apply(row, row, size_t(bitmap.Width()));
        }
    });
}

std::shared_ptr<const TDisplayTransform> TDisplayTransform::ToScreen(const std::string& photoIcc,
                                                                   const std::string& screenIcc) {
    if (screenIcc.empty()) return nullptr;
    // Photos of one camera share a profile: the last few pairs are kept.
    static std::mutex mutex;
    static std::vector<std::pair<std::pair<std::string, std::string>, std::shared_ptr<const TDisplayTransform>>> made;
    const auto key = std::make_pair(photoIcc, screenIcc);
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [k, t] : made)
            if (k == key) return t;
    }
    std::shared_ptr<TDisplayTransform> t(new TDisplayTransform());
    t->fSource = photoIcc;
    {
        static TQuietLcms quiet;
        cmsHPROFILE dst = OpenRGBProfile(screenIcc);
        if (dst) cmsCloseProfile(dst);
        else t.reset();  // an unusable screen profile: the screen counts as sRGB
    }
    if (t) t->Build(IsUsableProfile(photoIcc) ? photoIcc : std::string(), screenIcc);
    if (t && !t->IsValid()) t.reset();
    std::lock_guard<std::mutex> lock(mutex);
    if (made.size() >= 8) made.erase(made.begin());
    made.emplace_back(key, t);
    return t;
}

bool TDisplayTransform::IsUsableProfile(const std::string& icc) {
    // lcms reads tags lazily: only building a transform proves the profile whole.
    return TDisplayTransform(icc).IsValid();
}

}  // namespace tavelo
