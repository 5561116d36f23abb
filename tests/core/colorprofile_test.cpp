/*
 * Checks TDisplayTransform, which maps pixels from an image's ICC profile towards a display
 * profile. Profiles are built with lcms2 and serialised to bytes, because the transform takes
 * profile bytes. One test converts an Adobe RGB image and expects neutral colours to stay and
 * green to become more saturated. Another expects an sRGB-to-sRGB transform to keep a bitmap's
 * bytes within rounding. A third expects profiles that cannot be used to give an invalid transform
 * that leaves pixels as they were.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <string>

#include "core/base/Bitmap.h"
#include "core/io/ColorProfile.h"

using namespace tavelo;

namespace {

// Asks for the size with a null buffer first, then fills a buffer of that size. It closes the
// profile, so the caller must not use the handle afterwards.
std::string SaveProfile(cmsHPROFILE p) {
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    std::string bytes(n, '\0');
    cmsSaveProfileToMem(p, bytes.data(), &n);
    cmsCloseProfile(p);
    return bytes;
}

// Adobe RGB (1998): wider green and cyan than sRGB, gamma 2.2.
std::string AdobeRGBProfile() {
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* g = cmsBuildGamma(nullptr, 2.19921875);
    // The same curve is used for all three channels. It is freed only after the profile has been
    // saved.
    cmsToneCurve* curves[3] = {g, g, g};
    std::string bytes = SaveProfile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(g);
    return bytes;
}

}  // namespace

TEST(ColorProfile, WideGamutColoursBecomeMoreSaturatedAndNeutralsStay) {
    TDisplayTransform t(AdobeRGBProfile());
    ASSERT_TRUE(t.IsValid());
    // B, G, R: white, black, mid grey, a moderate Adobe RGB green.
    uint8_t px[] = {255, 255, 255, 0, 0, 0, 128, 128, 128, 64, 200, 64};
    // Converts the four pixels in place; the count is in pixels, not bytes.
    t.Apply(px, px, 4);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(px[i], 255, 1);
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(px[i], 0, 1);
    EXPECT_NEAR(px[6], px[7], 1);
    EXPECT_NEAR(px[7], px[8], 1);
    // The same numbers mean a more saturated green in Adobe RGB than in sRGB.
    EXPECT_GT(px[10] - px[11], 200 - 64 + 20);
}

TEST(ColorProfile, SRGBToSRGBKeepsPixelsAndBitmapAlpha) {
    const std::string srgb = SaveProfile(cmsCreate_sRGBProfile());
    TDisplayTransform t(srgb);
    ASSERT_TRUE(t.IsValid());
    TIEBitmap bmp(37, 5);
    for (int y = 0; y < bmp.Height(); ++y)
        for (size_t x = 0; x < bmp.RowBytes(); ++x) bmp.Scanline(y)[x] = uint8_t(x * 7 + y * 31);
    TIEBitmap before(37, 5);
    before.Assign(bmp);
    t.Apply(bmp);
    for (int y = 0; y < bmp.Height(); ++y)
        for (size_t x = 0; x < bmp.RowBytes(); ++x) ASSERT_NEAR(bmp.Scanline(y)[x], before.Scanline(y)[x], 1);
}

TEST(ColorProfile, UnusableProfilesGiveNoTransform) {
    const std::string garbage = "not a profile at all, just some bytes";
    std::string truncated = AdobeRGBProfile();
    truncated.resize(truncated.size() / 2);
    cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
    const std::string gray = SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), g));
    cmsFreeToneCurve(g);
    // Empty, garbage, half-truncated and grey-only profiles are each rejected.
    for (const std::string& icc : {std::string(), garbage, truncated, gray}) {
        EXPECT_FALSE(TDisplayTransform::IsUsableProfile(icc));
        TDisplayTransform t(icc);
        EXPECT_FALSE(t.IsValid());
        uint8_t px[3] = {1, 2, 3};
        // An invalid transform must leave the pixels untouched rather than fail.
        t.Apply(px, px, 1);
        EXPECT_EQ(px[0], 1);
        EXPECT_EQ(px[2], 3);
    }
    // A bad screen profile falls back to sRGB instead of showing nothing.
    EXPECT_TRUE(TDisplayTransform(AdobeRGBProfile(), garbage).IsValid());
}
