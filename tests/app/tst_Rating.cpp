// Culling in the window: rating keys on the selected thumbnails, undo, the sidecars
// they write, the rating filter and "Mark rated", damaged sidecars and folders that
// cannot be written.
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>

#include "../common/ReadOnlyFolder.h"
#include "AppTest.h"
#include "app/browse/BrowserPane.h"
#include "app/browse/RatingPane.h"
#include "app/edit/CurrentPhoto.h"
#include "app/edit/EditHistory.h"
#include "app/edit/ViewerPane.h"
#include "app/shell/Actions.h"
#include "app/shell/MainForm.h"
#include "app/shell/StatusBar.h"
#include "app/widgets/FolderTree.h"
#include "app/widgets/ImageView.h"
#include "app/widgets/ThumbnailStrip.h"
#include "core/base/AtomicFile.h"
#include "core/i18n/Translation.h"
#include "core/io/PhotoRating.h"

using namespace tavelo;
using namespace tavelo::test;

namespace {

void WritePhoto(const QString& path, QColor c) {
    QImage img(40, 30, QImage::Format_RGB888);
    img.fill(c);
    QVERIFY(img.save(path, "JPG", 90));
}

TPhotoRating OnDisk(const QString& photo) { return ReadPhotoRating(photo.toStdString()).value; }

}  // namespace

class tst_Rating : public QObject {
    Q_OBJECT
    std::unique_ptr<FreshHome> home;
    std::unique_ptr<ModalWatcher> watcher;
    std::unique_ptr<TMainForm> form;
    QString dir;

    TImageEnFolderMView* Strip() const { return form->Browser()->FolderMView1; }
    TRatingPane* Ratings() const { return form->Browser()->Ratings(); }

    void MakeFolder(int n) {
        dir = home->Path("shoot");
        QDir().mkpath(dir);
        for (int i = 0; i < n; ++i) WritePhoto(File(i), QColor::fromHsv(i * 40, 200, 200));
    }
    QString File(int i) const { return dir + QStringLiteral("/p%1.jpg").arg(i); }
    void Open() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->Browser()->IEFolderTree1->SetFolder(dir);
        QTRY_COMPARE(Strip()->Folder(), dir);
        QTRY_VERIFY(Strip()->RatingsRead());
        form->Browser()->cmbSort->setCurrentIndex(1);
        form->Browser()->cmbSortChange();
    }
    void Select(std::initializer_list<int> rows) {
        Strip()->SetSelectedImage(*rows.begin());
        for (int r : rows)
            Strip()->selectionModel()->select(Strip()->model()->index(r, 0), QItemSelectionModel::Select);
        Strip()->setFocus();
    }
    void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(QApplication::focusWidget(), k, m); }
    int RatingOf(int row) const { return Strip()->Rating(row).rating; }
    QStringList Names() const {
        QStringList n;
        for (int r = 0; r < Strip()->ImageCount(); ++r) n << QFileInfo(Strip()->ImageFileName(r)).fileName();
        return n;
    }
    void SetFilter(TRatingFilter f) {
        Ratings()->cmbRatingFilter->setCurrentIndex(int(f));
        Ratings()->cmbRatingFilterChange();
    }

