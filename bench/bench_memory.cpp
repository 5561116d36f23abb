// Resident memory of an editing run on a 24 MP photo: the peak while a chain
// with a resize renders, what stays allocated after the render, and what
// stays once the chain is emptied (as after every load) or destroyed. The
// spare pixel store of the geometry operations must not outlive the chain.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "core/base/Bitmap.h"
#include "core/effects/EffectsList.h"
#include "core/effects/ImageEffect.h"

using namespace tavelo;

namespace {

double ResidentMB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double PeakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_EditingRunMemory(benchmark::State& state) {
    const bool destroy = state.range(0) != 0;
    double before = 0, rendered = 0, idle = 0;
    for (auto _ : state) {
        before = ResidentMB();
        auto photo = std::make_unique<TIEBitmap>(6000, 4000);
        for (int y = 0; y < photo->Height(); ++y)
            for (int x = 0; x < photo->Width(); ++x) photo->Pixel(x, y) = CreateRGB(uint8_t(x), uint8_t(y), 7);
        TIEImageEffectsList& chain = photo->EffectsChain();
        TIEImageEffect resize;
        resize.SetAsString("14/1/90/90/1/18/1");  // 90 %: a resize through the spare store
        chain.Add(resize);
        chain.SetEnabled(true);
        chain.Update(true);
        rendered = ResidentMB() - before;
        // Emptied, the photo stays open (its original and the shown bitmap);
        // destroyed, nothing of it should stay.
        if (destroy) photo.reset();
        else chain.Clear();
        idle = ResidentMB() - before;
        photo.reset();
    }
    state.counters["peak_MB"] = PeakMB();
    state.counters["after_render_MB"] = rendered;
    state.counters["idle_MB"] = idle;
}
BENCHMARK(BM_EditingRunMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
