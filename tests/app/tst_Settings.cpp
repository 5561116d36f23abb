// Settings store: first run, round trip, bad values, atomic replacement.
#include <QSplitter>
#include <QScrollArea>
#include <QFileInfo>
#include <QSettings>
#include <sys/stat.h>

#include "AppTest.h"
#include "app/platform/SettingsStore.h"
#include "app/browse/BrowserPane.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/ViewerPane.h"
#include "app/shell/Actions.h"
#include "app/shell/StatusBar.h"
#include "app/shell/TitleBar.h"
#include "app/shell/MainForm.h"
#include "app/widgets/ImageView.h"

using namespace tavelo;
using namespace tavelo::test;

// Tests the settings store through the main window: each test starts from a fresh home, optionally
// writes an INI config with WriteConf, builds a TMainForm that reads the settings as it is
// constructed, and checks the widgets. FormCloseQuery or SaveSettingsInRegistry then writes the
// file back, and QSettings reads it again to check what was stored. The screen layout that the
// geometry cases rely on is given to the test main at the end. kValueNames is the exact set of
// keys a save writes, since the first-run test also compares the key count.
static const QStringList kValueNames = {
    "window_x", "window_y", "window_w", "window_h", "window_m", "background_normal", "background_fullscreen",
    "zoomfilter", "CurrentLanguage", "SaveFile_RecentExtension", "SaveFile_RecentFolder", "OpenFile_RecentFolder", "OpenFile_RecentPhoto",
    "StayOnTop", "OpenDialog_LeftWidth", "OpenDialog_RightWidth", "OpenDialog_GridHeight", "OpenDialog_Sorting", "OpenDialog_RatingFilter", "Export_KeepMetadata", "Export_RemoveLocation",
    "Export_ModernQuality", "Export_ModernLossless", "Export_ModernEffort", "LiveHistogram", "screencolorprofile"};

// QSettings in IniFormat keeps top-level keys under the General group, so each body is placed
// under that header.
static void WriteConf(const QString& path, const QString& body) { QVERIFY(WriteFile(path, ("[General]\n" + body).toUtf8())); }

class tst_Settings : public QObject, HomeTest {
    Q_OBJECT
private slots:
    void init() { StartHome(); }
    void cleanup() { StopHome(); }

    void firstRunMaximisesAndSavesAllValues() {
        QVERIFY(!QFileInfo::exists(home->Config()));
        {
            TMainForm form;
            // With no config file at all, the window starts maximised.
            QVERIFY(StartMaximized);
            QVERIFY(form.windowState() & Qt::WindowMaximized);
            // Closing is what writes the settings, so the file exists only after this call.
            form.FormCloseQuery();
        }
        QVERIFY(QFileInfo::exists(home->Config()));
        {
            QSettings s(home->Config(), QSettings::IniFormat);
            for (const QString& name : kValueNames) QVERIFY2(s.contains(name), qPrintable(name));
            // Comparing the count as well as each name means a save may write no key outside
            // kValueNames.
            QCOMPARE(s.allKeys().size(), kValueNames.size());
            QCOMPARE(s.value("window_m").toInt(), 1);
            QCOMPARE(s.value("zoomfilter").toInt(), 9);
            QCOMPARE(s.value("screencolorprofile").toInt(), 1);
            QCOMPARE(s.value("background_normal").toInt(), 0x242220);
            QCOMPARE(s.value("SaveFile_RecentExtension").toString(), QString(".jpg"));
            // A folder with a comma survives the next run's save.
            s.setValue("SaveFile_RecentFolder", "/photos/out, with comma");
        }
        {
            TMainForm form;
            form.FormCloseQuery();
        }
        QSettings s(home->Config(), QSettings::IniFormat);
        // An unquoted comma would make QSettings read the value as a list, so the second run's
        // read and save must keep it a single string.
        QCOMPARE(s.value("SaveFile_RecentFolder").toString(), QString("/photos/out, with comma"));
        QVERIFY(watcher->seen.empty());
    }

