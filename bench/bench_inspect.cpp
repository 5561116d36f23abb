// The inspection tools' kernels: the live histogram of a 2 MP preview frame,
// the information window's rows on a 24 MP photo (the distinct-colour count
// is most of it) and the channel images. The photo is a real camera photo
// from /usr/share/backgrounds scaled to 6000 x 4000 and saved once under
// $TMPDIR as a quality-90 JPEG; the 2 MP frame is the same photo reduced.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchUtil.h"
#include "core/base/Bitmap.h"
#include "core/io/ImageIO.h"
#include "core/io/ImageInfo.h"
#include "core/processing/Channels.h"
#include "core/processing/Histogram.h"
#include "core/processing/Resample.h"

using namespace tavelo;

namespace {

struct TPhoto {
    std::string file;
    TIEBitmap full;     // 24 MP
    TIEBitmap preview;  // 2 MP
    TIOParams params;
};

const TPhoto& Photo() {
    static std::unique_ptr<TPhoto> photo = [] {
        auto p = std::make_unique<TPhoto>();
        const char* tmp = std::getenv("TMPDIR");
        const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "tavelo-inspect-bench";
        std::filesystem::create_directories(dir);
        p->file = (dir / "photo24mp.jpg").string();
        TIEImageIO io;
        if (!std::filesystem::exists(p->file)) {
            TIEBitmap b;
            io.LoadFromFile("/usr/share/backgrounds/Wine_by_Jakkub_Mede.jpg", b);
            Resample(b, 6000, 4000, rfFastLinear, false);
            io.Params.JPEG_Quality = 90;
            io.SaveToFile(p->file, b);
        }
        io.LoadFromFile(p->file, p->full);
        p->params = io.Params;
        p->preview.Assign(p->full);
        Resample(p->preview, 1732, 1155, rfFastLinear, false);
        return p;
    }();
    return *photo;
}

// What the worker adds to each preview frame.
void BM_LiveHistogram_2MP(benchmark::State& state) {
    bench::ThreadsFromEnvironment();
    const TIEBitmap& b = Photo().preview;
    const THistogramOptions o = LiveHistogramOptions(b.Width(), b.Height());
    for (auto _ : state) benchmark::DoNotOptimize(ComputeImageHistogram(b, o));
    state.SetItemsProcessed(state.iterations() * int64_t(b.Width()) * b.Height());
}
BENCHMARK(BM_LiveHistogram_2MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every pixel with gray, for comparison.
void BM_FullHistogram_2MP(benchmark::State& state) {
    bench::ThreadsFromEnvironment();
    const TIEBitmap& b = Photo().preview;
    for (auto _ : state) benchmark::DoNotOptimize(ComputeImageHistogram(b, false));
    state.SetItemsProcessed(state.iterations() * int64_t(b.Width()) * b.Height());
}
BENCHMARK(BM_FullHistogram_2MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowHistogramWithHue_24MP(benchmark::State& state) {
    bench::ThreadsFromEnvironment();
    const TIEBitmap& b = Photo().full;
    for (auto _ : state) benchmark::DoNotOptimize(ComputeImageHistogram(b, true));
}
BENCHMARK(BM_WindowHistogramWithHue_24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UniqueColors_24MP(benchmark::State& state) {
    bench::ThreadsFromEnvironment();
    const TIEBitmap& b = Photo().full;
    for (auto _ : state) benchmark::DoNotOptimize(CountUniqueColors(b));
}
BENCHMARK(BM_UniqueColors_24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegQualityEstimate(benchmark::State& state) {
    const std::string& f = Photo().file;
    for (auto _ : state) benchmark::DoNotOptimize(EstimateJpegQuality(f));
}
BENCHMARK(BM_JpegQualityEstimate)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Everything the information window computes when it opens on a 24 MP photo.
void BM_InfoWindowRows_24MP(benchmark::State& state) {
    bench::ThreadsFromEnvironment();
    const TPhoto& p = Photo();
    for (auto _ : state) {
        benchmark::DoNotOptimize(GeneralInfoRows(p.file, p.params, p.full));
        benchmark::DoNotOptimize(ExifInfoRows(p.params));
        benchmark::DoNotOptimize(IptcInfoRows(p.params, false));
    }
}
BENCHMARK(BM_InfoWindowRows_24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractChannel_24MP(benchmark::State& state) {
    bench::ThreadsFromEnvironment();
    const TImageChannel ch = TImageChannel(state.range(0));
    const TIEBitmap& b = Photo().full;
    TIEBitmap out;
    for (auto _ : state) ExtractChannel(b, ch, out);
    state.SetLabel(ch == TImageChannel::Red ? "red" : ch == TImageChannel::Cyan ? "cyan" : "hue");
}
BENCHMARK(BM_ExtractChannel_24MP)
    ->Arg(int(TImageChannel::Red))
    ->Arg(int(TImageChannel::Cyan))
    ->Arg(int(TImageChannel::Hue))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RemoveChannel_24MP(benchmark::State& state) {
    bench::ThreadsFromEnvironment();
    TIEBitmap b;
    b.Assign(Photo().full);
    for (auto _ : state) RemoveChannels(b, false, false, true);
}
BENCHMARK(BM_RemoveChannel_24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
