// The adjustment column in the real window: a full round trip through the
// adjustment store, undo with the keyboard, and the interactive crop.
#include <QSplitter>
#include <QScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

#include "AppTest.h"
#include "WindowTest.h"
#include "PhotoFixtures.h"
#include "app/browse/PhotoLoader.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/CropTool.h"
#include "app/edit/CurrentPhoto.h"
#include "app/edit/EditHistory.h"
#include "app/edit/Panels.h"
#include "app/browse/BrowserPane.h"
#include "app/edit/ViewerPane.h"
#include "app/shell/Actions.h"
#include "app/shell/StatusBar.h"
#include "app/shell/TitleBar.h"
#include "app/shell/MainForm.h"
#include "app/widgets/CategoryPanel.h"
#include "app/widgets/ColorCurveEditor.h"
#include "app/widgets/ImageView.h"
#include "core/effects/EffectsList.h"

using namespace tavelo;
using namespace tavelo::test;

// Each slot gets its own main window, started in init and stopped in cleanup, and the photos it
// needs are written into dir.
class tst_EditWindow : public QObject, public WindowTest {
    Q_OBJECT

    QString Photo(const char* name, int w, int h) {
        // Writes a w by h JPEG whose red rises from left to right and green from top to bottom, so
        // pixels differ by position. For example, at x = 32 of 64 the red is 32 * 255 / 64 = 127.
        // Returns the path under dir.
        const QString path = dir + "/" + name;
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 90));
        WriteBytes(path, MakeJpeg(img));
        return path;
    }