    void laterRunRestoresGeometry() {
        WriteConf(home->Config(),
                  "window_x=40\nwindow_y=30\nwindow_w=1200\nwindow_h=760\nwindow_m=0\nzoomfilter=15\n"
                  "StayOnTop=5\nCurrentLanguage=en\nOpenDialog_Sorting=2\nOpenFile_RecentFolder=/data/pics\n"
                  "background_normal=255\nOpenDialog_LeftWidth=300\nOpenDialog_RightWidth=260\n"
                  "OpenDialog_GridHeight=180\n");
        TMainForm form;
        // window_m=0 in the written config turns maximising off.
        QVERIFY(!StartMaximized);
        QVERIFY(!(form.windowState() & Qt::WindowMaximized));
        QCOMPARE(form.geometry(), QRect(40, 30, 1200, 760));
        QCOMPARE(int(form.Viewer()->ZoomFilter()), 15);
        QVERIFY(form.Actions()->ZoomFilterActions()[15]->isChecked());
        QVERIFY(!form.Actions()->Get(TActionId::ActionAlwaysOnTop)->isChecked());  // only 1 means true
        QCOMPARE(form.Browser()->cmbSort->currentIndex(), 2);
        QCOMPARE(form.Browser()->RecentFolder(), QString("/data/pics"));
        QCOMPARE(form.Viewer()->NewImageView->Background(), ToQColor(255));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The splitter widths only settle after the window is shown and laid out, hence the
        // retrying compare.
        QTRY_COMPARE(form.Browser()->PanelLeft->width(), 300);
        QCOMPARE(form.Adjustments()->panelRight->width(), 260);
        QCOMPARE(form.findChild<QFrame*>("PanelBot")->height(), 180);

        // Round trip: what is saved reads back the same.
        form.FormCloseQuery();
        // This second window is built after the first one saved, so it reads back exactly what was
        // written.
        TMainForm again;
        QCOMPARE(again.geometry(), QRect(40, 30, 1200, 760));
        QCOMPARE(int(again.Viewer()->ZoomFilter()), 15);
        QCOMPARE(again.Browser()->cmbSort->currentIndex(), 2);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_COMPARE(again.Browser()->PanelLeft->width(), 300);
        QCOMPARE(again.findChild<QFrame*>("PanelBot")->height(), 180);
    }

    void wrongTypesAndRangesCountAsAbsent() {
        // Each bad value is rejected on its own: abc is not a number, -5 is a negative width, and
        // 19 is out of range for the zoom filter, while the valid window_y, window_h and StayOnTop
        // still apply.
        WriteConf(home->Config(),
                  "window_x=abc\nwindow_y=20\nwindow_w=-5\nwindow_h=400\nzoomfilter=19\n"
                  "background_normal=-1\nStayOnTop=1\nSaveFile_RecentExtension=.png, .tif\n"
                  "OpenDialog_Sorting=99\n");
        TMainForm form;
        QVERIFY(!StartMaximized);
        QCOMPARE(int(form.Viewer()->ZoomFilter()), 9);
        // -1 is no colour, so the default 0x242220 is used.
        QCOMPARE(form.Viewer()->NewImageView->Background(), ToQColor(0x242220));
        // The rejected width falls back to the designed 1295, while the valid height of 400 is
        // kept.
        QCOMPARE(form.geometry().width(), 1295);  // designed width kept
        QCOMPARE(form.geometry().height(), 400);
        QVERIFY(form.Actions()->Get(TActionId::ActionAlwaysOnTop)->isChecked());
        form.FormCloseQuery();
        // ".png, .tif" is read as a list and rejected, so the default ".jpg" is what gets saved.
        QCOMPARE(QSettings(home->Config(), QSettings::IniFormat).value("SaveFile_RecentExtension").toString(),
                 QString(".jpg"));  // a list is not a string
        // A sort index of 99 falls back to 0.
        QCOMPARE(form.Browser()->cmbSort->currentIndex(), 0);
    }

