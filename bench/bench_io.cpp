// Image input/output speed, each against its reference tool in the same run:
// JPEG decoding (djpeg) and encoding (cjpeg), thumbnails (vipsthumbnail) and
// camera RAW (dcraw_emu). The test images are made here, never committed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <sys/resource.h>

#include "BenchUtil.h"
#include "core/io/FileMD5.h"
#include "core/io/ImageIO.h"
#include "core/io/Thumbnail.h"

using namespace tavelo;
namespace fs = std::filesystem;

namespace {

// The folder is created once per process and never removed, so generated images are reused by
// later runs.
const fs::path& Dir() {
    static const fs::path d = [] {
        fs::path p = fs::temp_directory_path() / "tavelo-bench-io";
        fs::create_directories(p);
        return p;
    }();
    return d;
}

// A photo-like image: smooth shading, texture and sensor-like noise.
void MakePhoto(TIEBitmap& b, int32_t w, int32_t h) {
    // Seed 7 gives the same image on each call. s is slow shading, t is fine diagonal stripes, and
    // each channel adds noise of -6 to 6. For example, at x = y = 0, s = t = 0.5, so red is
    // 200*0.5 + 40*0.5 = 120 before noise.
    b.Allocate(w, h);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double s = 0.5 + 0.5 * std::sin(x * 0.004) * std::cos(y * 0.003);
            const double t = 0.5 + 0.5 * std::sin((x + y) * 0.05);
            // Clamps after the noise is added, so bright or dark values stay within 0..255 instead
            // of wrapping around.
            auto c = [&](double v) { return uint8_t(std::clamp(int(v) + noise(rng), 0, 255)); };
            b.Pixel(x, y) = CreateRGB(c(200 * s + 40 * t), c(150 * s + 60 * (1 - t)), c(90 + 80 * t * s));
        }
}

std::string File(const char* name) { return (Dir() / name).string(); }

// Writes the JPEG only when it is missing, so a change to MakePhoto shows only after the old files
// are deleted. For p24 it also saves the same pixels as a PPM, which is the uncompressed input for
// both our encoder and cjpeg.
void EnsureJpeg(const char* name, int32_t w, int32_t h) {
    if (fs::exists(File(name))) return;
    TIEBitmap b;
    MakePhoto(b, w, h);
    TIEImageIO io;
    io.Params.JPEG_Quality = 90;
    io.SaveToFile(File(name), b);
    if (std::string(name) == "p24.jpg") {
        TIEImageIO ppm;
        ppm.SaveToFile(File("p24.ppm"), b);
    }
}

// P16 and P32 append values least significant byte first, which matches the "II" byte order of the
// header written below. For example, P16(s, 0x1234) appends 0x34 and then 0x12.
void P16(std::string& s, uint16_t v) { s += char(v), s += char(v >> 8); }
void P32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

