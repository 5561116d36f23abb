// The stages of exporting one photo: decode, chain at full resolution,
// half-size resample, JPEG encode; and the whole export of a photo with the
// program's twelve-slot chain. Photo from TAVELO_BENCH_PHOTO (a large JPEG).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/base/Bitmap.h"
#include "core/base/ParallelFor.h"
#include "core/effects/EffectsList.h"
#include "core/export/ExportPhoto.h"
#include "core/io/IOParams.h"
#include "core/io/ImageIO.h"
#include "core/processing/ImageProc.h"
#include "core/processing/Resample.h"
#include "core/store/AdjustmentStore.h"
#include "../tests/core/ProgramChain.h"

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

// The whole export as the batch export runs it, per photo: key, decode, the
// program's twelve-slot chain (stored as the photos' adjustments) at full
// resolution, JPEG quality 90 with the photo's metadata, temporary file and
// rename. Args: photos per job, threads; one export worker per thread, each
// building its photos on its own thread, so s/photo at 1 thread is the cost
// of a photo on one core.
void BM_ExportProgramChain(benchmark::State& state) {
    if (!Ready(state)) return;
    const int photos = int(state.range(0));
    SetParallelThreads(int(state.range(1)));
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tavelo-bench-export-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "adjustments");
    fs::create_directories(dir / "out");
    TExportJob job;
    for (int i = 0; i < photos; ++i) {
        // copies under their own names: the same key, so one chain file serves all
        const fs::path copy = dir / ("photo" + std::to_string(i) + ".jpg");
        fs::copy_file(Photo(), copy);
        job.sources.push_back(copy.string());
    }
    TIEImageEffectsList chain;
    test::BuildProgramChain(chain);
    chain.SaveToFile(TAdjustmentStore((dir / "adjustments").string()).ChainPath(TAdjustmentStore::KeyOf(job.sources[0])));
    auto out = std::make_shared<TIOParams>();
    out->JPEG_Quality = 90;
    job.outputParams = out;
    job.adjustmentFolder = (dir / "adjustments").string();
    job.outputFolder = (dir / "out").string();
    job.extension = ".jpg";
    job.conflict = ecrOverwrite;
    job.workers = int(state.range(1));
    for (auto _ : state) {
        const TExportSummary s = RunExportJob(job);
        if (s.written != photos) {
            state.SkipWithError(s.photos.empty() ? "nothing written" : s.photos[0].error.c_str());
            break;
        }
    }
    state.counters["s/photo"] =
        benchmark::Counter(double(photos), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    fs::remove_all(dir);
    SetParallelThreads(0);
}

}  // namespace

BENCHMARK(BM_ExportProgramChain)->Args({4, 1})->Args({4, 2})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JobChain)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HalfSize)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeHalf)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
