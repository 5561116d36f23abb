// Throughput of the per-pixel kernels and of the program's twelve-slot chain,
// on a 2 MP preview-sized and a 24 MP photo-sized bitmap.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "core/base/Bitmap.h"
#include "core/base/ParallelFor.h"
#include "core/effects/EffectsList.h"
#include "core/effects/ImageEffect.h"
#include "core/processing/AutoEnhance.h"
#include "core/processing/ColorAdjust.h"
#include "core/processing/ColorCurve.h"
#include "core/processing/ImageProc.h"
#include "core/processing/LevelsAdjust.h"
#include "core/processing/OtherFilters.h"
#include "core/processing/Resample.h"
#include "core/processing/ToneAdjust.h"
#include "../tests/core/PixelTestUtil.h"
#include "../tests/core/ProgramChain.h"
#include "BenchUtil.h"

using namespace tavelo;

namespace {

// A binary PPM (P6, 8-bit) or nothing.
std::unique_ptr<TIEBitmap> ReadPPM(const char* path) {
    // Returns null when the file cannot be opened, before any header is read.
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    int w = 0, h = 0, maxval = 0;
    std::unique_ptr<TIEBitmap> bmp;
    // The header must read like "P6 1732 1155 255": only 8-bit samples, positive sizes and a pixel
    // count within the bitmap's limit are accepted; anything else leaves bmp null, so the caller
    // falls back to synthetic content.
    if (std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && maxval == 255 && w > 0 && h > 0 &&
        int64_t(w) * h <= TIEBitmap::kMaxPixels) {
        // %d stops before the single whitespace byte that ends the header; it is consumed here so
        // the first fread starts on pixel data.
        std::fgetc(f);
        bmp = std::make_unique<TIEBitmap>(w, h);
        // One row of packed RGB (w * 3 bytes), reused for every row.
        std::vector<uint8_t> rgb(size_t(w) * 3);
        for (int y = 0; y < h && bmp; ++y) {
            // A short read, as on a truncated file, drops the bitmap; the "&& bmp" test then ends
            // the loop, so a partly filled image is never returned.
            if (std::fread(rgb.data(), 1, rgb.size(), f) != rgb.size()) bmp.reset();
            else
                for (int x = 0; x < w; ++x) bmp->Pixel(x, y) = CreateRGB(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
        }
    }
    // Reached on every path after a successful open, so the file is always closed.
    std::fclose(f);
    return bmp;
}

// TAVELO_BENCH_PHOTO=photo.ppm: that photo scaled to 2 MP and 24 MP (a real
// photo repeats colours far more than the synthetic noise below). Otherwise
// photo-like content: smooth colour gradients with sensor-like noise.
const TIEBitmap& Source(int64_t megapixels) {
    bench::ThreadsFromEnvironment();
    // Each size is built once and kept for the whole process, so every benchmark and both
    // arguments share the same pixels and the returned reference stays valid.
    static std::map<int64_t, std::unique_ptr<TIEBitmap>> cache;
    auto& slot = cache[megapixels];
    if (!slot) {
        // Argument 2 gives 1732 x 1155 (about 2.0 MP); any other value gives 6000 x 4000 = 24 MP.
        const int32_t w = megapixels == 2 ? 1732 : 6000, h = megapixels == 2 ? 1155 : 4000;
        if (const char* photo = std::getenv("TAVELO_BENCH_PHOTO")) {
            // An unreadable photo leaves the slot null and falls through to the synthetic content
            // below, which replaces it.
            slot = ReadPPM(photo);
            if (slot) {
                // The photo is scaled to exactly w x h whatever its own aspect, so both sources
                // give the same pixel counts.
                Resample(*slot, w, h, rfBilinear, false);
                return *slot;
            }
        }
        slot = std::make_unique<TIEBitmap>(w, h);
        // A fixed seed makes the synthetic content identical from run to run.
        std::mt19937 rng(5);
        for (int32_t y = 0; y < h; ++y) {
            TRGB* row = slot->Row(y);
            for (int32_t x = 0; x < w; ++x) {
                // Noise from -8 to +8, the same for the three channels of a pixel, clamped to
                // 0..255; at x = 0 with n = -8 red clamps to 0.
                const int n = int(rng() % 17) - 8;
                auto c = [&](int v) { return uint8_t(std::clamp(v + n, 0, 255)); };
                // Red follows x, green follows y, blue follows the diagonal shifted by 60 and
                // wrapped at 256; at w = 6000, x = 3000 red's base is 127.
                row[x] = CreateRGB(c(x * 255 / w), c(y * 255 / h), c(((x + y) * 255 / (w + h) + 60) % 256));
            }
        }
    }
    return *slot;
}

void RunKernel(benchmark::State& state, const std::function<void(TIEBitmap&)>& kernel) {
    const TIEBitmap& src = Source(state.range(0));
    TIEBitmap bmp;
    for (auto _ : state) {
        // The copy from the source is untimed and repeated each iteration, so every kernel works
        // on fresh pixels instead of on its own previous output.
        state.PauseTiming();
        bmp.Assign(src);
        state.ResumeTiming();
        kernel(bmp);
        benchmark::ClobberMemory();
    }
    // An iteration-invariant rate is multiplied by the iteration count and divided by the time,
    // giving megapixels per second.
    state.counters["MP/s"] = benchmark::Counter(double(src.Width()) * src.Height() / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Defines BM_name, which runs body on the copied bitmap b, and registers it for the 2 MP and 24 MP
// sources.
#define KERNEL(name, body)                                                                    \
    void BM_##name(benchmark::State& state) { RunKernel(state, [](TIEBitmap& b) { body; }); } \
    BENCHMARK(BM_##name)->Arg(2)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime()

KERNEL(Exposure, Exposure(b, 20));
KERNEL(Contrast3, Contrast3(b, 30, 0, true, true, true));
KERNEL(ToneRangeHighlights, ToneRange(b, ietrHighlights, 0, 100, -30));
KERNEL(ToneRangeMidtones, ToneRange(b, ietrMidtones, 0, 100, 25));
KERNEL(GammaCorrect, GammaCorrect(b, 1.2, true, true, true));
KERNEL(IntensityRGBByRange, IntensityRGBByRange(RowsOf(b), ieirHighlights, 20, 10, -10));
KERNEL(IntensityRGBAll, IntensityRGBAll(RowsOf(b), 5, -3, 2));
KERNEL(AdjustSaturation, AdjustSaturation(b, 25));
KERNEL(HSLvarWhole, HSLvar(RowsOf(b), 10, 15, -5, 0, 0));
KERNEL(HSLvarBand, HSLvar(RowsOf(b), 10, 15, -5, 330, 30));
KERNEL(Colorize, Colorize(b, 181, 50, 1.02));
KERNEL(GrayScaleBalancePass, GrayScaleBalancePass(RowsOf(b), 30, 335, 25, false));
KERNEL(ReplaceColor, ReplaceColor(RowsOf(b), 40, 10, 5, CreateRGB(200, 60, 40), 30));
KERNEL(AdjustLevels, AdjustLevels(RowsOf(b), 5, 120, 250, 0, 255, 0));
KERNEL(Sharpen, Sharpen(b, 30, 5));
KERNEL(WallisFilter, WallisFilter(b, 10, 10, 50, 60, 20, 30, 30, false));
// The curve is static and read once, on the first call, through the initializer of read; later
// iterations only apply it.
KERNEL(ApplyCurve, {
    static TIEColorCurve curve;
    static bool read = (curve.ReadCurveFromStr("0,0,64,50,192,210,255,255"), true);
    (void)read;
    curve.ApplyCurve(b);
});

// One record through the dispatcher (fused steps, no progress handler).
void RunRecord(benchmark::State& state, const std::function<void(TIEImageEffect&)>& setup) {
    // The record is set up once, outside the timed loop; only its application to each fresh copy
    // is timed.
    TIEImageEffect e;
    setup(e);
    RunKernel(state, [&](TIEBitmap& b) { ApplyEffectToBitmap(b, e, {}); });
}
void BM_RecordBrightnessContrastExposure(benchmark::State& state) {
    RunRecord(state, [](TIEImageEffect& e) {
        e.Operation = peBrightnessContrastExposure;
        e.BrightnessContrastExposure_Exposure = 10;
        e.BrightnessContrastExposure_Contrast = 15;
        e.BrightnessContrastExposure_Highlights = -20;
        e.BrightnessContrastExposure_Shadows = 25;
        e.BrightnessContrastExposure_Midtones = 10;
        e.BrightnessContrastExposure_Gamma = 1.1;
    });
}
BENCHMARK(BM_RecordBrightnessContrastExposure)->Arg(2)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_RecordTempTintSat(benchmark::State& state) {
    RunRecord(state, [](TIEImageEffect& e) {
        e.Operation = peTempTintSat;
        e.TempTintSat_Temp = 10;
        e.TempTintSat_Tint = 5;
        e.TempTintSat_Sat = 15;
    });
}
BENCHMARK(BM_RecordTempTintSat)->Arg(2)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgramChain(benchmark::State& state) {
    TIEImageEffectsList chain;
    test::BuildProgramChain(chain);
    RunKernel(state, [&](TIEBitmap& b) { ApplyChainFullResolution(b, chain); });
}
BENCHMARK(BM_ProgramChain)->Arg(2)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same chain without its geometry slots: the colour work alone.
void BM_ProgramChainColourOnly(benchmark::State& state) {
    TIEImageEffectsList chain;
    test::BuildProgramChain(chain);
    // Rotate, other-effects and crop slots are switched off in place; the other slots keep their
    // settings.
    for (int32_t i = 0; i < chain.Count(); ++i) {
        const TPreviewEffect op = chain.Items(i).Operation;
        if (op == peRotate || op == peOtherEffects || op == peCrop) chain.Items(i).Enabled = false;
    }
    RunKernel(state, [&](TIEBitmap& b) { ApplyChainFullResolution(b, chain); });
}
BENCHMARK(BM_ProgramChainColourOnly)->Arg(2)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cost of one parallel loop over little work: what a kernel pays per
// ParallelFor call (up to 100 per kernel with progress on).
void BM_ParallelForCall(benchmark::State& state) {
    // The argument sets the thread count, 1 or 2, for the scope of this benchmark.
    test::ThreadScope scope(int(state.range(0)));
    std::atomic<int64_t> sink{0};
    // 1000 indices of trivial work, so the time is almost all the call's own overhead; the atomic
    // sum keeps the body from being removed.
    for (auto _ : state) ParallelFor(0, 1000, [&](int64_t lo, int64_t hi) { sink += hi - lo; }, 16);
}
BENCHMARK(BM_ParallelForCall)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