// A 24 MP CFA DNG (RGGB, 16-bit, uncompressed).
void EnsureDng() {
    if (fs::exists(File("r24.dng"))) return;
    const uint32_t w = 6000, h = 4000;
    std::string pixels;
    // Two bytes per sample: 6000 * 4000 * 2 = 48,000,000 bytes.
    pixels.reserve(size_t(w) * h * 2);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> noise(-40, 40);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const double s = 0.5 + 0.4 * std::sin(x * 0.003) * std::cos(y * 0.002);
            // The 2 x 2 pattern is: even row and even column is 0, odd column on an even row is 1,
            // even column on an odd row is 2, and odd row and odd column is 3.
            const int ch = (y % 2) * 2 + (x % 2);  // 0 R, 1/2 G, 3 B
            const double v = ch == 0 ? s : ch == 3 ? 1 - s : 0.6 * s + 0.2;
            // With s between 0.1 and 0.9, samples land near 350 to 3150 before noise. They are
            // clamped to 0..4095, the same value written in entry 50717.
            P16(pixels, uint16_t(std::clamp(int(v * 3500) + noise(rng), 0, 4095)));
        }
    // One directory entry: tag, field type, value count and the value's bytes, all already
    // little-endian.
    struct E {
        uint16_t tag, type;
        uint32_t count;
        std::string data;
    };
    // Packers for 16-bit values, 32-bit values and signed fractions. sr writes each number over
    // 10000, so 6722 is stored as 6722/10000.
    auto sh = [](std::initializer_list<uint16_t> v) { std::string d; for (auto x : v) P16(d, x); return d; };
    auto lg = [](std::initializer_list<uint32_t> v) { std::string d; for (auto x : v) P32(d, x); return d; };
    auto sr = [](std::initializer_list<int32_t> v) {
        std::string d;
        for (auto x : v) P32(d, uint32_t(x)), P32(d, 10000);
        return d;
    };
    // The entries are listed in ascending tag order, which TIFF requires of a directory.
    std::vector<E> e = {
        {254, 4, 1, lg({0})}, {256, 4, 1, lg({w})}, {257, 4, 1, lg({h})}, {258, 3, 1, sh({16})},
        {259, 3, 1, sh({1})}, {262, 3, 1, sh({32803})}, {271, 2, 7, std::string("Tavelo") + '\0'},
        {272, 2, 6, std::string("Bench") + '\0'}, {273, 4, 1, lg({0})}, {277, 3, 1, sh({1})},
        {278, 4, 1, lg({h})}, {279, 4, 1, lg({uint32_t(pixels.size())})}, {284, 3, 1, sh({1})},
        {33421, 3, 2, sh({2, 2})}, {33422, 1, 4, std::string("\0\1\1\2", 4)},
        {50706, 1, 4, std::string("\1\4\0\0", 4)}, {50708, 2, 13, std::string("Tavelo Bench") + '\0'},
        {50717, 3, 1, sh({4095})}, {50721, 10, 9, sr({6722, -635, -963, -4287, 12460, 2028, -908, 2162, 5668})},
        {50728, 5, 3, sr({5000, 10000, 7000})}, {50778, 3, 1, sh({21})}};
    std::string ifd, extra;
    // File offset where values longer than 4 bytes begin. It is the 8-byte header, plus the 2-byte
    // count, plus 12 bytes per entry, plus the 4-byte next-directory offset: for 21 entries, 8 + 2
    // + 252 + 4 = 266.
    const size_t dataAt = 8 + 2 + 12 * e.size() + 4;
    P16(ifd, uint16_t(e.size()));
    size_t stripAt = 0;
    for (auto& en : e) {
        P16(ifd, en.tag);
        P16(ifd, en.type);
        P32(ifd, en.count);
        // At this point ifd holds everything up to this entry's value field, so 8 + ifd.size() is
        // that field's offset in the file. The zero written here is replaced once the pixel
        // position is known.
        if (en.tag == 273) stripAt = 8 + ifd.size();
        // Values of up to 4 bytes sit in the entry itself, zero-padded. Longer values go to extra,
        // with their offset stored in the entry, and extra is padded to an even length so each
        // value starts on a word boundary.
        if (en.data.size() <= 4) {
            ifd += en.data + std::string(4 - en.data.size(), '\0');
        } else {
            P32(ifd, uint32_t(dataAt + extra.size()));
            extra += en.data;
            if (extra.size() % 2) extra += '\0';
        }
    }
    // A next-directory offset of 0 ends the chain, so the file has one directory.
    P32(ifd, 0);
    // The 8-byte header holds the little-endian byte-order mark, the number 42 and the first
    // directory's offset, 8, which is where ifd starts.
    std::string out = std::string("II*\0\x08\0\0\0", 8) + ifd + extra;
    const uint32_t pixAt = uint32_t(out.size());
    // The pixels follow the header, the directory and the long values, so their start is the
    // current size. That offset is patched into the value field noted above.
    for (int i = 0; i < 4; ++i) out[stripAt + size_t(i)] = char(pixAt >> (8 * i));
    std::ofstream(File("r24.dng"), std::ios::binary) << out << pixels;
}

// The tool's own processor time per run is the counter cpu_ms: on a shared
// machine it is steadier than the wall time.
void Run(benchmark::State& state, const std::string& cmd) {
    // RUSAGE_CHILDREN counts only children that have been waited for. std::system waits for its
    // command, so each run's tool time is included in the difference.
    const double before = bench::UsageCpuMs(RUSAGE_CHILDREN);
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError(("failed: " + cmd).c_str());
    // The processor time of the tool, its shell included, averaged over the iterations.
    state.counters["cpu_ms"] = (bench::UsageCpuMs(RUSAGE_CHILDREN) - before) / double(state.iterations());
}

