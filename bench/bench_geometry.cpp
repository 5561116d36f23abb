// Geometry, resampling, automatic enhancement and the stored-effect filters on
// a 2 MP and a 24 MP 24-bit bitmap, as megapixels per second of input.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <random>

#include "core/base/Bitmap.h"
#include "core/base/ParallelFor.h"
#include "core/processing/AutoEnhance.h"
#include "core/processing/Geometry.h"
#include "core/processing/OtherFilters.h"
#include "core/processing/Resample.h"
#include "../tests/core/PixelTestUtil.h"
#include "BenchUtil.h"

using namespace tavelo;

namespace {

// Builds each test bitmap once and keeps it in a function-local map keyed by the benchmark's size
// argument. An argument of 2 gives 1732 x 1155 (2,000,460 pixels); any other value gives 6000 x
// 4000. The fixed seed 7 makes every run draw the same pixels. The thread count from
// TAVELO_THREADS is applied here, before the first timed run.
const TIEBitmap& Source(int64_t mp) {
    bench::ThreadsFromEnvironment();
    static std::map<int64_t, std::unique_ptr<TIEBitmap>> cache;
    auto& b = cache[mp];
    if (!b) {
        const int w = mp == 2 ? 1732 : 6000, h = mp == 2 ? 1155 : 4000;
        b = std::make_unique<TIEBitmap>(w, h);
        std::mt19937 rng(7);
        for (int y = 0; y < h; ++y) {
            // Red ramps along x with 0 to 15 of noise, green rises with y (row h-1 gives 254), and
            // blue runs diagonally, so neighbouring pixels differ and no channel is flat.
            TRGB* row = b->Row(y);
            for (int x = 0; x < w; ++x)
                row[x] = TRGB{uint8_t((x + (rng() & 15)) & 255), uint8_t(y * 255 / h), uint8_t((x * 7 + y) & 255)};
        }
    }
    return *b;
}

// Shared harness for every operation: it copies the cached source into a working bitmap, runs the
// operation in place and times only the operation.
void Run(benchmark::State& state, const std::function<void(TIEBitmap&)>& op) {
    const TIEBitmap& src = Source(state.range(0));
    TIEBitmap b;
    // One untimed run first: the operations reuse their stores from call to
    // call, and first-touch page faults of fresh memory are not the kernel's cost.
    b.Assign(src);
    // The result of this warm-up run is discarded, because the loop below copies the source back
    // in before each timed call.
    op(b);
    for (auto _ : state) {
        state.PauseTiming();
        // Every operation changes b in place, so each iteration starts again from the untouched
        // source, and the copy is kept out of the timing.
        b.Assign(src);
        state.ResumeTiming();
        op(b);
        benchmark::DoNotOptimize(b.Bits());
    }
    // Reports megapixels of input per second: the per-iteration megapixels are multiplied by the
    // iterations and divided by the time. For example, 24 MP at 200 ms per iteration shows 120
    // MP/s.
    state.counters["MP/s"] = benchmark::Counter(double(src.Width()) * src.Height() / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Defines BM_<name>, whose body sees the working bitmap as b, and registers it for the 2 MP and 24
// MP sources. The body may read b's size, as the crop and resample lines below do.
#define GEO_BENCH(name, body)                                                   \
    void BM_##name(benchmark::State& state) { Run(state, [](TIEBitmap& b) { body; }); } \
    BENCHMARK(BM_##name)->Arg(2)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each line below is one benchmark. Its body runs on a fresh copy of the source, and every size it
// uses is taken from b after the copy.
GEO_BENCH(FlipHorizontal, Flip(b, fdHorizontal))
GEO_BENCH(FlipVertical, Flip(b, fdVertical))
GEO_BENCH(Rotate90, Rotate(b, 90.0, ierFast, TRGB{}))
GEO_BENCH(Rotate180, Rotate(b, 180.0, ierFast, TRGB{}))
GEO_BENCH(RotateShear1_5, Rotate(b, 1.5, ierFast, TRGB{}))
GEO_BENCH(RotateBilinear1_5, Rotate(b, 1.5, ierBilinear, TRGB{}))
GEO_BENCH(RotateBicubic1_5, Rotate(b, 1.5, ierBicubic, TRGB{}))
GEO_BENCH(RotateAndCrop1_5, RotateAndCrop(b, 1.5, ierFast, 1.3, iecaAngledPhoto, TRGB{}))
GEO_BENCH(RotateAndCropBicubic1_5, RotateAndCrop(b, 1.5, ierBicubic, 1.3, iecaAngledPhoto, TRGB{}))
// the straightening and the program chain's crop record after it, one pass
GEO_BENCH(RotateAndCropInsetBicubic1_5,
          RotateAndCropInset(b, 1.5, ierBicubic, 1.3, iecaAngledPhoto, TRGB{}, TCropInset{40, 40, 40, 40}))
GEO_BENCH(Crop100, Crop(b, 100, 100, b.Width() - 101, b.Height() - 101, TRGB{}))
GEO_BENCH(EnlargeBorders50, EnlargeBorders(b, 50, 50, 50, 50, 255, TRGB{}, TRGB{}))
GEO_BENCH(LensDistortion, LensDistortion(b, 50, 5))
GEO_BENCH(ResampleFastLinearHalf, Resample(b, b.Width() / 2, b.Height() / 2, rfFastLinear, false))
GEO_BENCH(ResampleCubicHQHalf, Resample(b, b.Width() / 2, b.Height() / 2, rfWICCubicHQ, false))
GEO_BENCH(ResampleCubicHQTo2MP, Resample(b, 1732, 1155, rfWICCubicHQ, false))
GEO_BENCH(ResampleFantHalf, Resample(b, b.Width() / 2, b.Height() / 2, rfWICFant, false))
GEO_BENCH(ResampleLanczos3Half, Resample(b, b.Width() / 2, b.Height() / 2, rfLanczos3, false))
GEO_BENCH(ResampleProjectBWHalf, Resample(b, b.Width() / 2, b.Height() / 2, rfProjectBW, false))
GEO_BENCH(ResampleNearestHalf, Resample(b, b.Width() / 2, b.Height() / 2, rfWICNearestNeighbor, false))
GEO_BENCH(ResampleCubicHQDouble, Resample(b, b.Width() * 2, b.Height() * 2, rfWICCubicHQ, false))
GEO_BENCH(AutoEnhance1_q5, AutoImageEnhance1(b, 64, 20, 25, 2))
GEO_BENCH(AutoEnhance1_q5_preview, AutoImageEnhance1(b, 32, 20, 25, 1))
GEO_BENCH(AutoEnhance3, AutoImageEnhance3(b, 0.35, 80))
GEO_BENCH(WhiteBalanceAuto, WhiteBalance_AutoWhite(b))
GEO_BENCH(GainOffset, AdjustGainOffset(b))
GEO_BENCH(Wallis, WallisFilter(b, 2, 2, 50, 50, 50, 10, 50, false))
GEO_BENCH(UserFilter3x3, ApplyFilter(b, TGraphFilter{{{0, -1, 0}, {-1, 5, -1}, {0, -1, 0}}, 1}))
GEO_BENCH(Equalize, HistEqualize(b, TRGB{0, 0, 0}, TRGB{255, 255, 255}))
GEO_BENCH(BumpMap, BumpMapping(b, 0, 0, 150, 150, 0, TRGB{255, 255, 255}))
GEO_BENCH(GradientMap, MapGrayToColor(b, BuildGradient(0x0000FF, 0xFF0000, 256)))
GEO_BENCH(Morph1, MorphFilter(b, 1, 0))
GEO_BENCH(Sharpen, Sharpen(b, 10, 4))
GEO_BENCH(AutoSharp, AutoSharp(b, 10, 0.035))
GEO_BENCH(SoftShadow, AddSoftShadow(b, 3, 3, 3, true, TRGB{}, 100, 128))
GEO_BENCH(SmoothSNN3, SymmetricNearestNeighbour(b, 3))
GEO_BENCH(SmoothUnsharp3, UnsharpMask(b, 3, 1.0, 0.05))
GEO_BENCH(SmoothBlur3, Blur(b, 3))

// Two photos auto-enhanced (local tone mapping) by 1 or 2 export workers, each
// worker's kernels on its own thread as the export runner arranges them:
// the time per pair shows how well parallel exports scale.
void BM_AutoEnhance3Workers(benchmark::State& state) {
    // The first argument picks the source size and the second picks the number of workers.
    const int workers = int(state.range(1));
    const TIEBitmap& src = Source(state.range(0));
    TIEBitmap photos[2];
    test::ThreadScope scope(workers);
    for (auto _ : state) {
        state.PauseTiming();
        for (TIEBitmap& p : photos) p.Assign(src);
        state.ResumeTiming();
        // The range 0..2 covers the two photos, and each index enhances only its own bitmap, so no
        // two calls write the same pixels.
        ParallelFor(0, 2, [&](int64_t lo, int64_t hi) {
            for (int64_t i = lo; i < hi; ++i) AutoImageEnhance3(photos[i], 0.35, 80);
        }, 1);
    }
}
// Each pair is {source megapixels, workers}, so every size is timed with one worker and with two.
BENCHMARK(BM_AutoEnhance3Workers)->Args({2, 1})->Args({2, 2})->Args({24, 1})->Args({24, 2})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
