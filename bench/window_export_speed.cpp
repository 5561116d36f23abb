// Exporting marked photos from the window against `tavelo-cli export` on the
// same photos with the same job, in the same run: COPIES copies (default 20)
// of a 24 MP JPEG (TAVELO_BENCH_PHOTO; bench/compare_export.sh shows how to
// make one), each with the comparison job as its stored adjustments (levels,
// saturation, gamma), written at half size as JPEG quality 90 with their
// metadata, every core working. The window runs offscreen, its strip's
// thumbnails made before the first round; its time is from the export's
// start (after the dialog) to its end, the command's the whole process.
// Rounds alternate the two, the files of both are compared byte for byte;
// the medians and their ratio are printed.
//   window_export_speed [COPIES] [ROUNDS]
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "../tests/app/WindowTest.h"
#include "app/browse/BrowserPane.h"
#include "app/export/ExportController.h"
#include "app/export/FolderAndFormatSelection.h"
#include "app/platform/KnownFolders.h"
#include "app/widgets/FolderTree.h"
#include "app/widgets/ThumbnailStrip.h"
#include "core/effects/EffectsList.h"
#include "core/io/IOParams.h"

using namespace tavelo;
using namespace tavelo::test;

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QStringList FilesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

}  // namespace

class WindowExportSpeed : public QObject, WindowTest {
    Q_OBJECT
public:
    int copies = 20, rounds = 3;

private slots:
    void windowAgainstCommandLine() {
        const QString photo = qEnvironmentVariable("TAVELO_BENCH_PHOTO");
        QVERIFY2(QFileInfo::exists(photo), "set TAVELO_BENCH_PHOTO to a 24 MP JPEG");
        StartWindow();
        AppDataFolder = home->Path(".local/share/Tavelo");
        QDir().mkpath(AppDataFolder);
        QStringList names;
        for (int i = 1; i <= copies; ++i) {
            names << QString("photo%1.jpg").arg(i, 2, 10, QChar('0'));
            QVERIFY(QFile::copy(photo, dir + "/" + names.last()));
        }
        // One chain serves every copy: they share their key.
        QDir().mkpath(AdjustmentFolder);
        TIEImageEffectsList chain;
        for (const char* text : {"19/1/13/128/242/0/255/0", "2/1/0/0/20", "1/1/0/0/0/0/0/1.1"}) {
            TIEImageEffect e;
            e.SetAsString(text);
            chain.Add(e);
        }
        chain.SaveToFile(StoredChainPath(dir + "/" + names[0]).toStdString());
        TIOParams q90;
        q90.JPEG_Quality = 90;
        q90.SaveToFile((AppDataFolder + "/formatparams.dt").toStdString());
        const QString paramsFile = home->Path("q90.dt");
        q90.SaveToFile(paramsFile.toStdString());

        // The strip on the folder, every copy marked.
        form->Browser()->FolderMView1->SetFolder(dir);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return !form->Browser()->FolderMView1->Listing() &&
                       form->Browser()->FolderMView1->ImageCount() == copies;
            },
            60000));
        for (const QString& name : names)
            form->Browser()->FolderMView1->SetChecked(form->Browser()->FolderMView1->Model()->RowOf(dir + "/" + name), true);
        // The strip's thumbnails made first (with the stored adjustments), as
        // they are when a user has looked at the folder before exporting it.
        QElapsedTimer thumbs;
        thumbs.start();
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (int row = 0; row < copies; ++row)
                    if (!form->Browser()->FolderMView1->Thumbnail(row)) return false;
                return true;
            },
            300000));
        std::printf("thumbnails of the strip made in %lld ms\n", thumbs.elapsed());

        const QString cli = QStringLiteral(TAVELO_BIN_DIR) + "/tavelo-cli";
        std::vector<double> window, command;
        for (int round = 0; round < rounds; ++round) {
            const QString out = home->Path(QString("out-window-%1").arg(round));
            QDir().mkpath(out);
            watcher->answer = [&](QDialog* d) {
                if (auto* f = qobject_cast<TFormFolderAndFormatSelection*>(d)) {
                    f->IEFolderTree1->SetFolder(out);
                    f->cmbImageFormats->setCurrentIndex(0);
                    f->chSizeDontChange->setChecked(false);
                    f->chSizeDontChangeClick();
                    f->cmbSizeType->setCurrentIndex(1);
                    emit f->cmbSizeType->activated(1);
                    f->EdWidth->setText("50");
                    f->EdHeight->setText("50");
                    f->Button2Click();
                    return;
                }
                if (auto* box = qobject_cast<QMessageBox*>(d); box && !box->buttons().isEmpty())
                    box->buttons().first()->click();
                else
                    d->reject();
            };
            QElapsedTimer run;
            double ms = 0;
            auto started = connect(form->Export(), &TExportController::started, this, [&] { run.start(); });
            auto finished = connect(form->Export(), &TExportController::finished, this,
                                    [&] { ms = double(run.nsecsElapsed()) / 1e6; });
            form->Export()->ActionExportAllToFolderExecute();
            disconnect(started);
            disconnect(finished);
            watcher->answer = nullptr;
            QCOMPARE(int(FilesIn(out).size()), copies);
            window.push_back(ms);

            const QString cliOut = home->Path(QString("out-cli-%1").arg(round));
            QDir().mkpath(cliOut);
            QStringList args = {"export", "--adjustments", AdjustmentFolder, "--params", paramsFile, "--format", "jpg",
                                "--size", "pct:50:50", "-o", cliOut, "--"};
            for (const QString& name : names) args << dir + "/" + name;
            QElapsedTimer t;
            t.start();
            QProcess p;
            p.start(cli, args);
            QVERIFY(p.waitForFinished(600000));
            command.push_back(double(t.nsecsElapsed()) / 1e6);
            QCOMPARE(p.exitCode(), 0);
            QCOMPARE(int(FilesIn(cliOut).size()), copies);
            // The same files from both.
            for (const QString& name : FilesIn(out)) {
                QFile a(out + "/" + name), b(cliOut + "/" + name);
                QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
                QVERIFY2(a.readAll() == b.readAll(), qPrintable(name));
            }
            QFile loadavg("/proc/loadavg");
            loadavg.open(QIODevice::ReadOnly);
            std::printf("round %d: window %.0f ms, command line %.0f ms, ratio %.3f (load %s)\n", round + 1, ms,
                        command.back(), ms / command.back(), loadavg.readAll().split(' ').value(0).constData());
            std::fflush(stdout);
            QDir(out).removeRecursively();
            QDir(cliOut).removeRecursively();
        }
        std::printf("%d photos, medians: window %.0f ms, command line %.0f ms, ratio %.3f (target <= 1.10)\n", copies,
                    Median(window), Median(command), Median(window) / Median(command));
        StopWindow();
    }
};

int main(int argc, char** argv) {
    UseOffscreenPlatform(nullptr);
    FreshHome home;
    TApplication app(argc, argv);
    ApplyVisualStyle(app);
    app.setApplicationName("Tavelo");
    WindowExportSpeed bench;
    const QStringList args = app.arguments();
    if (args.size() > 1) bench.copies = std::max(1, args[1].toInt());
    if (args.size() > 2) bench.rounds = std::max(1, args[2].toInt());
    char* testArgs[] = {argv[0]};
    return QTest::qExec(&bench, 1, testArgs);
}

#include "window_export_speed.moc"