void BM_DecodeJpeg24MP(benchmark::State& state) {
    EnsureJpeg("p24.jpg", 6000, 4000);
    for (auto _ : state) {
        TIEImageIO io;
        // Metadata is turned off so the timing covers the pixel decode only, which makes it
        // comparable with djpeg.
        io.Params.GetMetaData = false;
        TIEBitmap b;
        io.LoadFromFile(File("p24.jpg"), b);
        benchmark::DoNotOptimize(b.Bits());
    }
}
// The viewer's first picture of a 24 MP JPEG: the decode at half scale (the
// smallest that covers the 1600-pixel reduced copy), against the full decode above.
void BM_DecodeJpeg24MP_Half(benchmark::State& state) {
    EnsureJpeg("p24.jpg", 6000, 4000);
    for (auto _ : state) {
        TIEImageIO io;
        io.Params.GetMetaData = false;
        io.Params.JPEG_Scale = ioJPEG_HALF;
        TIEBitmap b;
        io.LoadFromFile(File("p24.jpg"), b);
        benchmark::DoNotOptimize(b.Bits());
    }
}
void BM_djpeg24MP(benchmark::State& state) {
    EnsureJpeg("p24.jpg", 6000, 4000);
    Run(state, "djpeg -outfile /dev/null " + File("p24.jpg"));
}
void BM_EncodeJpeg24MP_q90(benchmark::State& state) {
    EnsureJpeg("p24.jpg", 6000, 4000);
    TIEImageIO in;
    TIEBitmap b;
    // Reads the PPM written by EnsureJpeg, so our encoder gets exactly the pixels that cjpeg
    // encodes.
    in.LoadFromFile(File("p24.ppm"), b);
    for (auto _ : state) {
        TIEImageIO io;
        io.Params.JPEG_Quality = 90;
        io.SaveToFile(File("enc.jpg"), b);
    }
}
void BM_cjpeg24MP_q90(benchmark::State& state) {
    EnsureJpeg("p24.jpg", 6000, 4000);
    Run(state, "cjpeg -quality 90 -outfile " + File("cenc.jpg") + " " + File("p24.ppm"));
}
void BM_Thumbnail160_12MP(benchmark::State& state) {
    EnsureJpeg("p12.jpg", 4000, 3000);
    for (auto _ : state) {
        TIEBitmap t;
        LoadThumbnail(File("p12.jpg"), 160, 160, t);
        benchmark::DoNotOptimize(t.Bits());
    }
}
void BM_Thumbnails50_TwoThreads(benchmark::State& state) {
    EnsureJpeg("p12.jpg", 4000, 3000);
    for (auto _ : state) {
        // The counter is shared by both threads. next++ returns the old value, so each index from
        // 0 to 49 is taken exactly once, and the 50 thumbnails are split between the threads
        // however they happen to finish.
        std::atomic<int> next{0};
        auto work = [&] {
            for (int i; (i = next++) < 50;) {
                TIEBitmap t;
                LoadThumbnail(File("p12.jpg"), 160, 160, t);
            }
        };
        std::thread a(work), b(work);
        a.join();
        b.join();
    }
}
void BM_vipsthumbnail50(benchmark::State& state) {
    EnsureJpeg("p12.jpg", 4000, 3000);
    std::string files;
    for (int i = 0; i < 50; ++i) files += " " + File("p12.jpg");
    // The same 50 files and two threads (VIPS_CONCURRENCY=2) as BM_Thumbnails50_TwoThreads, with
    // %s in the output pattern standing for each input's name.
    Run(state, "VIPS_CONCURRENCY=2 vipsthumbnail -s 160 -o " + (Dir() / "vt_%s.png").string() + files);
}
void BM_Raw24MP(benchmark::State& state) {
    EnsureDng();
    for (auto _ : state) {
        TIEImageIO io;
        SetRAWDefaults(io.Params);
        // range(0) turns on half size, and range(1) is the interpolation value that
        // BM_dcraw_emu24MP passes to -q.
        io.Params.RAW_HalfSize = state.range(0) != 0;
        io.Params.RAW_Interpolation = TIERAWInterpolation(state.range(1));
        io.Params.GetMetaData = false;
        TIEBitmap b;
        io.LoadFromFileRAW(File("r24.dng"), b);
        benchmark::DoNotOptimize(b.Bits());
    }
}
void BM_dcraw_emu24MP(benchmark::State& state) {
    EnsureDng();
    // The same development: the same interpolation, camera and auto white balance, no auto
    // brightness, the same output curve, sRGB, 8 bits, the file's orientation.
    Run(state, "dcraw_emu -q " + std::to_string(state.range(1)) + " -w -a -W -g 2.222 4.5 " +
                   (state.range(0) ? "-h " : "") + "-Z - " + File("r24.dng") + " >/dev/null 2>&1");
}

// A 256 MiB file written once: one 1 MiB block of random bytes, repeated 256 times.
void BM_FileMD5_256MB(benchmark::State& state) {
    const std::string f = File("md5.bin");
    if (!fs::exists(f)) {
        std::ofstream o(f, std::ios::binary);
        std::string block(1 << 20, '\0');
        std::mt19937 rng(1);
        for (auto& c : block) c = char(rng());
        for (int i = 0; i < 256; ++i) o << block;
    }
    for (auto _ : state) benchmark::DoNotOptimize(FileMD5Hex(f));
    // 256 << 20 = 268,435,456 bytes per iteration, so throughput is reported in bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * (int64_t(256) << 20));
}

}  // namespace

// All benchmarks report wall time in milliseconds. The tool runs measure a child process, so their
// default CPU column would miss the tool's work; cpu_ms records it instead.
BENCHMARK(BM_FileMD5_256MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeJpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeJpeg24MP_Half)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_djpeg24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeJpeg24MP_q90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_cjpeg24MP_q90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Thumbnail160_12MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Thumbnails50_TwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_vipsthumbnail50)->Unit(benchmark::kMillisecond)->UseRealTime();
// Arguments: half size, interpolation (0 linear, the program's default; 3 AHD).
// BM_Raw24MP's CPU column is the whole process's (every thread of the decode), to set beside dcraw_emu's cpu_ms.
BENCHMARK(BM_Raw24MP)->ArgsProduct({{0, 1}, {0, 3}})->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
// Uses the same four argument pairs as BM_Raw24MP, so every development setting has a matching
// dcraw_emu row.
BENCHMARK(BM_dcraw_emu24MP)->ArgsProduct({{0, 1}, {0, 3}})->Unit(benchmark::kMillisecond)->UseRealTime();
// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