private slots:
    void init() {
        home = std::make_unique<FreshHome>();
        watcher = std::make_unique<ModalWatcher>();
        form = std::make_unique<TMainForm>();
    }
    void cleanup() {
        if (form) Ratings()->WaitForWrites();
        form.reset();
        watcher.reset();
        home.reset();
    }

    // Each key on one and on three selected photos: the strip changes at once, the
    // sidecar follows; the same key again takes the value off; each change is one undo step.
    void keysOnOneAndOnThreePhotos() {
        MakeFolder(4);
        Open();
        Select({0});
        // The strip has the new value when the key's handler returns; the sidecar follows
        // on the writer's thread.
        QSignalSpy written(Ratings(), &TRatingPane::sidecarWritten);
        QElapsedTimer clock;
        clock.start();
        Key(Qt::Key_3);
        const double toStrip = clock.nsecsElapsed() / 1e6;
        QCOMPARE(RatingOf(0), 3);
        QVERIFY(written.wait(5000));
        qInfo("key to strip %.2f ms, key to sidecar written %.1f ms", toStrip, clock.nsecsElapsed() / 1e6);
        QCOMPARE(written.at(0).at(1).toBool(), true);
        QCOMPARE(OnDisk(File(0)).rating, 3);
        QVERIFY(QFileInfo::exists(File(0) + ".xmp"));
        Key(Qt::Key_3);
        QCOMPARE(RatingOf(0), 0);

        Select({1, 2, 3});
        const std::pair<Qt::Key, int> stars[] = {{Qt::Key_5, 5}, {Qt::Key_1, 1}, {Qt::Key_X, -1}, {Qt::Key_X, 0},
                                                 {Qt::Key_4, 4}, {Qt::Key_0, 0}, {Qt::Key_2, 2}};
        for (auto [key, want] : stars) {
            Key(key);
            for (int r : {1, 2, 3}) QCOMPARE(RatingOf(r), want);
            QCOMPARE(RatingOf(0), 0);
        }
        // Labels: 6 to 9 are red, yellow, green and blue; again takes it off.
        const std::pair<Qt::Key, TColorLabel> labels[] = {{Qt::Key_6, TColorLabel::Red},
                                                          {Qt::Key_7, TColorLabel::Yellow},
                                                          {Qt::Key_8, TColorLabel::Green},
                                                          {Qt::Key_9, TColorLabel::Blue},
                                                          {Qt::Key_9, TColorLabel::None},
                                                          {Qt::Key_8, TColorLabel::Green}};
        for (auto [key, want] : labels) {
            Key(key);
            for (int r : {1, 2, 3}) QCOMPARE(Strip()->Rating(r).label, want);
        }
        QCOMPARE(RatingOf(1), 2);  // labels leave the stars alone
        Ratings()->WaitForWrites();
        for (int r : {1, 2, 3}) {
            QCOMPARE(OnDisk(File(r)).rating, 2);
            QCOMPARE(OnDisk(File(r)).label, TColorLabel::Green);
        }

        // A mixed selection: the key sets the value on all of them.
        Select({0, 1});
        Key(Qt::Key_2);
        QCOMPARE(RatingOf(0), 2);
        QCOMPARE(RatingOf(1), 2);

        // Undo goes back one change at a time, in the strip and in the sidecars; redo again.
        QCOMPARE(form->Photo()->History()->ActionUndo->text(), QString("Undo Rating"));
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(RatingOf(0), 0);
        QCOMPARE(RatingOf(1), 2);
        QCOMPARE(form->Photo()->History()->ActionUndo->text(), QString("Undo Color Label"));
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Strip()->Rating(2).label, TColorLabel::None);
        Key(Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Strip()->Rating(2).label, TColorLabel::Green);
        Ratings()->WaitForWrites();
        QCOMPARE(OnDisk(File(0)).rating, 0);
        QCOMPARE(OnDisk(File(2)).label, TColorLabel::Green);

        // The menu entries do what the keys do.
        Select({3});
        form->Actions()->Get(TActionId::ActionRating4)->trigger();
        QCOMPARE(RatingOf(3), 4);
        form->Actions()->Get(TActionId::ActionLabelRed)->trigger();
        QCOMPARE(Strip()->Rating(3).label, TColorLabel::Red);
        QCOMPARE(form->Actions()->Menu(TMenuId::MenuRating)->menuAction()->text(), QString("Rating"));
        QCOMPARE(form->Actions()->Menu(TMenuId::MenuColorLabel)->menuAction()->text(), QString("Color Label"));
    }

    // In a text box the keys type; elsewhere they rate.
    void keysTypeInTextBoxes() {
        MakeFolder(2);
        Open();
        Select({0});
        QLineEdit* box = form->Viewer()->EdZoomPrepare;
        box->setFocus();
        box->selectAll();
        Key(Qt::Key_4);
        Key(Qt::Key_X);
        QCOMPARE(box->text(), QString("4x"));
        QCOMPARE(RatingOf(0), 0);
        // The folder path box is read-only: nothing to type there, so the key rates.
        form->Browser()->edPath_->setFocus();
        Key(Qt::Key_4);
        QCOMPARE(RatingOf(0), 4);
    }

    // Ratings other programs wrote are read with the folder; the filter shows the photos
    // that pass, "Mark rated" marks them, and the filter is remembered.
    void filterAndMarkRated() {
        MakeFolder(5);
        WritePhotoRating(File(0).toStdString(), 3, std::nullopt);
        WritePhotoRating(File(1).toStdString(), -1, std::nullopt);
        WritePhotoRating(File(2).toStdString(), 5, TColorLabel::Green);
        // The other sidecar naming, as another program writes it.
        WriteFileAtomic((dir + "/p3.xmp").toStdString(),
                        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/"
                        "22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/"
                        "1.0/\" xmp:Rating=\"1\" xmp:Label=\"Red\"/></rdf:RDF></x:xmpmeta>");
        Open();
        QCOMPARE(Names(), QStringList({"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"}));  // no sidecars
        QCOMPARE(RatingOf(0), 3);
        QCOMPARE(RatingOf(1), -1);
        QCOMPARE(RatingOf(2), 5);
        QCOMPARE(RatingOf(3), 1);
        QCOMPARE(Strip()->Rating(3).label, TColorLabel::Red);

        // "All": Mark rated marks the photos with a star or more.
        form->Actions()->Get(TActionId::ActionMarkRated)->trigger();
        QCOMPARE(form->Browser()->MarkedFiles(), QStringList({File(0), File(2), File(3)}));
        QCOMPARE(form->StatusBar()->Label14->text(), QString("Marked: 3 from 5"));

        const std::pair<TRatingFilter, QStringList> cases[] = {
            {TRatingFilter::Rejected, {"p1.jpg"}},
            {TRatingFilter::Stars1OrMore, {"p0.jpg", "p2.jpg", "p3.jpg"}},
            {TRatingFilter::Stars3OrMore, {"p0.jpg", "p2.jpg"}},
            {TRatingFilter::Stars5, {"p2.jpg"}},
            {TRatingFilter::Unrated, {"p4.jpg"}},
            {TRatingFilter::Green, {"p2.jpg"}},
            {TRatingFilter::Red, {"p3.jpg"}},
            {TRatingFilter::Blue, {}},
            {TRatingFilter::All, {"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"}}};
        for (const auto& [filter, names] : cases) {
            SetFilter(filter);
            QCOMPARE(Names(), names);
            QCOMPARE(form->Browser()->lblNoFiles2->isVisibleTo(form.get()), names.isEmpty());
        }

        // With a filter, Mark rated marks exactly the photos shown; the export takes those.
        SetFilter(TRatingFilter::Stars3OrMore);
        form->Actions()->Get(TActionId::ActionMarkRated)->trigger();
        QCOMPARE(form->Browser()->MarkedFiles(), QStringList({File(0), File(2)}));

        // A photo rated out of the filter leaves the strip; the next one takes its place.
        Select({0});
        QTRY_COMPARE(form->Viewer()->NewImageView->TheFileName, File(0));
        Key(Qt::Key_1);
        QCOMPARE(Names(), QStringList({"p2.jpg"}));
        QCOMPARE(Strip()->SelectedImage(), 0);
        QTRY_COMPARE(form->Viewer()->NewImageView->TheFileName, File(2));
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Names(), QStringList({"p0.jpg", "p2.jpg"}));

        // The filter is a setting: the next window starts with it, and reads with it.
        Ratings()->WaitForWrites();
        form->FormCloseQuery();
        form.reset();
        form = std::make_unique<TMainForm>();
        QCOMPARE(Ratings()->cmbRatingFilter->currentIndex(), int(TRatingFilter::Stars3OrMore));
        Open();
        QCOMPARE(Names(), QStringList({"p0.jpg", "p2.jpg"}));
    }

    // A sidecar that cannot be parsed is reported once and never overwritten; the
    // rating set in the window stays for the session.
    void damagedSidecar() {
        MakeFolder(2);
        const QByteArray garbage = "<x:xmpmeta><rdf:RDF broken";
        WriteFileAtomic((File(0) + ".xmp").toStdString(), garbage.toStdString());
        QSignalSpy messages(Ratings(), &TRatingPane::statusMessage);
        Open();
        QTRY_COMPARE(messages.count(), 1);
        QVERIFY(form->StatusBar()->lblMessage->toolTip().contains(File(0) + ".xmp"));
        form->Browser()->RereadStrip();
        QTRY_VERIFY(!Strip()->Listing());
        QTRY_VERIFY(Strip()->RatingsRead());
        QCOMPARE(messages.count(), 1);  // once only

        QSignalSpy written(Ratings(), &TRatingPane::sidecarWritten);
        Select({0});
        Key(Qt::Key_4);
        QTRY_COMPARE(written.count(), 1);
        QCOMPARE(written.at(0).at(1).toBool(), false);
        QCOMPARE(RatingOf(0), 4);
        QVERIFY(form->StatusBar()->lblMessage->toolTip().startsWith("The rating could not be saved: "));
        QCOMPARE(QByteArray::fromStdString(ReadWholeFile((File(0) + ".xmp").toStdString())), garbage);
    }

    // A folder that cannot be written: the rating stays in the strip, the failure is told.
    void readOnlyFolder() {
        MakeFolder(2);
        Open();
        fixture::ReadOnlyFolder ro(dir.toStdString());
        if (!ro.ok) QSKIP("no way to make a folder read-only here");
        QSignalSpy written(Ratings(), &TRatingPane::sidecarWritten);
        Select({0, 1});
        Key(Qt::Key_5);
        QTRY_COMPARE(written.count(), 2);
        QCOMPARE(written.at(0).at(1).toBool(), false);
        QCOMPARE(RatingOf(0), 5);
        QCOMPARE(RatingOf(1), 5);
        QVERIFY(form->StatusBar()->lblMessage->text().startsWith("The rating could not be saved: "));
        QVERIFY(!QFileInfo::exists(File(0) + ".xmp"));
    }

    // Ratings survive closing the window and opening the folder again.
    void ratingsSurviveARestart() {
        MakeFolder(3);
        Open();
        Select({0, 2});
        Key(Qt::Key_4);
        Key(Qt::Key_7);
        Select({1});
        Key(Qt::Key_X);
        form->FormCloseQuery();
        form.reset();
        form = std::make_unique<TMainForm>();
        Open();
        QCOMPARE(RatingOf(0), 4);
        QCOMPARE(RatingOf(1), -1);
        QCOMPARE(RatingOf(2), 4);
        QCOMPARE(Strip()->Rating(2).label, TColorLabel::Yellow);
    }

    // The captions follow the interface language.
    void translated() {
        LoadTranslationsFromFile(TAVELO_SOURCE_DIR "/resources/transl.dt", "en");
        form = std::make_unique<TMainForm>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        SetFilter(TRatingFilter::Stars4OrMore);
        for (QAction* a : form->Actions()->LanguageActions())
            if (a->text() == "Deutsch") a->trigger();
        QCOMPARE(form->Actions()->Menu(TMenuId::MenuRating)->title(), QString("Bewertung"));
        QCOMPARE(form->Actions()->Menu(TMenuId::MenuColorLabel)->title(), QString("Farbmarkierung"));
        QCOMPARE(form->Actions()->Get(TActionId::ActionMarkRated)->text(), QString("Bewertete markieren"));
        QCOMPARE(form->Actions()->Get(TActionId::ActionRating1)->text(), QString("1 Stern"));
        QCOMPARE(form->Actions()->Get(TActionId::ActionLabelGreen)->text(), QString("Grün"));
        QCOMPARE(Ratings()->lblRatingFilter->text(), QString("Bewertung:"));
        QCOMPARE(Ratings()->cmbRatingFilter->currentIndex(), int(TRatingFilter::Stars4OrMore));
        QCOMPARE(Ratings()->cmbRatingFilter->currentText(), QString("Ab 4 Sternen"));
        QCOMPARE(Ratings()->cmbRatingFilter->itemText(int(TRatingFilter::Unrated)), QString("Unbewertet"));
        for (QAction* a : form->Actions()->LanguageActions())
            if (a->text() == "English") a->trigger();
        QCOMPARE(Ratings()->cmbRatingFilter->currentText(), QString("4 stars or more"));
    }
};

QTEST_MAIN(tst_Rating)
#include "tst_Rating.moc"
