// Every kernel that splits its rows over threads, run on 1, 2, 3 and 7
// threads: the bytes must not depend on the count (the bands do not, and no
// kernel may carry state from one band to the next).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "PixelTestUtil.h"
#include "ProgramChain.h"
#include "core/effects/EffectsList.h"
#include "core/processing/AutoEnhance.h"
#include "core/processing/ColorAdjust.h"
#include "core/processing/Geometry.h"
#include "core/processing/ImageProc.h"
#include "core/processing/OtherFilters.h"
#include "core/processing/Resample.h"

using namespace tavelo;

namespace {

// One kernel under test: the size of the starting image, whether it gets an alpha channel, and the
// call that changes the bitmap in place, which may also change its size.
struct Case {
    const char* name;
    int32_t w, h;
    bool alpha;
    std::function<void(TIEBitmap&)> run;
};

// Builds the same input for every thread count and flattens the result into bytes: a four-byte
// header with width and height, low byte first (523 gives 11 then 2), then each row's three colour
// bytes per pixel, followed by that row's alpha bytes when the result has alpha. Because the
// header is compared too, a kernel whose output size depends on the thread count also fails.
std::vector<uint8_t> Output(const Case& c, int threads) {
    // scope is a local, so the thread count it sets lasts until Output returns, which covers the
    // kernel call below.
    test::ThreadScope scope(threads);
    TIEBitmap b(c.w, c.h);
    // The pattern argument is the same on every call, so every thread count starts from identical
    // pixels.
    test::FillTestPattern(b, 9);
    if (c.alpha) {
        // Alpha differs from row to row and from column to column, so a band handled out of step
        // shows up in the bytes.
        b.EnsureAlpha();
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) b.AlphaRow(y)[x] = uint8_t((x * 7 + y * 13) & 255);
    }
    c.run(b);
    std::vector<uint8_t> bytes = {uint8_t(b.Width()), uint8_t(b.Width() >> 8), uint8_t(b.Height()),
                                  uint8_t(b.Height() >> 8)};
    for (int32_t y = 0; y < b.Height(); ++y) {
        bytes.insert(bytes.end(), b.Scanline(y), b.Scanline(y) + size_t(b.Width()) * 3);
        // HasAlpha is asked of the result rather than c.alpha, because the kernel has already run.
        if (b.HasAlpha()) bytes.insert(bytes.end(), b.AlphaRow(y), b.AlphaRow(y) + b.Width());
    }
    return bytes;
}

}  // namespace

TEST(ThreadCount, KernelsGiveTheSameBytesOnAnyNumberOfThreads) {
    const Case cases[] = {
        {"three-shear rotation", 523, 377, true, [](TIEBitmap& b) { Rotate(b, 17.3, ierFast, TRGB{5, 6, 7}); }},
        {"bicubic rotation", 523, 377, true, [](TIEBitmap& b) { Rotate(b, -8.25, ierBicubic, TRGB{5, 6, 7}); }},
        {"bicubic rotation, no alpha", 523, 377, false,
         [](TIEBitmap& b) { RotateAndCrop(b, 1.5, ierBicubic, 1.3, iecaAngledPhoto, TRGB{5, 6, 7}); }},
        {"quarter turn", 523, 377, true, [](TIEBitmap& b) { Rotate(b, 90.0, ierFast, TRGB{}); }},
        {"lens distortion", 523, 377, true, [](TIEBitmap& b) { LensDistortion(b, 70, 5); }},
        {"resample cubic down", 523, 377, true, [](TIEBitmap& b) { Resample(b, 211, 150, rfWICCubicHQ, false); }},
        {"resample Lanczos up", 523, 377, true, [](TIEBitmap& b) { Resample(b, 1100, 800, rfLanczos3, false); }},
        {"resample fast linear", 523, 377, true, [](TIEBitmap& b) { Resample(b, 300, 200, rfFastLinear, false); }},
        {"resample Fant", 523, 377, true, [](TIEBitmap& b) { Resample(b, 333, 222, rfWICFant, false); }},
        {"morph", 157, 133, false, [](TIEBitmap& b) { MorphFilter(b, 3, 4); }},
        {"sharpen", 157, 133, false, [](TIEBitmap& b) { Sharpen(b, 15, 6); }},
        {"symmetric nearest neighbour", 157, 133, false, [](TIEBitmap& b) { SymmetricNearestNeighbour(b, 2); }},
        {"unsharp mask", 157, 133, false, [](TIEBitmap& b) { UnsharpMask(b, 2, 1.0, 0.05); }},
        {"soft shadow", 157, 133, false,
         [](TIEBitmap& b) { AddSoftShadow(b, 5, -3, 2, true, TRGB{1, 2, 3}, 80, 128); }},
        {"bump map", 157, 133, false,
         [](TIEBitmap& b) { BumpMapping(b, 10, 10, 150, 150, 0, TRGB{255, 255, 255}); }},
        {"auto-enhance 1", 333, 250, false, [](TIEBitmap& b) { AutoImageEnhance1(b, 64, 20, 25, 2); }},
        {"auto-enhance 3", 333, 250, false, [](TIEBitmap& b) { AutoImageEnhance3(b, 0.35, 80); }},
        {"Wallis", 333, 250, false, [](TIEBitmap& b) { WallisFilter(b, 2, 2, 50, 50, 50, 10, 50, false); }},
        {"HSL shift", 301, 203, false, [](TIEBitmap& b) { HSLvar(RowsOf(b), 10, 15, -5, 330, 30); }},
        {"program chain", 301, 203, false,
         [](TIEBitmap& b) {
             TIEImageEffectsList chain;
             test::BuildProgramChain(chain);
             ApplyChainFullResolution(b, chain);
         }},
    };
    // The one-thread bytes are the reference, and each other count must match them exactly, header
    // included.
    for (const Case& c : cases) {
        const std::vector<uint8_t> one = Output(c, 1);
        for (int threads : {2, 3, 7}) EXPECT_EQ(Output(c, threads), one) << c.name << " on " << threads << " threads";
    }
}
