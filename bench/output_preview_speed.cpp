// The preview of the output-parameter pages on a 24 MP photo (a
// lomiri-wallpapers-16.04 camera photo scaled to 6000 x 4000, kept in memory):
// from a change of settings to the new pictures (the centre at 100% and the
// whole photo fitted) and to the first file-size figure, through the preview
// worker as the page drives it, for each format and a few heavy settings.
// Counters: pictures_ms (both pictures shown), size_ms (first size figure),
// exact (1 when that figure came from encoding the whole photo), settled_ms
// (the worker idle again, after any finer figures). PreviewAfterDrag: the
// same for the last of a burst of changes 40 ms apart, as a dragged slider makes.
//   output_preview_speed [Google Benchmark options]
//   output_preview_speed --accuracy [NAME...]   first and last size figures
//       against the size of the real file, per setting
//   output_preview_speed --look EXT [--lang CODE] [--photo FILE] [--set FIELD=VALUE]...
//       opens the page of EXT on the display with the photo (and the fields
//       set), and stays open
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/export/OutputParamsPages.h"
#include "app/export/OutputParamsTable.h"
#include "app/export/OutputPicture.h"
#include "app/export/OutputPreview.h"
#include "app/export/OutputPreviewEncoder.h"
#include "app/shell/Program.h"
#include "core/i18n/Translation.h"
#include "core/io/ImageIO.h"
#include "core/processing/Resample.h"

using namespace tavelo;

