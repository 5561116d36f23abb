// The photo browser: the strip's states and commands, marks, sorting, the masks, the
// thumbnail size rule, the shared thumbnail cache and a thumbnail worker that crashes.
#include <QSplitter>
#include <cstdio>
#include <csignal>
#include <unistd.h>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QComboBox>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

#include "AppTest.h"
#include "app/browse/BrowserPane.h"
#include "app/widgets/ThumbnailPool.h"
#include "app/edit/PasteAdjustments.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/CurrentPhoto.h"
#include "app/edit/ViewerPane.h"
#include "app/widgets/ImageView.h"
#include "app/shell/Actions.h"
#include "app/shell/StatusBar.h"
#include "app/shell/TitleBar.h"
#include "app/shell/MainForm.h"
#include "app/widgets/FolderTree.h"
#include "app/widgets/ThumbnailStrip.h"
#include "core/base/AtomicFile.h"
#include "core/io/FileMD5.h"
#include "thumbnailer/LocalNames.h"
#include "thumbnailer/ThumbCache.h"
#include "thumbnailer/ThumbJob.h"

using namespace tavelo;
using namespace tavelo::test;

namespace {

// A small photo whose colour says which file it is.
void WritePhoto(const QString& path, int w, int h, QColor c, int quality = 90) {
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(c);
    QVERIFY(img.save(path, nullptr, quality));
}

void WriteText(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The tEXt chunks of a PNG, read byte by byte as another program would.
QHash<QByteArray, QByteArray> PngTextChunks(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray d = f.readAll();
    QHash<QByteArray, QByteArray> out;
    for (qsizetype at = 8; at + 12 <= d.size();) {
        const auto* b = reinterpret_cast<const uchar*>(d.constData() + at);
        const qsizetype len = (qsizetype(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
        if (d.mid(at + 4, 4) == "tEXt") {
            const QByteArray data = d.mid(at + 8, len);
            const qsizetype z = data.indexOf('\0');
            out.insert(data.left(z), data.mid(z + 1));
        }
        at += 12 + len;
    }
    return out;
}

}  // namespace

class tst_Browser : public QObject {
    Q_OBJECT
    std::unique_ptr<FreshHome> home;
    std::unique_ptr<ModalWatcher> watcher;
    std::unique_ptr<TMainForm> form;

    TImageEnFolderMView* Strip() const { return form->Browser()->FolderMView1; }

    // Shows the window on a folder and waits until the strip has read it.
    void Open(const QString& folder) {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->Browser()->IEFolderTree1->SetFolder(folder);
        QTRY_COMPARE(Strip()->Folder(), folder);
        QTRY_VERIFY(!Strip()->Listing());
    }
    // Waits until no thumbnail of the strip is still on its way.
    void WaitForThumbnails() {
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int r = 0; r < Strip()->ImageCount(); ++r)
                    if (Strip()->ThumbState(r) == TThumbItem::Waiting) return false;
                return true;
            }(),
            20000);
    }
    QStringList Names() const {
        QStringList n;
        for (int r = 0; r < Strip()->ImageCount(); ++r) n << QFileInfo(Strip()->ImageFileName(r)).fileName();
        return n;
    }
    void SortByName() {
        form->Browser()->cmbSort->setCurrentIndex(1);
        form->Browser()->cmbSortChange();
    }
    QString MakeFolder(const QString& name) {
        QDir().mkpath(home->Path(name));
        return home->Path(name);
    }

private slots:
    void init() {
        home = std::make_unique<FreshHome>();
        watcher = std::make_unique<ModalWatcher>();
        form = std::make_unique<TMainForm>();
    }
    void cleanup() {
        form.reset();
        watcher.reset();
        home.reset();
        qunsetenv("TAVELO_THUMBNAILER_CRASH_ON");
        qunsetenv("TAVELO_THUMBNAILER_HANG_ON");
    }

