// Large images through the paths that must not copy them: a run-length Targa
// decoded into the bitmap, a PNG written from the bitmap strip by strip, and a
// 24 MP photo's chain switched on for the main viewer and rendered on its
// reduced copy. Peak resident memory is reported beside the times.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>

#include "core/base/Bitmap.h"
#include "core/effects/EffectsList.h"
#include "core/io/Codecs.h"
#include "core/io/ImageIO.h"

using namespace tavelo;
namespace fs = std::filesystem;

namespace {

std::string File(const char* name) {
    const fs::path dir = fs::temp_directory_path() / "tavelo-bench-large";
    fs::create_directories(dir);
    return (dir / name).string();
}

void MakePhoto(TIEBitmap& b, int32_t w, int32_t h) {
    b.Allocate(w, h);
    for (int32_t y = 0; y < h; ++y) {
        TRGB* row = b.Row(y);
        // Runs of a few pixels, as in flat areas of real pictures.
        for (int32_t x = 0; x < w; ++x) row[x] = CreateRGB(uint8_t(x / 5), uint8_t(y / 3), uint8_t((x / 7) ^ (y / 2)));
    }
}

double PeakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_DecodeTgaRle24MP(benchmark::State& state) {
    const std::string file = File("p24.tga");
    if (!fs::exists(file)) {
        TIEBitmap b;
        MakePhoto(b, 6000, 4000);
        TIOParams p;
        p.TGA_Compressed = true;
        std::ofstream(file, std::ios::binary) << codec::WriteTga(b, p);
    }
    for (auto _ : state) {
        TIEImageIO io;
        TIEBitmap b;
        io.LoadFromFile(file, b);
        benchmark::DoNotOptimize(b.Bits());
    }
    state.counters["peak_MB"] = PeakMB();
}

void BM_EncodePng24MP(benchmark::State& state) {
    TIEBitmap b;
    MakePhoto(b, 6000, 4000);
    const std::string file = File("out24.png");
    for (auto _ : state) {
        TIEImageIO io;
        io.Params.PNG_Compression = int32_t(state.range(0));
        io.SaveToFile(file, b);
    }
    state.counters["peak_MB"] = PeakMB();
}

// The photo's chain switched on for the main viewer with one effect and
// rendered once (on the reduced copy), as the window does for every photo.
void BM_ViewerChainOn24MP(benchmark::State& state) {
    TIEBitmap source;
    MakePhoto(source, 6000, 4000);
    const TChainRenderContext viewer{kMainViewerTag};
    for (auto _ : state) {
        state.PauseTiming();
        auto photo = std::make_unique<TIEBitmap>();
        photo->Assign(source);
        state.ResumeTiming();
        TIEImageEffectsList& chain = photo->EffectsChain();
#ifdef TAVELO_BENCH_PLAIN_ENABLE
        chain.SetEnabled(true);
#else
        chain.EnableFor(viewer);
#endif
        chain.Add(peLevels);
        chain.Update(true, viewer);
        benchmark::DoNotOptimize(photo->Bits());
        state.PauseTiming();
        photo.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = PeakMB();
}

}  // namespace

BENCHMARK(BM_DecodeTgaRle24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodePng24MP)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewerChainOn24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