private slots:
    void init() {
        StartWindow();
        // The crop hint counts as already shown, so turning on the crop tool raises no message in
        // slots that are not looking for one. interactiveCrop clears it on purpose.
        TCropTool::CropHintShown = true;
    }
    void cleanup() {
        StopWindow();
    }

    // A value is set in every slot and the photo is left for b, which stores the chain. The file
    // must hold twelve enabled items, and reopening a must bring every control back as it was set.
    void roundTripThroughTheStore() {
        const QString a = Photo("a.jpg", 64, 48), b = Photo("b.jpg", 40, 30);
        QVERIFY(Open(a));
        QVERIFY(form->Adjustments()->panelRight->isEnabled());
        Box("edtExposure")->setText("40");
        Box("edtGamma2")->setText("1.5");
        Box("edtInputMid")->setText("100");
        Box("edtSat")->setText("-30");
        Box("edtBlue")->setText("-15");
        // The range picked here reads back as index 7 after the round trip, so the check below
        // compares the stored values rather than the item picked.
        form->findChild<QComboBox*>("cmbHSL_Range")->setCurrentIndex(4);
        Box("edtHue")->setText("12");
        form->Adjustments()->Curve->IEColorCurve1->AddPoint(128, 160);
        form->findChild<QCheckBox*>("chEnableSepia")->setChecked(true);
        Box("edtIntensityLens")->setText("-20");
        Box("edtRotateAngle")->setText("2.5");
        Box("edtCropLeft")->setText("3");
        // The turn comes after the left crop margin of 3 is set, which is why that margin reads
        // back as the bottom one.
        form->Viewer()->btTurnLeft->click();
        form->Viewer()->btAutoEnhance3->click();
        // The curve is kept in its string form so the reopened curve can be compared as a whole.
        const std::string curve = form->Adjustments()->Curve->IEColorCurve1->WriteCurveToStr();

        QVERIFY(Open(b));  // leaving a stores its chain
        QCOMPARE(Box("edtExposure")->text(), QString("0"));
        QVERIFY(!form->Viewer()->btTurnLeft->isChecked());
        const QString stored = StoredChainPath(a);
        QVERIFY(QFileInfo::exists(stored));
        TIEImageEffectsList file;
        file.LoadFromFile(stored.toStdString());
        // One item per slot, each enabled because each was changed above. The loop's message names
        // the index that fails.
        QCOMPARE(file.Count(), 12);
        for (int i = 0; i < 12; ++i) QVERIFY2(file.Items(i).Enabled, qPrintable(QString::number(i)));

        QVERIFY(Open(a));
        QCOMPARE(Box("edtExposure")->text(), QString("40"));
        QCOMPARE(form->findChild<QSlider*>("trkExposure")->value(), 40);
        QCOMPARE(Box("edtGamma2")->text(), QString("1.5"));
        QCOMPARE(Box("edtInputMid")->text(), QString("100"));
        QCOMPARE(Box("edtSat")->text(), QString("-30"));
        QCOMPARE(Box("edtBlue")->text(), QString("-15"));
        QCOMPARE(form->findChild<QComboBox*>("cmbHSL_Range")->currentIndex(), 7);  // "Custom"
        QCOMPARE(Box("edtHue")->text(), QString("12"));
        QCOMPARE(form->Adjustments()->Curve->IEColorCurve1->WriteCurveToStr(), curve);
        QVERIFY(form->findChild<QCheckBox*>("chEnableSepia")->isChecked());
        QCOMPARE(Box("edtIntensityLens")->text(), QString("-20"));
        QCOMPARE(Box("edtRotateAngle")->text(), QString("2.5"));
        // The turn to the left took the left margin to the bottom (the crop follows the photo).
        QCOMPARE(Box("edtCropBottom")->text(), QString("3"));
        // The viewer's button and the shared turn-left action must both show the turn, so the two
        // stay in step.
        QVERIFY(form->Viewer()->btTurnLeft->isChecked() && form->Actions()->Get(TActionId::ActionTurnLeft)->isChecked());
        QVERIFY(form->Viewer()->btAutoEnhance3->isChecked());
        for (int i = 0; i < 12; ++i) QVERIFY(form->Photo()->Chain()->Items(i).Enabled);
    }

    // The window is shown and exposed so key clicks reach it. Seal ends the contrast step, so the
    // turn is a step of its own. Ctrl+Z then undoes the turn and then the contrast, and Ctrl+Y and
    // Ctrl+Shift+Z redo them in the same order.
    void undoWithTheKeyboard() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(Open(Photo("a.jpg", 64, 48)));
        Box("edtContrast")->setText("25");
        form->Photo()->History()->Seal();
        form->Viewer()->btTurnRight->click();
        QCOMPARE(form->Photo()->History()->ActionUndo->text(), QString("Undo Rotate"));
        // Focus leaves the contrast box before the keys are pressed.
        View().setFocus();
        QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!form->Viewer()->btTurnRight->isChecked());
        QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Box("edtContrast")->text(), QString("0"));
        QVERIFY(!form->Photo()->Chain()->Items(slotLight).Enabled);
        QTest::keyClick(form.get(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(Box("edtContrast")->text(), QString("25"));
        QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(form->Viewer()->btTurnRight->isChecked());
        // A right turn is held in the turn slot as -90 degrees.
        QCOMPARE(form->Photo()->Chain()->Items(slotTurn).Rotate_Angle, -90.0);
    }

    // A top margin of 9 is set first, so the check can show that turning on the tool clears the
    // boxes to zero and selects the whole 120 x 80 frame, with its 120 / 80 = 1.5 aspect ratio.
    void interactiveCrop() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(Open(Photo("a.jpg", 120, 80)));
        Box("edtCropTop")->setText("9");
        TCropTool::CropHintShown = false;
        form->Viewer()->btCrop->click();
        // The instruction once per run; the crop boxes start from the whole frame.
        QTRY_COMPARE(int(watcher->seen.size()), 1);
        QCOMPARE(watcher->seen[0].text, TCropTool::Instruction());
        QCOMPARE(Box("edtCropTop")->text(), QString("0"));
        QCOMPARE(View().Selection(), QRect(0, 0, 120, 80));
        QCOMPARE(View().SelectionAspectRatio, 1.5);
        // The selection (12, 8, 60, 40) on a 120 x 80 photo gives a right margin of 120 - 12 - 60
        // = 48 and a bottom margin of 80 - 8 - 40 = 32. Return applies it and clears the
        // selection.
        View().SetSelection(QRect(12, 8, 60, 40));
        QTest::keyClick(form.get(), Qt::Key_Return);
        QCOMPARE(Box("edtCropLeft")->text(), QString("12"));
        QCOMPARE(Box("edtCropTop")->text(), QString("8"));
        QCOMPARE(Box("edtCropRight")->text(), QString("48"));
        QCOMPARE(Box("edtCropBottom")->text(), QString("32"));
        QVERIFY(View().Selection().isEmpty());
        QVERIFY(form->Viewer()->SpeedButton4_->isChecked());
        // Escape leaves the crop as it is; no second instruction.
        form->Viewer()->btCrop->click();
        View().SetSelection(QRect(1, 1, 30, 20));
        // Escape on a second selection keeps the zeros the start wrote, not the 1 that the new
        // selection would give.
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QCOMPARE(Box("edtCropLeft")->text(), QString("0"));  // the start wrote zeros
        QVERIFY(View().Selection().isEmpty());
        QCOMPARE(int(watcher->seen.size()), 1);
    }

    // Not a check: with TAVELO_SHOTS set, saves the window with every panel open.
    void screenshots() {
        // The slot is skipped unless TAVELO_SHOTS holds a file prefix. The photo comes from
        // TAVELO_SHOT_PHOTO, and the shots are saved as prefix-top, -mid and -end PNGs.
        const QByteArray out = qgetenv("TAVELO_SHOTS");
        if (out.isEmpty()) QSKIP("TAVELO_SHOTS not set");
        const QString src = qEnvironmentVariable("TAVELO_SHOT_PHOTO");
        QVERIFY(Open(src));
        form->resize(1400, 1000);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        Box("edtExposure")->setText("30");
        Box("edtSat")->setText("40");
        form->findChild<QComboBox*>("cmbHSL_Range")->setCurrentIndex(1);
        form->Adjustments()->Curve->IEColorCurve1->AddPoint(90, 60);
        form->findChild<QCheckBox*>("chEnableSepia")->setChecked(true);
        // Every category panel is expanded before the relayout, so the column is at its full
        // height when it is scrolled.
        for (TCategoryPanel* p : form->Adjustments()->CategoryPanels()) p->SetCollapsed(false);
        form->Adjustments()->RelayoutRightPanel();
        // The waits give rendering and layout time to settle before each grab.
        QTest::qWait(1500);
        form->grab().save(QString::fromLocal8Bit(out) + "-top.png");
        // The column is scrolled to half its range and then to the end, with a grab after each.
        form->Adjustments()->panelRight->verticalScrollBar()->setValue(form->Adjustments()->panelRight->verticalScrollBar()->maximum() / 2);
        QTest::qWait(300);
        form->grab().save(QString::fromLocal8Bit(out) + "-mid.png");
        form->Adjustments()->panelRight->verticalScrollBar()->setValue(form->Adjustments()->panelRight->verticalScrollBar()->maximum());
        QTest::qWait(300);
        form->grab().save(QString::fromLocal8Bit(out) + "-end.png");
    }
};

TAVELO_APP_TEST_MAIN(tst_EditWindow)
#include "tst_EditWindow.moc"