    // Screens (see main): the primary 1600 x 1000 at 0,0 and a second 1920 x 1200 right of it.
    void storedGeometryMustFitAScreen_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QRect>("expected");
        // Centring 1295 x 800 on the 1600 x 1000 primary screen gives x = (1600 - 1295) / 2 = 152
        // (rounded down) and y = (1000 - 800) / 2 = 100.
        const QRect designed(152, 100, 1295, 800);  // centred on the primary screen
        QTest::newRow("fits") << "window_x=40\nwindow_y=30\nwindow_w=1200\nwindow_h=760" << QRect(40, 30, 1200, 760);
        QTest::newRow("on the second screen") << "window_x=1650\nwindow_y=20\nwindow_w=1800\nwindow_h=1100"
                                              << QRect(1650, 20, 1800, 1100);
        // When the size fits no screen, the whole stored rectangle is replaced by the designed
        // one.
        QTest::newRow("huge") << "window_x=0\nwindow_y=0\nwindow_w=100000\nwindow_h=100000" << designed;
        QTest::newRow("larger than any screen") << "window_x=0\nwindow_y=0\nwindow_w=5000\nwindow_h=4000" << designed;
        // 1300 is taller than both screens (1000 and 1200), even though the width of 1000 would
        // fit.
        QTest::newRow("too tall only") << "window_x=0\nwindow_y=0\nwindow_w=1000\nwindow_h=1300" << designed;
        // When only the position is bad, the size is kept and the window moves to 200, 120.
        QTest::newRow("off-screen position") << "window_x=9000\nwindow_y=9000\nwindow_w=1200\nwindow_h=760"
                                             << QRect(200, 120, 1200, 760);
        QTest::newRow("caption buttons off the edge") << "window_x=1000\nwindow_y=30\nwindow_w=1200\nwindow_h=760"
                                                      << QRect(200, 120, 1200, 760);
        // 1800 x 1100 fits only screen B, which starts at x = 1600, so the window is placed at
        // 1660, 50 on that screen.
        QTest::newRow("fits only the second screen, off-screen") << "window_x=-9000\nwindow_y=0\nwindow_w=1800\nwindow_h=1100"
                                                                 << QRect(1660, 50, 1800, 1100);
    }
    void storedGeometryMustFitAScreen() {
        QFETCH(QString, stored);
        QFETCH(QRect, expected);
        // Turning maximising off makes the stored rectangle the one that is used.
        WriteConf(home->Config(), stored + "\nwindow_m=0\n");
        {
            TMainForm form;
            QCOMPARE(form.geometry(), expected);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // Checking again after show confirms that showing the window does not move or resize
            // it.
            QCOMPARE(form.geometry(), expected);
            form.FormCloseQuery();
        }
        // What was saved reads back the same, so the next start is fine too.
        QSettings s(home->Config(), QSettings::IniFormat);
        // The corrected rectangle, not the stored one, is written back.
        QCOMPARE(QRect(s.value("window_x").toInt(), s.value("window_y").toInt(), s.value("window_w").toInt(),
                       s.value("window_h").toInt()),
                 expected);
    }

    void geometryThatDoesNotFitIsNeverSaved() {
        TMainForm form;
        // The maximised state is cleared first so that the explicit geometry is what gets saved.
        form.setWindowState(Qt::WindowNoState);
        // x = -3000 lies left of screen A, which starts at 0, so no screen holds this rectangle.
        form.setGeometry(-3000, 0, 1200, 760);
        form.SaveSettingsInRegistry();
        QSettings s(home->Config(), QSettings::IniFormat);
        // The save stores the same fallback position as an off-screen start, keeping the size.
        QCOMPARE(QRect(s.value("window_x").toInt(), s.value("window_y").toInt(), s.value("window_w").toInt(),
                       s.value("window_h").toInt()),
                 QRect(200, 120, 1200, 760));
    }

    void keyThatCannotBeOpenedReadsNothing() {
        // The key exists but is no readable file: nothing is read, and no maximising.
        QVERIFY(QDir().mkpath(home->Config()));
        // The config path is a directory here, so reading fails: nothing is applied, not even the
        // first-run maximising.
        TMainForm form;
        QVERIFY(!StartMaximized);
        QVERIFY(!(form.windowState() & Qt::WindowMaximized));
        // 9 is the default zoom filter, the same one a first run saves.
        QCOMPARE(int(form.Viewer()->ZoomFilter()), 9);
        form.FormCloseQuery();  // the failing write is swallowed
        // No modal box appeared for the failed read or write.
        QVERIFY(watcher->seen.empty());
    }

    void saveReplacesTheFileAtomically() {
        TMainForm form;
        form.FormCloseQuery();
        struct stat before{};
        // The inode is recorded so a replaced file can be told apart from one rewritten in place.
        QCOMPARE(::stat(QFile::encodeName(home->Config()).constData(), &before), 0);
        // A different zoom filter gives the second save new content to write.
        form.Actions()->ZoomFilterActions()[3]->trigger();
        form.SaveSettingsInRegistry();
        struct stat after{};
        QCOMPARE(::stat(QFile::encodeName(home->Config()).constData(), &after), 0);
        // A new file took the old one's name (temporary file + rename), nothing left behind.
        QVERIFY(before.st_ino != after.st_ino);
        const QStringList left = QDir(home->Path(".config")).entryList(QDir::Files);
        // Only the config itself is left in the folder; no temporary file remains.
        QCOMPARE(left, QStringList{"Tavelo.conf"});
        QSettings s(home->Config(), QSettings::IniFormat);
        QCOMPARE(s.value("zoomfilter").toInt(), 3);
    }
};

// These two screens are the ones the geometry cases use: A at 0, 0 is 1600 x 1000 and B to its
// right at x = 1600 is 1920 x 1200.
TAVELO_APP_TEST_MAIN_ON_SCREENS(tst_Settings, R"([{"name":"A","x":0,"y":0,"width":1600,"height":1000},
                                                  {"name":"B","x":1600,"y":0,"width":1920,"height":1200}])")
#include "tst_Settings.moc"