namespace {

// The boxes of a page at its opening size, normal scale, in device pixels.
const QSize kCropBox(457, 396), kWholeBox(305, 240);

TIEBitmap& Photo() {
    static TIEBitmap* photo = [] {
        auto* b = new TIEBitmap;
        TIEImageIO io;
        io.LoadFromFile("/usr/share/backgrounds/seeding_by_Clements_Engelhardt.jpg", *b);
        Resample(*b, 6000, 4000, rfFastLinear, false);
        return b;
    }();
    return *photo;
}

struct TCase {
    const char* name;
    const char* ext;
    std::function<void(TIOParams&)> set;
    // The change of each run; without one, a field no writer reads, so that
    // neither a size figure nor a picture is reused.
    std::function<void(TIOParams&, int run)> change = nullptr;
};

const std::vector<TCase>& Cases() {
    static const std::vector<TCase> cases = {
        {"jpeg", ".jpg", [](TIOParams&) {}},
        {"jpeg_q95_444_progressive_huffman", ".jpg",
         [](TIOParams& p) {
             p.JPEG_Quality = 95;
             p.JPEG_CromaSubsampling = ioJPEG_NONE;
             p.JPEG_Progressive = p.JPEG_OptimalHuffman = true;
         }},
        {"png", ".png", [](TIOParams&) {}},
        {"png_level9_adaptive", ".png", [](TIOParams& p) { p.PNG_Compression = 9; p.PNG_Filter = ioPNG_FILTER_ALL; }},
        {"tiff", ".tif", [](TIOParams&) {}},
        {"tiff_lzw", ".tif", [](TIOParams& p) { p.TIFF_Compression = ioTIFF_LZW; }},
        {"tiff_zip_best", ".tif", [](TIOParams& p) { p.TIFF_Compression = ioTIFF_ZIP; p.TIFF_ZIPCompression = 2; }},
        {"tiff_jpeg", ".tif", [](TIOParams& p) { p.TIFF_Compression = ioTIFF_JPEG; }},
        {"tiff_g4", ".tif", [](TIOParams& p) { p.TIFF_Compression = ioTIFF_G4FAX; }},
        {"gif", ".gif", [](TIOParams&) {}},
        // The one field of the GIF page: the rows' order, the same pixels.
        {"gif_interlace_toggled", ".gif", [](TIOParams&) {},
         [](TIOParams& p, int run) { p.GIF_Interlaced = run % 2 == 1; }},
        {"jpeg_quality_stepped", ".jpg", [](TIOParams&) {},
         [](TIOParams& p, int run) { p.JPEG_Quality = 90 - run; }},
        {"jpeg_progressive_toggled", ".jpg", [](TIOParams&) {},
         [](TIOParams& p, int run) { p.JPEG_Progressive = run % 2 == 1; }},
        {"bmp", ".bmp", [](TIOParams&) {}},
        {"pcx", ".pcx", [](TIOParams&) {}},
        {"tga", ".tga", [](TIOParams&) {}},
        {"j2k", ".j2k", [](TIOParams&) {}},
        {"j2k_lossless", ".j2k", [](TIOParams& p) { p.J2000_Rate = 1; }},
        {"pdf", ".pdf", [](TIOParams&) {}},
        {"pdf_jpeg", ".pdf", [](TIOParams& p) { p.PDF_Compression = ioPDF_JPEG; }},
    };
    return cases;
}

double Ms(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PreviewAfterChange(benchmark::State& state, const TCase* c) {
    TOutputPreview preview(c->ext, &Photo());
    TIOParams params;
    c->set(params);
    // Warm up: the fitted copy is made once per box size, as a page does on opening.
    preview.Request(params, kCropBox, kWholeBox);
    preview.Flush();
    QCoreApplication::processEvents();
    int run = 0;
    double pictures = 0, size = 0, settled = 0, exact = 0;
    for (auto _ : state) {
        ++run;
        if (c->change)
            c->change(params, run);
        else
            params.FileName = "run" + std::to_string(run);
        bool crop = false, whole = false, sized = false;
        quint64 serial = 0;
        double picturesMs = 0, sizeMs = 0;
        QEventLoop loop;
        const auto t0 = std::chrono::steady_clock::now();
        auto check = [&] {
            if (crop && whole && picturesMs == 0) picturesMs = Ms(t0);
            if (crop && whole && sized) loop.quit();
        };
        QObject::connect(&preview, &TOutputPreview::cropReady, &loop, [&](quint64 s) { crop = crop || s == serial; check(); });
        QObject::connect(&preview, &TOutputPreview::wholeReady, &loop, [&](quint64 s) { whole = whole || s == serial; check(); });
        QObject::connect(&preview, &TOutputPreview::sizeReady, &loop, [&](quint64 s, qint64, bool isExact) {
            if (s != serial || sized) return;
            sized = true;
            sizeMs = Ms(t0);
            exact += isExact ? 1 : 0;
            check();
        });
        QObject::connect(&preview, &TOutputPreview::failed, &loop, [&](quint64, const QString& m) {
            state.SkipWithError(m.toUtf8().constData());
            loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        serial = preview.Request(params, kCropBox, kWholeBox);
        loop.exec();
        const double shown = std::max(picturesMs, sizeMs);
        preview.Flush();
        QCoreApplication::processEvents();
        settled += Ms(t0);
        pictures += picturesMs;
        size += sizeMs;
        state.SetIterationTime(shown / 1000);
    }
    const double n = double(state.iterations());
    state.counters["pictures_ms"] = pictures / n;
    state.counters["size_ms"] = size / n;
    state.counters["settled_ms"] = settled / n;
    state.counters["exact"] = exact / n;
}

// The page opened: a preview of its own, the reduced copies made, then the
// pictures and the first size figure.
void BM_PreviewOpen(benchmark::State& state, const TCase* c) {
    TIOParams params;
    c->set(params);
    double pictures = 0, size = 0;
    for (auto _ : state) {
        TOutputPreview preview(c->ext, &Photo());
        bool crop = false, whole = false, sized = false;
        double picturesMs = 0, sizeMs = 0;
        QEventLoop loop;
        const auto t0 = std::chrono::steady_clock::now();
        auto check = [&] {
            if (crop && whole && picturesMs == 0) picturesMs = Ms(t0);
            if (crop && whole && sized) loop.quit();
        };
        QObject::connect(&preview, &TOutputPreview::cropReady, &loop, [&] { crop = true; check(); });
        QObject::connect(&preview, &TOutputPreview::wholeReady, &loop, [&] { whole = true; check(); });
        QObject::connect(&preview, &TOutputPreview::sizeReady, &loop, [&] {
            if (sized) return;
            sized = true;
            sizeMs = Ms(t0);
            check();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        preview.Request(params, kCropBox, kWholeBox);
        loop.exec();
        pictures += picturesMs;
        size += sizeMs;
        state.SetIterationTime(std::max(picturesMs, sizeMs) / 1000);
        preview.Flush();
        QCoreApplication::processEvents();
    }
    state.counters["pictures_ms"] = pictures / double(state.iterations());
    state.counters["size_ms"] = size / double(state.iterations());
}

// A slider dragged: a change every 40 ms for half a second, each replacing
// the last, then the time from the last change to its pictures and first size.
void BM_PreviewAfterDrag(benchmark::State& state, const TCase* c) {
    TOutputPreview preview(c->ext, &Photo());
    TIOParams params;
    c->set(params);
    preview.Request(params, kCropBox, kWholeBox);
    preview.Flush();
    QCoreApplication::processEvents();
    int run = 0;
    double pictures = 0, size = 0;
    for (auto _ : state) {
        quint64 serial = 0;
        for (int i = 0; i < 12; ++i) {
            params.FileName = "drag" + std::to_string(++run);
            serial = preview.Request(params, kCropBox, kWholeBox);
            QEventLoop pause;
            QTimer::singleShot(40, &pause, &QEventLoop::quit);
            pause.exec();
        }
        params.FileName = "drag" + std::to_string(++run);
        bool crop = false, whole = false, sized = false;
        double picturesMs = 0, sizeMs = 0;
        QEventLoop loop;
        const auto t0 = std::chrono::steady_clock::now();
        auto check = [&] {
            if (crop && whole && picturesMs == 0) picturesMs = Ms(t0);
            if (crop && whole && sized) loop.quit();
        };
        QObject::connect(&preview, &TOutputPreview::cropReady, &loop, [&](quint64 s) { crop = crop || s == serial; check(); });
        QObject::connect(&preview, &TOutputPreview::wholeReady, &loop, [&](quint64 s) { whole = whole || s == serial; check(); });
        QObject::connect(&preview, &TOutputPreview::sizeReady, &loop, [&](quint64 s) {
            if (s != serial || sized) return;
            sized = true;
            sizeMs = Ms(t0);
            check();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        serial = preview.Request(params, kCropBox, kWholeBox);
        loop.exec();
        pictures += picturesMs;
        size += sizeMs;
        state.SetIterationTime(std::max(picturesMs, sizeMs) / 1000);
        preview.Flush();
        QCoreApplication::processEvents();
    }
    state.counters["pictures_ms"] = pictures / double(state.iterations());
    state.counters["size_ms"] = size / double(state.iterations());
}

int Accuracy(const std::vector<std::string>& names) {
    std::printf("%-34s %12s %8s %12s %8s %12s\n", "setting", "first", "sample%", "last", "sample%", "file");
    for (const TCase& c : Cases()) {
        if (!names.empty() && std::find(names.begin(), names.end(), c.name) == names.end()) continue;
        TIOParams p;
        c.set(p);
        TOutputEncoder encoder(c.ext);
        TSizeEstimator estimator(Photo());
        std::vector<TSizeFigure> figures;
        estimator.Run(encoder, p, [&](const TSizeFigure& f) { figures.push_back(f); return true; });
        const int64_t file = figures.back().exact ? figures.back().bytes : encoder.Encode(Photo(), p);
        auto err = [&](const TSizeFigure& f) { return 100.0 * double(f.bytes - file) / double(file); };
        std::printf("%-34s %12lld %7.1f%% %12lld %7.1f%% %12lld   first %+.1f%%, last %+.1f%%\n", c.name,
                    (long long)figures.front().bytes, figures.front().samplePercent, (long long)figures.back().bytes,
                    figures.back().samplePercent, (long long)file, err(figures.front()), err(figures.back()));
        std::fflush(stdout);
    }
    return 0;
}

int Look(QApplication& app, const QStringList& args) {
    const QString ext = args.value(args.indexOf("--look") + 1);
    const TOutputPage* page = OutputPageFor(ext.toStdString());
    if (!page) {
        std::fprintf(stderr, "no page for \"%s\"\n", qPrintable(ext));
        return 2;
    }
    const QString lang = args.contains("--lang") ? args.value(args.indexOf("--lang") + 1) : QString("en");
    LoadTranslationsFromFile(TAVELO_SOURCE_DIR "/resources/transl.dt", lang.toStdString());
    TIEBitmap own;
    const TIEBitmap* photo = &Photo();
    if (args.contains("--photo")) {
        TIEImageIO io;
        io.LoadFromFile(args.value(args.indexOf("--photo") + 1).toStdString(), own);
        photo = &own;
    }
    TIOParams params;
    for (int i = 0; i < args.size(); ++i)
        if (args[i] == "--set" && i + 1 < args.size())
            params.SetFieldText(args[i + 1].section('=', 0, 0).toStdString(), args[i + 1].section('=', 1).toStdString());
    TOutputParamsPage dialog(*page, params, photo);
    dialog.show();
    QTimer::singleShot(1500, [&] {
        std::printf("page %dx%d, crop box %dx%d device pixels, whole box %dx%d\n", dialog.width(), dialog.height(),
                    dialog.findChild<TOutputPicture*>("CropPreview")->DeviceSize().width(),
                    dialog.findChild<TOutputPicture*>("CropPreview")->DeviceSize().height(),
                    dialog.findChild<TOutputPicture*>("WholePreview")->DeviceSize().width(),
                    dialog.findChild<TOutputPicture*>("WholePreview")->DeviceSize().height());
        std::fflush(stdout);
    });
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    bool look = false;
    for (int i = 1; i < argc; ++i) look = look || std::string(argv[i]) == "--look";
    if (!look) qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    ApplyVisualStyle(app);
    const QStringList args = app.arguments();
    if (look) return Look(app, args);
    if (args.contains("--accuracy")) {
        std::vector<std::string> names;
        for (int i = args.indexOf("--accuracy") + 1; i < args.size(); ++i) names.push_back(args[i].toStdString());
        return Accuracy(names);
    }
    for (const TCase& c : Cases())
        benchmark::RegisterBenchmark((std::string("PreviewAfterChange/") + c.name).c_str(), BM_PreviewAfterChange, &c)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(4);
    for (const TCase& c : Cases())
        if (std::string(c.name) == "jpeg" || std::string(c.name) == "gif" || std::string(c.name) == "j2k")
            benchmark::RegisterBenchmark((std::string("PreviewOpen/") + c.name).c_str(), BM_PreviewOpen, &c)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    for (const TCase& c : Cases())
        if (std::string(c.name) == "jpeg" || std::string(c.name) == "png_level9_adaptive" ||
            std::string(c.name) == "tiff_lzw" || std::string(c.name) == "gif" || std::string(c.name) == "j2k")
            benchmark::RegisterBenchmark((std::string("PreviewAfterDrag/") + c.name).c_str(), BM_PreviewAfterDrag, &c)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
