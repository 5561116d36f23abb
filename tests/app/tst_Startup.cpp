// Start-up folders, the window's regions and closing.
#include <QScrollArea>
#include <QFileInfo>
#include <QLabel>
#include <QSplitter>

#include "AppTest.h"
#include "app/platform/KnownFolders.h"
#include "app/browse/BrowserPane.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/ViewerPane.h"
#include "app/shell/Actions.h"
#include "app/shell/StatusBar.h"
#include "app/edit/CurrentPhoto.h"
#include "app/shell/MainForm.h"
#include "app/widgets/FolderTree.h"
#include "app/shell/TitleBar.h"
#include "app/widgets/CategoryPanel.h"
#include "app/widgets/ImageView.h"
#include "core/effects/Types.h"

using namespace tavelo;
using namespace tavelo::test;

// Checks what building, showing and closing the main form does: which work folders it creates and
// how each failure to create one is reported, which regions and image defaults the window sets up,
// which temporary files closing removes, and how an exception thrown from an event handler is
// shown to the user. Each slot runs between StartHome and StopHome, so it starts from the home
// that HomeTest prepares. That setup also provides a watcher whose seen list records each message
// dialog shown. MakeFile creates an empty file and marks the current test failed when it cannot.
static void MakeFile(const QString& path) { QVERIFY(WriteFile(path)); }

class tst_Startup : public QObject, HomeTest {
    Q_OBJECT
private slots:
    // Runs before every slot and is paired with StopHome in cleanup, so folders and files made by
    // one test do not reach the next.
    void init() { StartHome(); }
    void cleanup() { StopHome(); }

    void appDataFolderErrors() {
        QVERIFY(CreateAppDataFolder());
        QVERIFY(QFileInfo(home->Path(".local/share/Tavelo")).isDir());
        // Calling a second time also succeeds and shows no message, as the next check confirms.
        QVERIFY(CreateAppDataFolder());  // an existing folder is fine
        QVERIFY(watcher->seen.empty());

        // The data folder's parent is a file: the folder cannot be made.
        MakeFile(home->Path("blocked"));
        // The subfolder would need a plain file as its parent, so creation must fail with exactly
        // one message naming the full path it tried to make.
        qputenv("XDG_DATA_HOME", home->Path("blocked").toUtf8());
        QVERIFY(!CreateAppDataFolder());
        QCOMPARE(watcher->seen.size(), size_t(1));
        QCOMPARE(watcher->seen[0].text, "Unable to create directory:\n" + home->Path("blocked/Tavelo"));
    }

    void workFoldersAreCreated() {
        // Constructing the form is enough to create the work folder, its NDE and colors subfolders
        // and an empty Custom.pal, and to set the three global paths without any message.
        TMainForm form;
        QVERIFY(watcher->seen.empty());
        QCOMPARE(WorkFolder, home->Path("Documents/Tavelo"));
        QCOMPARE(AdjustmentFolder, home->Path("Documents/Tavelo/NDE"));
        QCOMPARE(ColorsFolder, home->Path("Documents/Tavelo/colors"));
        QVERIFY(QFileInfo(AdjustmentFolder).isDir());
        QVERIFY(QFileInfo(ColorsFolder + "/Custom.pal").isFile());
        QCOMPARE(QFileInfo(ColorsFolder + "/Custom.pal").size(), 0);
    }

    void existingColorsFolderIsLeftAlone() {
        // When the colors folder already exists, the form does not create Custom.pal inside it.
        QDir().mkpath(home->Path("Documents/Tavelo/colors"));
        TMainForm form;
        QVERIFY(!QFileInfo::exists(ColorsFolder + "/Custom.pal"));
    }

    void workFolderFailureGoesOn() {
        // A file where the work folder should be leads to one error titled Error, and both
        // subfolder paths stay empty; construction still completes.
        MakeFile(home->Path("Documents/Tavelo"));  // a file where the folder should be
        TMainForm form;
        QCOMPARE(watcher->seen.size(), size_t(1));
        QCOMPARE(watcher->seen[0].title, QString("Error"));
        QCOMPARE(watcher->seen[0].text, "Unable to create directory for Samples:\n" + home->Path("Documents/Tavelo"));
        QVERIFY(AdjustmentFolder.isEmpty());
        QVERIFY(ColorsFolder.isEmpty());
    }

    void adjustmentFolderFailureShowsOneError() {
        // Only the NDE subfolder is blocked here: one error names its path, and the form is still
        // built as a window.
        MakeFile(home->Path("Documents/Tavelo/NDE"));
        TMainForm form;
        QCOMPARE(watcher->seen.size(), size_t(1));
        QCOMPARE(watcher->seen[0].text, "Unable to create directory:\n" + home->Path("Documents/Tavelo/NDE"));
        QVERIFY(form.isWindow());
    }