    void emptyFolderDisablesEverything() {
        const QString dir = MakeFolder("empty");
        Open(dir);
        QCOMPARE(form->Browser()->edPath_->text(), QDir::toNativeSeparators(dir));
        QVERIFY(form->Browser()->edPath_->isReadOnly());
        QCOMPARE(form->Browser()->RecentFolder(), dir);
        QVERIFY(form->Browser()->lblNoFiles2->isVisible());
        QCOMPARE(form->Browser()->lblNoFiles2->text(), QStringLiteral("There are no photos here"));
        for (QWidget* w : std::initializer_list<QWidget*>{form->Browser()->btPrevious_, form->Browser()->btNext_, form->Browser()->SpeedButton5_,
                                                          form->Browser()->SpeedButton6_, form->Viewer()->btTurnLeft, form->Viewer()->btTurnRight,
                                                          form->Viewer()->btCrop, form->Viewer()->SpeedButton3_, form->Viewer()->SpeedButton4_,
                                                          form->Adjustments()->panelRight})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        for (QAction* a : {form->Actions()->Menu(TMenuId::MenuRotate)->menuAction(), form->Actions()->Get(TActionId::ActionCrop), form->Actions()->Get(TActionId::ActionGeneralEXIFIPTCInfo),
                           form->Actions()->Get(TActionId::ActionExportAllToFolder), form->Actions()->Get(TActionId::ActionShowChannels), form->Actions()->Get(TActionId::ActionHistogram)})
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        QCOMPARE(form->StatusBar()->Label14->text(), QStringLiteral("Marked: 0 from 0"));
        QCOMPARE(form->StatusBar()->lblImageInfo->text(), QString());
        QVERIFY(form->Browser()->SpeedButton6_->isChecked());  // every one of no thumbnails is marked

        // A folder with a photo turns them all on and hides the label.
        WritePhoto(dir + "/a.jpg", 40, 30, Qt::red);
        Strip()->ReadFolder();
        QTRY_COMPARE(Strip()->ImageCount(), 1);
        QVERIFY(!form->Browser()->lblNoFiles2->isVisible());
        QVERIFY(form->Browser()->btNext_->isEnabled() && form->Adjustments()->panelRight->isEnabled() && form->Actions()->Get(TActionId::ActionCrop)->isEnabled());
        QVERIFY(form->StatusBar()->lblImageInfo->text().startsWith(QStringLiteral("  Size: ")));
        QVERIFY(!form->Browser()->SpeedButton6_->isChecked());
    }

    void nextAndPreviousStopAtTheEnds() {
        const QString dir = MakeFolder("three");
        for (const char* n : {"p1.jpg", "p2.jpg", "p10.jpg"}) WritePhoto(dir + "/" + n, 20, 20, Qt::gray);
        SortByName();
        Open(dir);
        QCOMPARE(Names(), (QStringList{"p1.jpg", "p2.jpg", "p10.jpg"}));  // numbers by value
        // The save that guards leaving a photo, counted.
        int saves = 0;
        const auto save = form->Browser()->SaveBeforeLeaving;
        form->Browser()->SaveBeforeLeaving = [&] {
            ++saves;
            return save();
        };
        QSignalSpy chosen(form->Browser(), &TBrowserPane::photoChosen);

        form->Browser()->btNext_->click();  // nothing selected yet: the first one
        QCOMPARE(Strip()->SelectedImage(), 0);
        form->Browser()->btNext_->click();
        form->Browser()->btNext_->click();
        QCOMPARE(Strip()->SelectedImage(), 2);
        QCOMPARE(chosen.size(), 3);
        QCOMPARE(chosen.last().first().toString(), dir + "/p10.jpg");
        const int savesBefore = saves;
        QVERIFY(savesBefore >= 3);
        form->Browser()->btNext_->click();  // at the end: neither saves nor moves
        QCOMPARE(Strip()->SelectedImage(), 2);
        QCOMPARE(saves, savesBefore);
        QCOMPARE(chosen.size(), 3);

        form->Browser()->btPrevious_->click();
        QCOMPARE(Strip()->SelectedImage(), 1);
        form->Browser()->btPrevious_->click();
        const int atStart = saves;
        form->Browser()->btPrevious_->click();
        QCOMPARE(Strip()->SelectedImage(), 0);
        QCOMPARE(saves, atStart);
    }

    void marksAndMarkAll() {
        const QString dir = MakeFolder("marks");
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) WritePhoto(dir + "/" + n, 20, 20, Qt::gray);
        Open(dir);
        // The mark buttons do nothing while no thumbnail is selected.
        form->Browser()->SpeedButton6_->click();
        QCOMPARE(Strip()->CheckedCount(), 0);

