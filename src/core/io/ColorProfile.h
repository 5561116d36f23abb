#pragma once
// Colour management for display: photos that carry an ICC profile (Adobe RGB,
// wide-gamut camera JPEGs) are converted to sRGB, or to the screen's profile
// when the system provides one, just before they are shown. The pixels the
// effects chain works on are never converted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tavelo {

class TIEBitmap;

class TDisplayTransform {
public:
    // srcIcc: the photo's embedded profile as raw bytes. dstIcc: the screen's
    // profile, empty for sRGB. Unusable profiles leave the transform invalid.
    explicit TDisplayTransform(const std::string& srcIcc, const std::string& dstIcc = {});
    ~TDisplayTransform();
    TDisplayTransform(const TDisplayTransform&) = delete;
    TDisplayTransform& operator=(const TDisplayTransform&) = delete;

    bool IsValid() const { return fTransform != nullptr; }

    // Converts pixels of three bytes each in the order blue, green, red;
    // src and dst may be the same buffer. Does nothing when invalid.
    // Thread-safe: one transform may serve several threads at once.
    void Apply(const uint8_t* srcBGR, uint8_t* dstBGR, size_t pixels) const;
    // Converts a bitmap in place, rows in parallel; alpha is untouched.
    void Apply(TIEBitmap& bitmap) const;

    // Whether the bytes form an RGB ICC profile that a transform can use.
    static bool IsUsableProfile(const std::string& icc);

    // A photo with this profile (empty or unusable: sRGB) converted to the
    // screen's profile; null when the screen's profile is empty or unusable
    // (the screen is sRGB then). Made once per pair of profiles and shared.
    static std::shared_ptr<const TDisplayTransform> ToScreen(const std::string& photoIcc,
                                                             const std::string& screenIcc);
    // The profile the transform converts from, as given.
    const std::string& SourceProfile() const { return fSource; }

private:
    TDisplayTransform() = default;
    void Build(const std::string& srcIcc, const std::string& dstIcc);
    void* fTransform = nullptr;  // cmsHTRANSFORM
    std::string fSource;
};

}  // namespace tavelo