    void windowHasItsRegions() {
        TMainForm form;
        form.show();
        // Waiting for the window to be exposed makes its geometry final, so the title bar height
        // can be read.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.TitleBar()->height(), 38);
        QCOMPARE(form.TitleBar()->Caption(), QString("Tavelo 2.5"));
        // The caption signal puts its text before the base caption, so "IMG_0001.CR2 - " plus
        // "Tavelo 2.5" gives the string compared next.
        emit form.Photo()->captionChanged("IMG_0001.CR2 - ");
        QCOMPARE(form.TitleBar()->Caption(), QString("IMG_0001.CR2 - Tavelo 2.5"));
        QCOMPARE(form.Viewer()->EdZoomPrepare->text(), QString("100%"));
        QCOMPARE(form.Viewer()->NewImageView->Tag, 0x4E444546u);
        QCOMPARE(form.Viewer()->NewImageView->Background(), QColor(32, 34, 36));
        // Building the form also sets these global image defaults.
        QCOMPARE(IEGlobalSettings().DefaultResampleFilter, rfWICCubicHQ);
        QCOMPARE(IEGlobalSettings().DefaultRotateAntialias, ierBicubic);

        const QStringList expected = {"RAW", "Light", "Levels", "Tint", "Color Balance", "Replace Color",
                                      "Color Curve", "Sepia", "Lens Corrections", "Rotate", "Crop"};
        QStringList captions;
        // The panels must come in the listed order, and each one must start collapsed with its
        // contents hidden.
        for (TCategoryPanel* p : form.Adjustments()->CategoryPanels()) {
            captions << p->Caption();
            QVERIFY(p->Collapsed());
            QVERIFY(!p->Contents()->isVisible());
        }
        QCOMPARE(captions, expected);

        // Expanding a panel posts the relayout message, which shows its contents.
        form.Adjustments()->panelRight->setEnabled(true);
        auto* header = form.Adjustments()->catpanLevels->findChild<QAbstractButton*>("CategoryHeader");
        header->click();
        QVERIFY(!form.Adjustments()->catpanLevels->Collapsed());
        // The collapsed flag changes at once, but the contents stay hidden until the posted
        // message is handled; QTRY_VERIFY runs the event loop until that happens.
        QVERIFY(!form.Adjustments()->catpanLevels->Contents()->isVisible());
        QTRY_VERIFY(form.Adjustments()->catpanLevels->Contents()->isVisible());

        // Regions exist under their names for the code that fills them.
        for (const char* name : {"PanelLeft", "edPath_", "cmbSort", "FilterComboBox1", "IEFolderTree1", "PanelTop",
                                 "NewImageView", "panelRight", "PanelBot", "FolderMView1", "lblImageInfo",
                                 "Label14", "ProgressBar2", "SpeedButton62", "lblNoFiles2"})
            QVERIFY2(form.findChild<QWidget*>(name), name);
        // The path edit must be exactly as wide as the folder tree beneath it.
        QCOMPARE(form.Browser()->edPath_->width(), form.Browser()->IEFolderTree1->width());
    }

    void closingCleansMagickTempFiles() {
        const QString tmp = QDir::tempPath();
        // The home setup redirects the temporary folder into the home, so the files below are made
        // in an isolated place.
        QCOMPARE(tmp, home->Path("tmp"));
        MakeFile(tmp + "/magick-abc.tmp");
        MakeFile(tmp + "/magick-noext");
        MakeFile(tmp + "/other.txt");
        QDir().mkpath(tmp + "/magick-x");
        MakeFile(tmp + "/magick-x/inside");
        QDir().mkpath(tmp + "/magick-ro");
        // The owner can no longer write into this folder; closing must still succeed and leave the
        // folder in place.
        QFile::setPermissions(tmp + "/magick-ro", QFile::ReadOwner | QFile::ExeOwner);
        {
            TMainForm form;
            form.show();
            // A true result means the close was accepted; leaving the block destroys the form.
            QVERIFY(form.close());
        }
        // Files whose names start with magick- are removed whatever their extension, while other
        // files remain. Folders with that prefix keep their contents.
        QVERIFY(!QFileInfo::exists(tmp + "/magick-abc.tmp"));
        QVERIFY(!QFileInfo::exists(tmp + "/magick-noext"));
        QVERIFY(QFileInfo::exists(tmp + "/other.txt"));
        QVERIFY(QFileInfo::exists(tmp + "/magick-x/inside"));  // folders are never emptied
        QVERIFY(QFileInfo(tmp + "/magick-ro").isDir());
        // A folder without owner write permission cannot have its entries removed, so the
        // permission is restored before the test ends.
        QFile::setPermissions(tmp + "/magick-ro", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Closing saved the settings and left the adjustment folder empty.
        QVERIFY(QFileInfo::exists(home->Config()));
        QVERIFY(QDir(AdjustmentFolder).isEmpty());
    }

    void escapingExceptionIsReported() {
        QObject target;
        // The lambda throws while the signal is being delivered, and the zero-delay timer makes
        // this happen inside the event loop. The watcher should then show one message whose text
        // is the exception's what() string.
        QObject::connect(&target, &QObject::objectNameChanged, [] { throw std::runtime_error("File stream is corrupt"); });
        QTimer::singleShot(0, &target, [&] { target.setObjectName("x"); });
        QTRY_COMPARE(watcher->seen.size(), size_t(1));
        QCOMPARE(watcher->seen[0].text, QString("File stream is corrupt"));
    }
};

TAVELO_APP_TEST_MAIN(tst_Startup)
#include "tst_Startup.moc"