        // Space, even with the focus in a text box, marks the selection one by one.
        form->Viewer()->EdZoomPrepare->setFocus();
        for (int r = 0; r < 3; ++r) {
            Strip()->SetSelectedImage(r);
            form->UpdateCommandState();
            QVERIFY(!form->Browser()->SpeedButton5_->isChecked());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QVERIFY(Strip()->Checked(r));
            QVERIFY(form->Browser()->SpeedButton5_->isChecked());
            QCOMPARE(form->Browser()->SpeedButton6_->isChecked(), r == 2);
        }
        QCOMPARE(form->StatusBar()->Label14->text(), QStringLiteral("Marked: 3 from 3"));
        QCOMPARE(form->Viewer()->EdZoomPrepare->text(), QStringLiteral("100%"));  // the key never reached the box

        // Space again unmarks the selected one; mark-all goes up.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!Strip()->Checked(2));
        QVERIFY(!form->Browser()->SpeedButton6_->isChecked());
        QCOMPARE(form->StatusBar()->Label14->text(), QStringLiteral("Marked: 2 from 3"));
        // Pasting adjustments goes to exactly the marked photos.
        QCOMPARE(form->Clipboard()->MarkedPhotos(),
                 QStringList({Strip()->ImageFileName(0), Strip()->ImageFileName(1)}));

        // Mark-all: down marks every thumbnail, up unmarks every one.
        form->Browser()->SpeedButton6_->click();
        QCOMPARE(Strip()->CheckedCount(), 3);
        QVERIFY(form->Browser()->SpeedButton6_->isChecked());
        form->Browser()->SpeedButton6_->click();
        QCOMPARE(Strip()->CheckedCount(), 0);
        QCOMPARE(form->StatusBar()->Label14->text(), QStringLiteral("Marked: 0 from 3"));

        // Several selected thumbnails are marked together.
        Strip()->selectAll();
        form->Browser()->SpeedButton5_->setChecked(false);
        form->Browser()->SpeedButton5_->click();
        QCOMPARE(Strip()->CheckedCount(), 3);

