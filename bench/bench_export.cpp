// The stages of exporting one photo: decode, chain at full resolution,
// half-size resample, JPEG encode; and the whole export of a photo with the
// program's twelve-slot chain; WebP and AVIF export against `vips copy`.
// Photo from TAVELO_BENCH_PHOTO (a large JPEG; bench/compare_export.sh shows
// how to make the 24 MP one).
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
#include "core/io/ModernFormats.h"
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

// The codec floor of the photo for BM_ExportProgramChain: djpeg then cjpeg
// at quality 90, one after the other, through a file (the commands' start
// included, as ours includes reading and writing the files).
void BM_DjpegCjpegFloor(benchmark::State& state) {
    if (!Ready(state)) return;
    if (std::system("command -v djpeg >/dev/null 2>&1 && command -v cjpeg >/dev/null 2>&1") != 0) {
        state.SkipWithError("needs djpeg and cjpeg (libjpeg-turbo-progs)");
        return;
    }
    const std::string tmp = (std::filesystem::temp_directory_path() / ("tavelo-bench-floor-" + std::to_string(::getpid()))).string();
    const std::string cmd = "djpeg -outfile '" + tmp + ".ppm' '" + Photo() + "' && cjpeg -quality 90 -outfile '" + tmp +
                            ".jpg' '" + tmp + ".ppm'";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError(("failed: " + cmd).c_str());
            break;
        }
    }
    std::filesystem::remove(tmp + ".ppm");
    std::filesystem::remove(tmp + ".jpg");
}

// WebP and AVIF against libvips' own command on the same photo in the same
// run: our whole export of one photo (key, decode, no adjustments, encode
// with the default options, the photo's metadata, temporary and rename)
// against `vips copy` of the same JPEG to the same format with the same
// encoder settings. Arg: 0 WebP, 1 AVIF.
const char* ModernExtension(benchmark::State& state) { return state.range(0) == 0 ? ".webp" : ".avif"; }

std::string VipsOptions(const std::string& ext) {
    const TModernFormatOptions o;
    if (ext == ".webp")
        return "[Q=" + std::to_string(o.quality) + ",effort=" + std::to_string(WebpEffort(o.effort)) +
               ",smart_subsample,strip]";
    return "[Q=" + std::to_string(o.quality) + ",compression=av1,effort=" + std::to_string(AvifEffort(o.effort)) +
           ",strip]";
}

void BM_ExportModern(benchmark::State& state) {
    if (!Ready(state)) return;
    namespace fs = std::filesystem;
    const std::string ext = ModernExtension(state);
    const fs::path dir = fs::temp_directory_path() / ("tavelo-bench-modern-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    TExportJob job;
    job.sources = {Photo()};
    job.adjustmentFolder = (dir / "adjustments").string();
    job.outputFolder = (dir / "out").string();
    job.extension = ext;
    job.conflict = ecrOverwrite;
    job.workers = 1;
    for (auto _ : state) {
        const TExportSummary s = RunExportJob(job);
        if (s.written != 1) {
            state.SkipWithError(s.photos.empty() ? "nothing written" : s.photos[0].error.c_str());
            break;
        }
    }
    state.SetLabel(ext.substr(1) + " ours");
    fs::remove_all(dir);
}

void BM_VipsCopyModern(benchmark::State& state) {
    if (!Ready(state)) return;
    if (std::system("command -v vips >/dev/null 2>&1") != 0) {
        state.SkipWithError("needs the vips command (libvips-tools)");
        return;
    }
    const std::string ext = ModernExtension(state);
    const std::string out =
        (std::filesystem::temp_directory_path() / ("tavelo-bench-vips-" + std::to_string(::getpid()) + ext)).string();
    const std::string cmd = "vips copy '" + Photo() + "' '" + out + VipsOptions(ext) + "' 2>/dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError(("failed: " + cmd).c_str());
            break;
        }
    }
    state.SetLabel(ext.substr(1) + " vips copy");
    std::filesystem::remove(out);
}

}  // namespace

// One encode of a 24 MP photo takes seconds: a few runs, their median.
BENCHMARK(BM_ExportModern)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsCopyModern)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportProgramChain)->Args({4, 1})->Args({4, 2})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DjpegCjpegFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JobChain)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HalfSize)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeHalf)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
