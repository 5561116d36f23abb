// Edits that survive: saved automatically while the user works, a failed
// save that neither loses the edit nor leaves the strip and viewer apart, and
// another window's save of the same photo never overwritten unasked.
#include <QElapsedTimer>
#include <QFile>
#include <QSplitter>

#include "AppTest.h"
#include "PhotoFixtures.h"
#include "WindowTest.h"
#include "app/browse/BrowserPane.h"
#include "app/edit/CurrentPhoto.h"
#include "app/platform/KnownFolders.h"
#include "app/shell/MainForm.h"
#include "app/widgets/ThumbnailStrip.h"
#include "core/base/AtomicFile.h"
#include "core/effects/EffectsList.h"
#include "core/store/AdjustmentStore.h"

using namespace tavelo;
using namespace tavelo::test;

class tst_Reliability : public QObject, public WindowTest {
    Q_OBJECT

    TCurrentPhoto& Photo() { return *form->Photo(); }

    QString Write(const QString& name, int w, int h) {
        const QString path = dir + "/" + name;
        WriteBytes(path, MakeJpeg(CornerMarked(w, h)));
        return path;
    }
    // Switches the light slot on or off with a contrast, as its panel would.
    void SetLight(int contrast) {
        TIEImageEffectsList* chain = Photo().Chain();
        QVERIFY(chain && chain->Enabled() && chain->Count() == kEffectSlotCount);
        chain->Items(slotLight).BrightnessContrastExposure_Contrast = contrast;
        chain->Items(slotLight).Enabled = contrast != 0;
        Photo().SchedulePreviewUpdate(false);
    }
    // The contrast of the light slot stored for a photo (-1: no chain stored).
    int StoredContrast(const QString& key) {
        const QString path = Stored(key, ".ndeg");
        if (!QFile::exists(path)) return -1;
        TIEImageEffectsList chain;
        chain.SetEnabled(true);
        chain.LoadFromFile(path.toStdString());
        return chain.Count() > slotLight ? chain.Items(slotLight).BrightnessContrastExposure_Contrast : -1;
    }
    // Saves fail from now on: the adjustment folder lies under a plain file
    // (a read-only folder would not stop a test run as root).
    void BreakAdjustmentFolder() {
        const QString blocker = home->Path("blocker");
        QVERIFY(WriteFile(blocker, "x"));
        AdjustmentFolder = blocker + "/NDE";
    }
    // What another window or program stores for a photo while this one edits it.
    void StoreOtherChain(const QString& key, int contrast) {
        TIEImageEffectsList chain;
        chain.SetEnabled(true);
        AddNeutralSlots(chain);
        chain.Items(slotLight).BrightnessContrastExposure_Contrast = contrast;
        chain.Items(slotLight).Enabled = true;
        QDir().mkpath(AdjustmentFolder);
        chain.SaveToFile(Stored(key, ".ndeg").toStdString());
    }

private slots:
    void init() { StartWindow(); }
    void cleanup() { StopWindow(); }