        // A folder newly shown starts without marks.
        const QString other = MakeFolder("other");
        WritePhoto(other + "/x.jpg", 20, 20, Qt::gray);
        form->Browser()->IEFolderTree1->SetFolder(other);
        QTRY_COMPARE(Strip()->Folder(), other);
        QTRY_VERIFY(!Strip()->Listing());
        QCOMPARE(Strip()->CheckedCount(), 0);
    }

    void sortSelectsAndLoadsTheFirst() {
        const QString dir = MakeFolder("sort");
        WritePhoto(dir + "/b.png", 300, 200, Qt::blue);
        WritePhoto(dir + "/a.jpg", 64, 64, Qt::green, 50);
        WritePhoto(dir + "/c.bmp", 10, 10, Qt::red);
        const QDateTime now = QDateTime::currentDateTime();
        for (auto [name, age] : {std::pair{"b.png", 300}, {"a.jpg", 200}, {"c.bmp", 100}}) {
            QFile f(dir + "/" + name);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
        }
        Open(dir);
        QSignalSpy chosen(form->Browser(), &TBrowserPane::photoChosen);
        const QList<std::pair<int, QStringList>> cases = {
            {1, {"a.jpg", "b.png", "c.bmp"}},  // file name
            {2, {"c.bmp", "a.jpg", "b.png"}},  // extension
            {5, {"b.png", "a.jpg", "c.bmp"}},  // date of modification
        };
        for (const auto& [item, order] : cases) {
            form->Browser()->cmbSort->setCurrentIndex(item);
            emit form->Browser()->cmbSort->activated(item);
            QCOMPARE(Names(), order);
            QCOMPARE(Strip()->SelectedImage(), 0);
            QCOMPARE(chosen.last().first().toString(), Strip()->ImageFileName(0));
        }
        QCOMPARE(chosen.size(), 3);  // each order had another first photo
    }

    void commandLinePhotoOpensItsFolderSelected() {
        const QString dir = MakeFolder("cmdline");
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) WritePhoto(dir + "/" + n, 20, 20, Qt::gray);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QSignalSpy chosen(form->Browser(), &TBrowserPane::photoChosen);
        form->Browser()->OpenInitialFolder(QString(), dir + "/b.jpg");
        QTRY_COMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toString(), dir + "/b.jpg");
        QCOMPARE(Strip()->Folder(), dir);
        // A folder opens as it is, nothing selected; the remembered folder is used without one.
        form->Browser()->OpenInitialFolder(home->Path(), dir);
        QTRY_COMPARE(form->Browser()->RecentFolder(), dir);
        form->Browser()->OpenInitialFolder(dir + "/gone", QString());
        QTRY_COMPARE(form->Browser()->RecentFolder(), dir);  // the nearest folder that exists
        QCOMPARE(chosen.size(), 1);
    }

    void thumbnailSizes_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("ppi");
        QTest::addColumn<int>("side");
        QTest::newRow("100 px at 96") << 100 << 96 << 96;
        QTest::newRow("100 px at 144") << 100 << 144 << 64;
        QTest::newRow("20 px at 96") << 20 << 96 << 32;
        QTest::newRow("20 px at 144") << 20 << 144 << 32;
    }
    void thumbnailSizes() {
        QFETCH(int, height);
        QFETCH(int, ppi);
        QFETCH(int, side);
        TImageEnFolderMView strip;  // empty: no scroll bar
        strip.SetPixelsPerInch(ppi);
        strip.resize(300, height);
        QCOMPARE(strip.ClientHeightForThumbnails(), height);
        strip.SetThumbSize(TBrowserPane::ThumbnailSide(strip.ClientHeightForThumbnails(), strip.Scale()));
        QCOMPARE(strip.ThumbWidth(), side);
        QCOMPARE(strip.CellSide(), int(std::lround(side * ppi / 96.0)));
    }

    void stripResizeFitsThumbnailsInTheWindow() {
        const QString dir = MakeFolder("fit");
        for (int i = 0; i < 40; ++i) WritePhoto(dir + QStringLiteral("/p%1.png").arg(i), 8, 8, Qt::gray);
        Open(dir);
        form->Browser()->FolderMView1->SetPixelsPerInch(96);
        form->findChild<QSplitter*>("SplitterBottom")->setSizes({500, 160});
        QTRY_VERIFY(Strip()->horizontalScrollBar()->isVisible());
        const int client = Strip()->viewport()->height();
        QTRY_COMPARE(Strip()->ThumbWidth(), std::max(32, client - 4));
    }

    // A big folder: every thumbnail, mark or rating that comes in changes one
    // row's data, and the strip must stay painted meanwhile (cells laid out,
    // not a blank row waiting for a new layout of every file).
    void stripStaysPaintedWhileRowsChange() {
        const QString dir = MakeFolder("big");
        const int files = 5000;  // more than one layout batch
        for (int i = 0; i < files; ++i) WriteText(dir + QString("/p%1.jpg").arg(i, 4, 10, QChar('0')), QByteArray());
        TImageEnFolderMView strip;
        strip.SetPixelsPerInch(96);
        strip.SetThumbSize(64);
        strip.resize(800, 90);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        strip.SetFolder(dir);
        QTRY_VERIFY(!strip.Listing());
        QCOMPARE(strip.ImageCount(), files);
        // The first cell's background, just inside its left edge.
        auto painted = [&] {
            const QImage shot = strip.viewport()->grab().toImage();
            return shot.pixelColor(6, 1) == QColor(38, 40, 43);
        };
        QTRY_VERIFY(painted());
        int blank = 0;
        for (int i = 0; i < 40; ++i) {
            const int row = (i * 97) % files;
            if (i % 2) strip.SetChecked(row, !strip.Checked(row));
            else strip.SetRating(strip.ImageFileName(row), TPhotoRating{1 + i % 5, TColorLabel::None});
            QCoreApplication::processEvents();
            blank += painted() ? 0 : 1;
        }
        QCOMPARE(blank, 0);
    }

    // More thumbnails arrive than the strip keeps in memory: the ones on
    // screen are the last to be dropped, so a repaint still shows them.
    void thumbnailsOnScreenOutliveTheRest() {
        const QString dir = MakeFolder("many");
        const int files = 1300;
        for (int i = 0; i < files; ++i)
            WritePhoto(dir + QString("/p%1.png").arg(i, 4, 10, QChar('0')), 8, 8, i < 20 ? Qt::red : Qt::blue);
        TImageEnFolderMView strip;
        strip.SetPixelsPerInch(96);
        strip.SetThumbSize(64);
        strip.SetSortBy(iesbFilename);
        strip.resize(400, 90);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip));
        strip.SetFolder(dir);
        QTRY_VERIFY(!strip.Listing());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int r = 0; r < strip.ImageCount(); ++r)
                    if (strip.ThumbState(r) == TThumbItem::Waiting) return false;
                return true;
            }(),
            60000);
        const int side = strip.CellSide();
        const QImage shot = strip.viewport()->grab().toImage();
        QCOMPARE(shot.pixelColor(4 + side / 2, side / 2), QColor(Qt::red));
    }

    void filterAndVideoMask() {
        const QString dir = MakeFolder("mixed");
        WritePhoto(dir + "/a.jpg", 20, 20, Qt::gray);
        WritePhoto(dir + "/b.png", 20, 20, Qt::gray);
        WriteText(dir + "/notes.txt", "not a photo");
        for (const char* v : {"clip.mp4", "clip.MOV", "x.m4v", "y.m2v", "z.avi", "w.mpg", "v.mpeg"})
            WriteText(dir + "/" + v, "video");
        WriteText(dir + "/.hidden.jpg", "hidden");
        SortByName();
        Open(dir);
        // The first entry is shown but not applied: only the video mask restricts.
        QVERIFY(form->Browser()->FilterComboBox1->count() > 3);
        QCOMPARE(form->Browser()->FilterComboBox1->currentIndex(), 0);
        QVERIFY(form->Browser()->FilterComboBox1->currentText().contains(QStringLiteral("*.jpg")));
        QVERIFY(Strip()->FileTypesMask().isEmpty());
        QCOMPARE(Names(), (QStringList{"a.jpg", "b.png", "notes.txt"}));
        WaitForThumbnails();
        QCOMPARE(Strip()->ThumbState(2), TThumbItem::Unreadable);  // shown as the broken-file icon

        // Choosing an entry applies its mask.
        const int png = form->Browser()->FilterComboBox1->findText(QStringLiteral("Portable Network Graphics"), Qt::MatchStartsWith);
        QVERIFY(png > 0);
        form->Browser()->FilterComboBox1->setCurrentIndex(png);
        emit form->Browser()->FilterComboBox1->activated(png);
        QTRY_VERIFY(!Strip()->Listing());
        QCOMPARE(Names(), QStringList{"b.png"});
        // Choosing the first entry lists every readable file, videos still out.
        form->Browser()->FilterComboBox1->setCurrentIndex(0);
        emit form->Browser()->FilterComboBox1->activated(0);
        QTRY_VERIFY(!Strip()->Listing());
        QCOMPARE(Names(), (QStringList{"a.jpg", "b.png"}));
    }

    void freedesktopCacheEntry() {
        const QString dir = MakeFolder("cache me");
        const QString photo = dir + "/über photo.jpg";
        WritePhoto(photo, 400, 300, Qt::darkCyan);
        WriteText(dir + "/broken.jpg", "\xFF\xD8\xFF not really");
        // Half an entry left by a worker that was killed (its process is gone).
        const QString leftover = home->Path(".cache/thumbnails/normal/.~tavelo-2147480000-1-0123.png");
        QVERIFY(IsTemporaryName(QFileInfo(leftover).fileName().toStdString()));
        QDir().mkpath(QFileInfo(leftover).path());
        WriteText(leftover, "half a png");
        Open(dir);
        WaitForThumbnails();
        QVERIFY(!QFile::exists(leftover));

        // The name is the MD5 of the percent-encoded file URI.
        const QByteArray uri = "file://" + photo.toUtf8().toPercentEncoding("/");
        QVERIFY(uri.contains("%C3%BCber%20photo.jpg"));
        const QString name = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
        const QString entry = home->Path(".cache/thumbnails/normal/" + name);
        QVERIFY2(QFile::exists(entry), qPrintable(entry));
        auto text = PngTextChunks(entry);
        QCOMPARE(text.value("Thumb::URI"), uri);
        QCOMPARE(text.value("Thumb::MTime").toLongLong(), QFileInfo(photo).lastModified().toSecsSinceEpoch());
        QImage thumb(entry);
        QCOMPARE(qMax(thumb.width(), thumb.height()), 128);
        QCOMPARE(QFile::permissions(entry) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // A file that cannot be read gets a failure entry of this program.
        const QString failName = QCryptographicHash::hash("file://" + (dir + "/broken.jpg").toUtf8().toPercentEncoding("/"),
                                                          QCryptographicHash::Md5)
                                     .toHex() +
                                 ".png";
        QVERIFY(QFile::exists(home->Path(".cache/thumbnails/fail/tavelo-2.5/" + failName)));

        // An entry whose MTime no longer matches is made again; a valid one is used as it is,
        // whoever wrote it.
        QImage stale(entry);
        {
            QFile f(photo);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        thumbs::TEntryInfo info;
        QImage read;
        QVERIFY(!thumbs::ReadEntry(entry, photo, read, &info));
        QImage other(128, 96, QImage::Format_RGB888);
        other.fill(Qt::magenta);
        QVERIFY(thumbs::WriteEntry(entry, photo, other));
        QVERIFY(thumbs::ReadEntry(entry, photo, read, &info));
        QCOMPARE(read.pixelColor(5, 5), QColor(Qt::magenta));
        text = PngTextChunks(entry);
        QCOMPARE(text.value("Thumb::MTime").toLongLong(), QFileInfo(photo).lastModified().toSecsSinceEpoch());
    }

    // A name that is not valid UTF-8 (a lone 0xE9, as old archives and other
    // systems' disks have) is listed with its bytes, shown with the
    // replacement character, thumbnailed into the shared cache under the URI
    // of its bytes, opened and keyed by the content of that very file.
    void namesThatAreNotUtf8AreListedAndOpened() {
        const QString dir = MakeFolder("names");
        WritePhoto(dir + "/plain.jpg", 60, 40, Qt::darkCyan);
        WritePhoto(dir + "/renamed.jpg", 80, 50, Qt::darkRed);
        const std::string bytes = LocalPath(dir) + "/caf\xE9.jpg";
        QCOMPARE(::rename(LocalPath(dir + "/renamed.jpg").c_str(), bytes.c_str()), 0);
        // Qt's own removal of the home folder cannot see the name: removed here.
        struct Unlink {
            std::string path;
            ~Unlink() { ::unlink(path.c_str()); }
        } unlinkAtEnd{bytes};
        Open(dir);
        QCOMPARE(Strip()->ImageCount(), 2);
        int row = -1;
        for (int r = 0; r < Strip()->ImageCount(); ++r)
            if (LocalPath(Strip()->ImageFileName(r)) == bytes) row = r;
        QVERIFY(row >= 0);
        const QString path = Strip()->ImageFileName(row);
        QCOMPARE(DisplayName(QFileInfo(path).fileName()), QString("caf") + QChar(0xFFFD) + QString(".jpg"));
        WaitForThumbnails();
        QCOMPARE(Strip()->ThumbState(row), TThumbItem::Ready);
        const QByteArray uri = "file://" + QByteArray::fromStdString(bytes).toPercentEncoding("/");
        QVERIFY(uri.endsWith("/caf%E9.jpg"));
        const QString entry = home->Path(".cache/thumbnails/normal/" +
                                         QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png");
        QVERIFY2(QFile::exists(entry), qPrintable(entry));
        QCOMPARE(PngTextChunks(entry).value("Thumb::URI"), uri);

        form->OpenPhoto(path);
        QTRY_VERIFY_WITH_TIMEOUT(form->Viewer()->NewImageView->TheFileName == path &&
                                     form->Photo()->ImageIsLoadedAndUpdated,
                                 20000);
        QVERIFY(!form->Viewer()->NewImageView->HasFailure());
        QCOMPARE(form->Viewer()->NewImageView->Params().Width, 80);
        QCOMPARE(form->Photo()->CurrentFileMD5Hash.toStdString(), FileMD5Hex(bytes));
        QVERIFY2(form->windowTitle().contains(QString("caf") + QChar(0xFFFD)), qPrintable(form->windowTitle()));
    }

    void thumbnailsOfProfiledPhotosAreSrgb() {
        // The same pixels once with an Adobe RGB profile and once without one.
        const QString dir = MakeFolder("icc");
        QImage img(64, 48, QImage::Format_RGB888);
        img.fill(QColor(200, 60, 50));
        QVERIFY(img.save(dir + "/plain.jpg", nullptr, 95));
        img.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        QVERIFY(img.save(dir + "/adobe.jpg", nullptr, 95));
        const thumbs::TThumbResult plain = thumbs::MakeThumbnail(dir + "/plain.jpg", 128);
        const thumbs::TThumbResult adobe = thumbs::MakeThumbnail(dir + "/adobe.jpg", 128);
        QVERIFY(plain.ok && adobe.ok);
        QCOMPARE(adobe.original, QSize(64, 48));
        const QColor p = plain.image.pixelColor(30, 20), a = adobe.image.pixelColor(30, 20);
        QVERIFY2(std::abs(p.red() - 200) <= 3 && std::abs(p.green() - 60) <= 3, qPrintable(p.name()));
        // In sRGB this Adobe RGB red is about (231, 57, 46): much redder than the same numbers unconverted.
        QVERIFY2(std::abs(a.red() - 231) <= 6 && std::abs(a.green() - 57) <= 6 && std::abs(a.blue() - 46) <= 6,
                 qPrintable(a.name()));
        // The cached thumbnail holds the converted pixels.
        const thumbs::TThumbResult cached = thumbs::MakeThumbnail(dir + "/adobe.jpg", 128);
        QVERIFY(cached.fromCache);
        QCOMPARE(cached.image.pixelColor(30, 20), a);
    }

    // Transparency survives the worker's pipe and the cache, so the strip can
    // draw the chessboard behind it.
    void thumbnailsKeepTransparency() {
        const QString dir = MakeFolder("alpha");
        QImage img(80, 60, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        for (int y = 20; y < 40; ++y)
            for (int x = 30; x < 50; ++x) img.setPixelColor(x, y, QColor(0, 160, 0));
        QVERIFY(img.save(dir + "/clip.png"));
        Open(dir);
        WaitForThumbnails();
        const QImage* shown = Strip()->Thumbnail(0);
        QVERIFY(shown && shown->hasAlphaChannel());
        const double k = shown->width() / 80.0;
        QCOMPARE(shown->pixelColor(1, 1).alpha(), 0);
        QCOMPARE(shown->pixelColor(int(40 * k), int(30 * k)), QColor(0, 160, 0));
        const thumbs::TThumbResult cached = thumbs::MakeThumbnail(dir + "/clip.png", 128);
        QVERIFY(cached.fromCache && cached.image.hasAlphaChannel());
        QCOMPARE(cached.image.pixelColor(1, 1).alpha(), 0);
    }

    // A file replaced under its name gets its new thumbnail: copied over in
    // place (seen when it is chosen) or another file renamed onto its name
    // (seen by the folder's watcher).
    void replacedFileGetsANewThumbnail() {
        const QString dir = MakeFolder("replace");
        WritePhoto(dir + "/a.jpg", 60, 40, Qt::red);
        WritePhoto(dir + "/b.jpg", 60, 40, Qt::red);
        SortByName();
        Open(dir);
        WaitForThumbnails();
        auto centre = [&](int row) {
            const QImage* img = Strip()->Thumbnail(row);
            return img && !img->isNull() ? img->pixelColor(img->width() / 2, img->height() / 2) : QColor();
        };
        auto blue = [&](int row) { const QColor c = centre(row); return c.isValid() && c.blue() > 200 && c.red() < 60; };
        QVERIFY(!blue(0) && !blue(1));
        QTest::qWait(1100);  // a later second, as a real replacement comes

        QImage img(40, 60, QImage::Format_RGB888);
        img.fill(Qt::blue);
        QVERIFY(img.save(dir + "/new.jpg"));
        const QByteArray bytes = [&] {
            QFile f(dir + "/new.jpg");
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        {
            QFile over(dir + "/a.jpg");  // as cp does: the same file, new bytes
            QVERIFY(over.open(QIODevice::WriteOnly | QIODevice::Truncate));
            over.write(bytes);
        }
        Strip()->SetSelectedImage(1);
        Strip()->SetSelectedImage(0);
        QTRY_VERIFY_WITH_TIMEOUT(blue(0), 20000);

        QVERIFY(::rename(QFile::encodeName(dir + "/new.jpg").constData(), QFile::encodeName(dir + "/b.jpg").constData()) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(Strip()->ImageCount() == 2 && blue(1), 20000);
    }

    // Failure entries in the shared cache: none for empty files or files of
    // no image type, and a bounded number for one folder of damaged photos.
    void failureEntriesAreBounded() {
        const QString dir = MakeFolder("fails");
        for (int i = 0; i < 5; ++i) WriteText(dir + QString("/empty%1.jpg").arg(i), QByteArray());
        WriteText(dir + "/notes.txt", "not a picture");
        WriteText(dir + "/data.bin", QByteArray(100, 'x'));
        const int damaged = thumbs::kFailureEntriesPerFolder + 40;
        for (int i = 0; i < damaged; ++i) WriteText(dir + QString("/bad%1.jpg").arg(i, 3, 10, QChar('0')), "\xFF\xD8 junk");
        int entries = 0;
        for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files)) {
            QVERIFY(!thumbs::MakeThumbnail(fi.filePath(), 128).ok);
            if (QFile::exists(thumbs::FailPath(fi.filePath()))) {
                QVERIFY2(fi.fileName().startsWith("bad"), qPrintable(fi.fileName()));
                ++entries;
            }
        }
        QCOMPARE(entries, thumbs::kFailureEntriesPerFolder);
    }

    void crashingThumbnailerLeavesTheWindowAlive() {
        qputenv("TAVELO_THUMBNAILER_CRASH_ON", "boom");
        qputenv("TAVELO_THUMBNAILER_HANG_ON", "hang");
        form = std::make_unique<TMainForm>();  // its workers see the variables
        Strip()->Pool()->TimeLimitMs = 4000;  // a good photo stays far below it on a busy machine
        const QString dir = MakeFolder("crash");
        WritePhoto(dir + "/a.jpg", 50, 40, Qt::red);
        WritePhoto(dir + "/boom.jpg", 50, 40, Qt::green);
        WritePhoto(dir + "/c.jpg", 50, 40, Qt::blue);
        WritePhoto(dir + "/hang.jpg", 50, 40, Qt::blue);
        SortByName();
        Open(dir);
        WaitForThumbnails();
        QVERIFY(form->isVisible());
        QCOMPARE(Names(), (QStringList{"a.jpg", "boom.jpg", "c.jpg", "hang.jpg"}));
        QCOMPARE(Strip()->ThumbState(1), TThumbItem::Unreadable);
        QCOMPARE(Strip()->ThumbState(3), TThumbItem::Unreadable);  // stopped at its time limit
        QCOMPARE(Strip()->ThumbState(0), TThumbItem::Ready);
        QCOMPARE(Strip()->ThumbState(2), TThumbItem::Ready);  // a new worker took over
        QVERIFY(form->Browser()->IsKnownUnreadable(dir + "/boom.jpg"));
        QVERIFY(form->Browser()->IsKnownUnreadable(dir + "/hang.jpg"));
        QVERIFY(!form->Browser()->IsKnownUnreadable(dir + "/a.jpg"));
        // No failure entry: the file is refused for this session only.
        QVERIFY(!QFile::exists(thumbs::FailPath(dir + "/boom.jpg")));

        // Choosing it shows the load error in the viewer instead of decoding it in the window.
        Strip()->SetSelectedImage(1);
        QTRY_VERIFY(form->Viewer()->NewImageView->HasFailure());
        QCOMPARE(form->Viewer()->NewImageView->FailureName(), QStringLiteral("boom.jpg"));
        QCOMPARE(form->Viewer()->NewImageView->FailureReason(),
                 QString("This image could not be loaded.\nReading this file stopped the "
                         "thumbnail maker twice (signal %1).").arg(SIGABRT));

        // Read again, it keeps its icon without another worker dying on it.
        Strip()->ReadFolder();
        QTRY_VERIFY(!Strip()->Listing());
        QCOMPARE(Strip()->ThumbState(1), TThumbItem::Unreadable);
    }

    // Workers killed from outside while they make thumbnails: no good photo
    // is refused for it.
    void workersKilledFromOutsideBlameNoPhoto() {
        const QString dir = MakeFolder("killed");
        for (int i = 0; i < 40; ++i) WritePhoto(dir + QString("/p%1.jpg").arg(i, 2, 10, QChar('0')), 900, 700, Qt::darkCyan);
        Open(dir);
        // Every worker this program has, killed every 60 ms for 2 s.
        const QString self = QString::number(QCoreApplication::applicationPid());
        QElapsedTimer t;
        t.start();
        int kills = 0;
        while (t.elapsed() < 2000) {
            for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
                QFile stat("/proc/" + pid + "/stat");
                if (!stat.open(QIODevice::ReadOnly)) continue;
                const QList<QByteArray> f = stat.readAll().split(' ');
                if (f.size() > 3 && f[1] == "(tavelo-thumbnai)" && f[3] == self.toLatin1())
                    kills += ::kill(pid.toInt(), SIGKILL) == 0;
            }
            QTest::qWait(60);
        }
        QVERIFY(kills > 0);
        WaitForThumbnails();
        for (int r = 0; r < Strip()->ImageCount(); ++r) {
            QVERIFY2(!form->Browser()->IsKnownUnreadable(Strip()->ImageFileName(r)), qPrintable(Strip()->ImageFileName(r)));
        }
    }
};

TAVELO_APP_TEST_MAIN(tst_Browser)
#include "tst_Browser.moc"
