// The stages of exporting one photo: decode, chain at full resolution,
// half-size resample, JPEG encode. Photo from TAVELO_BENCH_PHOTO (a large JPEG).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base/Bitmap.h"
#include "core/base/ParallelFor.h"
#include "core/effects/EffectsList.h"
#include "core/io/ImageIO.h"
#include "core/processing/ImageProc.h"
#include "core/processing/Resample.h"

using namespace tavelo;

namespace {

std::string Photo() {
    const char* p = std::getenv("TAVELO_BENCH_PHOTO");
    return p ? p : "";
}

void LoadPhoto(TIEBitmap& b) {
    TIEImageIO io;
    io.LoadFromFile(Photo(), b);
}

void JobChain(TIEImageEffectsList& chain) {
    for (const char* text : {"19/1/13/128/242/0/255/0", "2/1/0/0/20", "1/1/0/0/0/0/0/1.1"}) {
        TIEImageEffect e;
        e.SetAsString(text);
        chain.Add(e);
    }
}

bool Ready(benchmark::State& state) {
    if (!Photo().empty() && std::filesystem::exists(Photo())) return true;
    state.SkipWithError("set TAVELO_BENCH_PHOTO to a large JPEG");
    return false;
}

void Threads(benchmark::State& state) { SetParallelThreads(int(state.range(0))); }

void BM_Decode(benchmark::State& state) {
    if (!Ready(state)) return;
    Threads(state);
    for (auto _ : state) {
        TIEBitmap b;
        LoadPhoto(b);
        benchmark::DoNotOptimize(b.Bits());
    }
}

void BM_JobChain(benchmark::State& state) {
    if (!Ready(state)) return;
    Threads(state);
    TIEBitmap src, b;
    LoadPhoto(src);
    TIEImageEffectsList chain;
    JobChain(chain);
    for (auto _ : state) {
        state.PauseTiming();
        b.Assign(src);
        state.ResumeTiming();
        ApplyChainFullResolution(b, chain);
    }
}

void BM_HalfSize(benchmark::State& state) {
    if (!Ready(state)) return;
    Threads(state);
    TIEBitmap src, b;
    LoadPhoto(src);
    for (auto _ : state) {
        state.PauseTiming();
        b.Assign(src);
        state.ResumeTiming();
        Resample(b, src.Width() / 2, src.Height() / 2, rfWICCubicHQ, false);
    }
}

void BM_EncodeHalf(benchmark::State& state) {
    if (!Ready(state)) return;
    Threads(state);
    TIEBitmap b;
    LoadPhoto(b);
    Resample(b, b.Width() / 2, b.Height() / 2, rfWICCubicHQ, false);
    const std::string out = (std::filesystem::temp_directory_path() / "tavelo-bench-export.jpg").string();
    TIEImageIO io;
    io.Params.JPEG_Quality = 90;
    for (auto _ : state) io.SaveToFile(out, b);
    std::filesystem::remove(out);
}

}  // namespace

BENCHMARK(BM_Decode)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JobChain)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HalfSize)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeHalf)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