    // The photo's adjustments are written 2 s after an edit without leaving
    // the photo, and every 2 s during a drag that never pauses, so a crash or
    // a kill loses at most the last 2 s.
    void savedWithinTwoSecondsOfAnEdit() {
        const QString a = Write("a.jpg", 64, 48);
        QVERIFY(Open(a));
        const QString key = Photo().CurrentFileMD5Hash;
        SetLight(5);
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        QTest::qWait(1000);
        if (sinceFirst.elapsed() < 1900) QCOMPARE(StoredContrast(key), -1);  // (unless the machine stalled)
        QTRY_VERIFY_WITH_TIMEOUT(StoredContrast(key) == 5, 10000);
        QVERIFY2(sinceFirst.elapsed() >= 1900, qPrintable(QString::number(sinceFirst.elapsed())));

        // A drag: an edit every 100 ms for 5 s. What is stored never lags
        // the value shown by much more than 2 s.
        QElapsedTimer drag;
        drag.start();
        std::vector<std::pair<qint64, int>> shown;  // when each value was set
        int worstLagMs = 0, v = 10;
        while (drag.elapsed() < 5000) {
            SetLight(++v);
            shown.push_back({drag.elapsed(), v});
            QTest::qWait(100);
            const int stored = StoredContrast(key);
            // The stored value was shown from its time until the next one's.
            for (size_t i = 0; i < shown.size(); ++i)
                if (shown[i].second == stored && i + 1 < shown.size())
                    worstLagMs = std::max(worstLagMs, int(drag.elapsed() - shown[i + 1].first));
        }
        QVERIFY2(worstLagMs <= 2000 + 1000, qPrintable(QString::number(worstLagMs)));
        QTRY_VERIFY_WITH_TIMEOUT(StoredContrast(key) == v, 10000);
        QVERIFY(Photo().AutoSaveError().isEmpty());
        // Back to neutral: the stored chain goes, as when the photo is left.
        SetLight(0);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(Stored(key, ".ndeg")), 10000);
        // A failed automatic save is kept for the save that guards leaving.
        BreakAdjustmentFolder();
        SetLight(20);
        QTRY_VERIFY_WITH_TIMEOUT(!Photo().AutoSaveError().isEmpty(), 10000);
        QVERIFY(watcher->seen.empty());  // no box in the middle of a drag
    }

    // A failed save at close asks; the settings are written whatever the answer.
    void failedSaveAtCloseAsks_data() {
        QTest::addColumn<int>("answer");  // 0 retry (after the disk is back), 1 close without saving, 2 cancel
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saved");
        QTest::newRow("retry") << 0 << true << true;
        QTest::newRow("close without saving") << 1 << true << false;
        QTest::newRow("cancel") << 2 << false << false;
    }
    void failedSaveAtCloseAsks() {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, saved);
        const QString a = Write("a.jpg", 64, 48);
        QVERIFY(Open(a));
        const QString key = Photo().CurrentFileMD5Hash;
        const QString folder = AdjustmentFolder;
        SetLight(30);
        BreakAdjustmentFolder();
        QFile::remove(home->Config());
        QStringList asked;
        form->Photo()->AskCloseAfterFailedSave = [&](const QString& text) {
            asked << text;
            if (answer == 0 && asked.size() == 1) AdjustmentFolder = folder;  // space again
            return answer;
        };
        QCOMPARE(form->FormCloseQuery(), closes);
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked[0].contains("could not be saved"));
        QVERIFY(QFile::exists(home->Config()));
        AdjustmentFolder = folder;
        QCOMPARE(StoredContrast(key), saved ? 30 : -1);
    }

    // When the save that guards leaving a photo fails, the strip's selection
    // goes back to the photo on screen, and choosing the other one again works.
    void stripFollowsTheViewerWhenTheSaveFails() {
        const QString a = Write("a.jpg", 64, 48), b = Write("b.jpg", 48, 64);
        QVERIFY(Open(a));
        TImageEnFolderMView* strip = form->Browser()->FolderMView1;
        const int rowA = strip->Model()->RowOf(a), rowB = strip->Model()->RowOf(b);
        QVERIFY(rowA >= 0 && rowB >= 0);
        strip->SetSelectedImage(rowA);
        QTRY_COMPARE(View().TheFileName, a);
        SetLight(30);
        const QString folder = AdjustmentFolder;
        BreakAdjustmentFolder();
        strip->SetSelectedImage(rowB);
        QTRY_COMPARE(strip->SelectedImage(), rowA);
        QCOMPARE(strip->SelectedRows(), QList<int>{rowA});
        QCOMPARE(View().TheFileName, a);
        QVERIFY(!watcher->seen.empty());  // the error was shown
        form->Browser()->btNext_Click();  // next is guarded the same way
        QTest::qWait(50);
        QCOMPARE(strip->SelectedImage(), rowA);

        AdjustmentFolder = folder;
        strip->SetSelectedImage(rowB);
        QTRY_VERIFY_WITH_TIMEOUT(View().TheFileName == b && Photo().ImageIsLoadedAndUpdated, 20000);
        QCOMPARE(strip->SelectedImage(), rowB);
    }

    // Another window stored the photo's adjustments after this one loaded
    // them: saving asks, and each answer does what it says.
    void otherWindowsSaveIsNotOverwritten_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("stored");  // the contrast stored afterwards
        QTest::addColumn<int>("shown");   // the contrast in this window afterwards
        QTest::newRow("keep other") << int(TCurrentPhoto::caKeepOther) << 40 << 25;
        QTest::newRow("overwrite") << int(TCurrentPhoto::caOverwrite) << 25 << 25;
        QTest::newRow("reload") << int(TCurrentPhoto::caReload) << 40 << 40;
    }
    void otherWindowsSaveIsNotOverwritten() {
        QFETCH(int, answer);
        QFETCH(int, stored);
        QFETCH(int, shown);
        const QString a = Write("a.jpg", 64, 48);
        QVERIFY(Open(a));
        const QString key = Photo().CurrentFileMD5Hash;
        StoreOtherChain(key, 40);  // window A
        SetLight(25);              // window B, which loaded the photo earlier
        int asked = 0;
        Photo().AskConflict = [&] {
            ++asked;
            return TCurrentPhoto::TConflictAnswer(answer);
        };
        form->SaveCurrentAdjustments();
        QCOMPARE(asked, 1);
        QCOMPARE(StoredContrast(key), stored);
        QCOMPARE(Photo().Chain()->Items(slotLight).BrightnessContrastExposure_Contrast, shown);
        // Once answered, the next save of this window asks no more unless
        // the file changes again (a kept version stays kept for this visit).
        form->SaveCurrentAdjustments();
        QCOMPARE(asked, answer == TCurrentPhoto::caKeepOther ? 2 : 1);
        QCOMPARE(StoredContrast(key), stored);
    }

    // The automatic save meets the other window's save too.
    void automaticSaveAsksToo() {
        const QString a = Write("a.jpg", 64, 48);
        QVERIFY(Open(a));
        const QString key = Photo().CurrentFileMD5Hash;
        StoreOtherChain(key, 40);
        int asked = 0;
        Photo().AskConflict = [&] {
            ++asked;
            return TCurrentPhoto::caKeepOther;
        };
        SetLight(25);
        QTRY_VERIFY_WITH_TIMEOUT(asked == 1, 10000);
        QCOMPARE(StoredContrast(key), 40);
        SetLight(26);  // kept: no more automatic saves of this visit
        QTest::qWait(TCurrentPhoto::kAutoSaveDelayMs + 600);
        QCOMPARE(asked, 1);
        QCOMPARE(StoredContrast(key), 40);
    }
};

QTEST_MAIN(tst_Reliability)
#include "tst_Reliability.moc"
