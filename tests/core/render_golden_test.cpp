// Byte pins for the speed-tuned paths: the program's full chain and the
// geometry kernels it runs, on a varied image, at one and two threads. The
// digests were taken from the straightforward implementations; any change of
// an output byte (evaluation order, rounding, edge handling) shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "PixelTestUtil.h"
#include "ProgramChain.h"
#include "core/base/Bitmap.h"
#include "core/effects/EffectsList.h"
#include "core/effects/ImageEffect.h"
#include "core/processing/Geometry.h"
#include "core/processing/ImageProc.h"

using namespace tavelo;
using test::ThreadScope;

namespace {

// FNV-1a over size, pixels and alpha.
std::string Digest(const TIEBitmap& b) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    const int32_t wh[2] = {b.Width(), b.Height()};
    mix(reinterpret_cast<const uint8_t*>(wh), sizeof wh);
    for (int32_t y = 0; y < b.Height(); ++y) {
        mix(b.Scanline(y), size_t(b.Width()) * 3);
        if (b.HasAlpha()) mix(b.AlphaRow(y), size_t(b.Width()));
    }
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(h));
    return s;
}

void Pattern(TIEBitmap& b, int32_t w, int32_t h, bool alpha) {
    b.Allocate(w, h);
    test::FillTestPattern(b, 7);
    if (alpha) {
        b.EnsureAlpha();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) b.AlphaRow(y)[x] = uint8_t((x * 37 + y * 11) ^ (x >> 2));
    }
}


}  // namespace

// The bicubic rotation's arithmetic is ours: its bytes are pinned against a
// double-precision reference (geometry tests); the digests of the chain and
// of the no-alpha bicubic cases here guard against any other change.
TEST(RenderGolden, ProgramChain) {
    struct Case {
        int32_t w, h;
        double straighten;
        const char* digest;
    } cases[] = {
        {333, 241, 1.5, "5efe38e19833d322"},
        {240, 331, -7.3, "94fd8c2bac911a2a"},
    };
    for (const Case& c : cases)
        for (int threads : {1, 2}) {
            ThreadScope scope(threads);
            TIEBitmap b;
            Pattern(b, c.w, c.h, false);
            TIEImageEffectsList chain;
            test::BuildProgramChain(chain, c.straighten);
            ApplyChainFullResolution(b, chain);
            EXPECT_EQ(Digest(b), c.digest) << c.w << "x" << c.h << " threads " << threads;
        }
}

TEST(RenderGolden, GeometryKernels) {
    struct Case {
        int op;
        bool alpha;
        const char* digest;
    } cases[] = {
        {0, false, "082864ca5b51b325"}, {0, true, "31df34ea8e1db43f"}, {1, false, "989f882288ae4def"},
        {1, true, "9e8cc415fad4ce16"},  {2, false, "9b4ae220a1040fa4"}, {3, false, "ffeeabe1a9595cc5"},
        {4, false, "96089474ea244eb3"}, {4, true, "4d9370582b109a49"},  {5, false, "a7ecaed37ecf8131"},
    };
    for (const Case& c : cases)
        for (int threads : {1, 2}) {
            ThreadScope scope(threads);
            TIEBitmap b;
            Pattern(b, 211, 157, c.alpha);
            switch (c.op) {
                case 0: Rotate(b, 1.5, ierBicubic, TRGB{9, 200, 31}); break;
                case 1: Rotate(b, -33.7, ierBicubic, TRGB{0, 0, 0}); break;
                case 2: Rotate(b, 12.25, ierBilinear, TRGB{1, 2, 3}); break;
                case 3: Rotate(b, 5.0, ierNone, TRGB{1, 2, 3}); break;
                case 4: LensDistortion(b, 20, 5); break;
                case 5: LensDistortion(b, -60, 30); break;
            }
            EXPECT_EQ(Digest(b), c.digest) << c.op << " alpha " << c.alpha << " threads " << threads;
        }
}
