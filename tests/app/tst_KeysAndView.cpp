// Keys, view and panels as a photographer meets them: the arrow keys step
// through photos wherever the focus is (but in a text box), the size line
// follows the edits, before/after is fitted and steady, disabled controls
// look disabled, and the photo shown last is chosen again at the next start.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "AppTest.h"
#include "PhotoFixtures.h"
#include "WindowTest.h"
#include "app/edit/CurrentPhoto.h"
#include "app/i18n/Translate.h"
#include "app/shell/Actions.h"
#include "app/edit/RawPanel.h"
#include "app/shell/StatusBar.h"
#include "app/widgets/CategoryPanel.h"
#include "app/widgets/ImageView.h"
#include "core/effects/EffectsList.h"
#include "core/i18n/Translation.h"

using namespace tavelo;
using namespace tavelo::test;

namespace {

// The brightest grey level among a widget's pixels.
int Brightest(QWidget* w) {
    const QImage img = w->grab().toImage();
    int best = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) best = std::max(best, qGray(img.pixel(x, y)));
    return best;
}

// Pixels that are clearly red.
int RedPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++n;
        }
    return n;
}

}  // namespace

class tst_KeysAndView : public QObject, public WindowTest {
    Q_OBJECT

    QString Jpeg(const char* name, int w, int h) {
        const QString path = dir + "/" + name;
        WriteBytes(path, MakeJpeg(CornerMarked(w, h)));
        return path;
    }
    void ShowFolder() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->Browser()->FolderMView1->SetFolder(dir);
        QTRY_VERIFY_WITH_TIMEOUT(!form->Browser()->FolderMView1->Listing(), 10000);
    }
    QString Selected() { return form->Browser()->FileAt(form->Browser()->Selected()); }

