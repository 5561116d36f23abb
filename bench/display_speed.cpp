// The full-resolution display: the twelve-slot chain on a 24 MP photo (copy of
// the original included, as the worker does it), and turning the result into
// screen pixels: one display tile, a whole 1600 x 1000 view at 100 %, and the
// photo fitted into 3200 x 2000 device pixels (a scale-2 screen), each with a
// colour transform from a wide-gamut profile made with LittleCMS.
//   display_speed [--benchmark_...]
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <memory>
#include <string>

#include "../tests/core/ProgramChain.h"
#include "app/view/DisplayImage.h"
#include "core/base/Bitmap.h"
#include "core/base/ParallelFor.h"
#include "core/effects/EffectsList.h"
#include "core/effects/Types.h"
#include "core/io/ColorProfile.h"
#include "core/processing/ImageProc.h"

using namespace tavelo;

namespace {

// A photo-like 6000 x 4000 bitmap (smooth gradients with fine detail).
const TIEBitmap& Photo() {
    static const std::unique_ptr<TIEBitmap> b = [] {
        auto made = std::make_unique<TIEBitmap>();
        TIEBitmap& p = *made;
        p.Allocate(6000, 4000);
        ParallelFor(0, p.Height(), [&](int64_t lo, int64_t hi) {
            for (int64_t y = lo; y < hi; ++y) {
                TRGB* row = p.Row(int32_t(y));
                for (int32_t x = 0; x < p.Width(); ++x)
                    row[x] = TRGB{uint8_t(x * 255 / 6000), uint8_t(y * 255 / 4000), uint8_t((x * 7 + y * 13) & 255)};
            }
        });
        return made;
    }();
    return *b;
}

// A wide-gamut RGB profile (wider primaries, gamma 2.2), so the transform does real work.
std::string WideProfile() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {g, g, g};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    std::string bytes(n, '\0');
    cmsSaveProfileToMem(p, bytes.data(), &n);
    cmsCloseProfile(p);
    cmsFreeToneCurve(g);
    return bytes;
}

const TDisplayTransform& Icc() {
    static TDisplayTransform t(WideProfile());
    return t;
}

void BM_FullChainRender(benchmark::State& state) {
    SetParallelThreads(int(state.range(0)));
    TIEImageEffectsList chain;
    test::BuildProgramChain(chain);
    TIEBitmap out;
    for (auto _ : state) {
        out.Assign(Photo());
        ApplyChainFullResolution(out, chain);
        benchmark::DoNotOptimize(out.Bits());
    }
    SetParallelThreads(0);
}

void Display(benchmark::State& state, double scale, QSize size, bool fast) {
    SetParallelThreads(int(state.range(0)));
    TDisplayRequest r;
    r.scale = scale;
    r.origin = QPointF(1200, 900);
    r.size = size;
    r.filter = rfFastLinear;
    r.fast = fast;
    if (!Icc().IsValid()) return state.SkipWithError("no transform");
    for (auto _ : state) benchmark::DoNotOptimize(RenderDisplayImage(Photo(), r, &Icc()).constBits());
    SetParallelThreads(0);
}

void BM_DisplayTile100(benchmark::State& state) { Display(state, 1.0, QSize(256, 256), false); }
void BM_DisplayView100(benchmark::State& state) { Display(state, 1.0, QSize(1600, 1000), false); }
void BM_DisplayFittedScale2(benchmark::State& state) {
    SetParallelThreads(int(state.range(0)));
    TDisplayRequest r;
    r.scale = 3000.0 / 6000.0;
    r.size = QSize(3000, 2000);
    r.filter = rfFastLinear;
    for (auto _ : state) benchmark::DoNotOptimize(RenderDisplayImage(Photo(), r, &Icc()).constBits());
    SetParallelThreads(0);
}

}  // namespace

BENCHMARK(BM_FullChainRender)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DisplayTile100)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DisplayView100)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DisplayFittedScale2)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