private slots:
    void init() { StartWindow(); }
    void cleanup() { StopWindow(); }

    // After a click on a slider or a panel header, Right is the next photo;
    // in a text box it moves the cursor; Home and End go to the ends.
    void arrowKeysStepThroughPhotos() {
        Jpeg("a.jpg", 30, 20), Jpeg("b.jpg", 30, 20), Jpeg("c.jpg", 30, 20);
        ShowFolder();
        // In the strip's order (the folder's own).
        const QString a = form->Browser()->FileAt(0), b = form->Browser()->FileAt(1), c = form->Browser()->FileAt(2);
        form->Browser()->FolderMView1->SetSelectedImage(0);
        QTRY_COMPARE_WITH_TIMEOUT(View().TheFileName, a, 10000);
        TCategoryPanel* light = form->findChild<TCategoryPanel*>("catpanBrightnessContrastExposure");
        QVERIFY(light);
        light->SetCollapsed(false);
        QTest::qWait(100);
        QSlider* slider = form->findChild<QSlider*>("trkExposure");
        QTest::mouseClick(slider, Qt::LeftButton, {}, slider->rect().center());
        const int position = slider->value();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_Right);
        QCOMPARE(slider->value(), position);
        QTRY_COMPARE_WITH_TIMEOUT(Selected(), b, 5000);
        // The RAW panel's sliders take no focus either.
        for (QSlider* s : form->findChildren<QSlider*>()) QCOMPARE(s->focusPolicy(), Qt::NoFocus);
        QTest::keyClick(form.get(), Qt::Key_End);
        QTRY_COMPARE(Selected(), c);
        QTest::keyClick(form.get(), Qt::Key_Home);
        QTRY_COMPARE(Selected(), a);
        // A text box keeps its keys.
        QLineEdit* box = Box("edtExposure");
        box->setFocus();
        box->setText("12");
        box->setCursorPosition(2);
        QTest::keyClick(box, Qt::Key_Left);
        QCOMPARE(box->cursorPosition(), 1);
        QCOMPARE(Selected(), a);
    }

    // Space marks everywhere but in the folder path box.
    void spaceMarksButNotInThePathBox() {
        Jpeg("a.jpg", 30, 20);
        ShowFolder();
        form->Browser()->FolderMView1->SetSelectedImage(0);
        QLineEdit* path = form->Browser()->edPath_;
        path->setFocus();
        QTest::keyClick(path, Qt::Key_Space);
        QCOMPARE(form->Browser()->FolderMView1->CheckedCount(), 0);
        View().setFocus();
        QTest::keyClick(&View(), Qt::Key_Space);
        QCOMPARE(form->Browser()->FolderMView1->CheckedCount(), 1);
        QLineEdit* zoom = form->findChild<QLineEdit*>("EdZoomPrepare");
        zoom->setFocus();
        QTest::keyClick(zoom, Qt::Key_Space);
        QCOMPARE(form->Browser()->FolderMView1->CheckedCount(), 0);
    }

    // The size line gives the photo's full size after its adjustments,
    // following each edit.
    void sizeLineFollowsTheEdits() {
        QVERIFY(Open(Jpeg("a.jpg", 160, 100)));
        QLabel* info = form->StatusBar()->lblImageInfo;
        QVERIFY2(info->text().endsWith("160x100"), qPrintable(info->text()));
        Box("edtCropLeft")->setText("30");
        Box("edtCropBottom")->setText("10");
        QTRY_VERIFY2(info->text().endsWith("130x90"), qPrintable(info->text()));
        form->Viewer()->btTurnLeft->click();
        QTRY_VERIFY2(info->text().endsWith("90x130"), qPrintable(info->text()));
    }

    // Disabled controls look disabled: the sepia panel's sliders, boxes and
    // labels while its box is unticked.
    void disabledSepiaControlsLookDisabled() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(Open(Jpeg("a.jpg", 40, 30)));
        form->findChild<TCategoryPanel*>("catpanSepia")->SetCollapsed(false);
        QTest::qWait(100);
        QCheckBox* sepia = form->findChild<QCheckBox*>("chEnableSepia");
        QWidget* box = Box("edtHueSepia");
        QWidget* slider = form->findChild<QSlider*>("trkHueSepia");
        QVERIFY(box && slider);
        QVERIFY(!sepia->isChecked() && !box->isEnabled());
        QTest::qWait(50);
        const int offBox = Brightest(box), offSlider = Brightest(slider);
        sepia->setChecked(true);
        QVERIFY(box->isEnabled());
        QTest::qWait(50);
        const int onBox = Brightest(box), onSlider = Brightest(slider);
        QVERIFY2(onBox - offBox >= 60, qPrintable(QString("%1 %2").arg(onBox).arg(offBox)));
        QVERIFY2(onSlider - offSlider >= 30, qPrintable(QString("%1 %2").arg(onSlider).arg(offSlider)));
    }

    // Before/after of a cropped photo shows the whole photo fitted as the
    // after view is (not a magnified middle), and stays while the key is held
    // even when its repeat comes as release and press pairs.
    void beforeAfterFittedAndSteady() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QSize port = View().viewport()->size();
        // Three times the view: fitted, the red corner (a quarter of each side) shows.
        const int w = port.width() * 3 / 2 * 2, h = port.height() * 3 / 2 * 2;
        QVERIFY(Open(Jpeg("a.jpg", std::min(w, 1500), std::min(h, 1500))));
        const int pw = View().Bitmap().Width(), ph = View().Bitmap().Height();
        Box("edtCropLeft")->setText(QString::number(pw * 2 / 3));
        Box("edtCropTop")->setText(QString::number(ph * 2 / 3));
        QTRY_VERIFY(View().Bitmap().Width() < pw / 2);
        QCOMPARE(RedPixels(View().viewport()->grab().toImage()), 0);
        View().setFocus();
        QTest::keyPress(&View(), Qt::Key_Backslash);
        QVERIFY(View().ShowBefore());
        const QImage before = View().viewport()->grab().toImage();
        QVERIFY2(RedPixels(before) > 100, qPrintable(QString::number(RedPixels(before))));
        // The image lies inside the view: its corners are the surround.
        QCOMPARE(before.pixelColor(0, 0), View().Background());
        // A repeat as a release with a press right after: no flash back.
        QTest::keyRelease(&View(), Qt::Key_Backslash);
        QVERIFY(View().ShowBefore());
        QTest::qWait(20);
        QTest::keyPress(&View(), Qt::Key_Backslash);
        QTest::qWait(150);
        QVERIFY(View().ShowBefore());
        QTest::keyRelease(&View(), Qt::Key_Backslash);
        QTRY_VERIFY(!View().ShowBefore());
    }

    // German and Polish: the levels captions, the curve's "All" channel, the
    // filter entries that are not format names, and the backup question.
    void captionsInGermanAndPolish_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("expected");  // input, output, all, common graphics, all files, system
        QTest::newRow("de") << "de" << QStringList{"Tonwertspreizung", "Tonwertumfang", "Alle", "Gängige Bildformate (",
                                                   "Alle Dateien (*.*)", "Neuinstallation des Systems"};
        QTest::newRow("pl") << "pl" << QStringList{"Poziomy wejściowe", "Poziomy wyjściowe", "Wszystkie",
                                                   "Popularne formaty graficzne (", "Wszystkie pliki (*.*)",
                                                   "ponownej instalacji systemu."};
    }
    void captionsInGermanAndPolish() {
        QFETCH(QString, code);
        QFETCH(QStringList, expected);
        form.reset();
        LoadTranslationsFromFile(TAVELO_SOURCE_DIR "/resources/transl.dt", code.toStdString());
        form = std::make_unique<TMainForm>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->findChild<QLabel*>("lblInputLevels")->text(), expected[0]);
        QCOMPARE(form->findChild<QLabel*>("lblOutputLevels")->text(), expected[1]);
        QCOMPARE(form->findChild<QComboBox*>("cmbChannel")->itemText(0), expected[2]);
        QComboBox* filter = form->Browser()->FilterComboBox1;
        QVERIFY2(filter->itemText(0).startsWith(expected[3]), qPrintable(filter->itemText(0)));
        QCOMPARE(filter->itemText(1), expected[4]);
        form->Photo()->PickBackupFolder = [] { return QString(); };
        watcher->answer = [](QDialog* d) { d->reject(); };
        form->Actions()->Get(TActionId::ActionExportAdjustments)->trigger();
        QTRY_COMPARE(int(watcher->seen.size()), 1);
        QVERIFY2(watcher->seen[0].text.contains(expected[5]), qPrintable(watcher->seen[0].text));
        QVERIFY(!watcher->seen[0].text.contains("Windows"));
        LoadTranslationsFromFile(TAVELO_SOURCE_DIR "/resources/transl.dt", "en");
    }

    // The photo shown last is chosen again at the next start; a folder
    // without one opens on its first photo.
    void lastPhotoChosenAgain() {
        Jpeg("a.jpg", 30, 20), Jpeg("b.jpg", 30, 20);
        auto restart = [&] {
            form.reset();
            form = std::make_unique<TMainForm>();
            form->resize(1200, 800);
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        };
        form.reset();
        QVERIFY(WriteFile(home->Config(), ("[General]\nOpenFile_RecentFolder=" + dir + "\n").toUtf8()));
        restart();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Browser()->FolderMView1->Listing() && form->Browser()->Count() == 2, 10000);
        const QString a = form->Browser()->FileAt(0), b = form->Browser()->FileAt(1);
        QTRY_COMPARE_WITH_TIMEOUT(View().TheFileName, a, 10000);  // no photo remembered: the first
        form->Browser()->FolderMView1->SetSelectedImage(1);
        QTRY_COMPARE_WITH_TIMEOUT(View().TheFileName, b, 10000);
        form->SaveSettingsInRegistry();
        restart();
        QTRY_COMPARE_WITH_TIMEOUT(View().TheFileName, b, 10000);
        QCOMPARE(Selected(), b);
    }
};

TAVELO_APP_TEST_MAIN(tst_KeysAndView)
#include "tst_KeysAndView.moc"
