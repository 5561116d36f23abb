// The adjustment column and the tool bar's slot buttons against a stand-in
// photo: every table row typed into, loading after a reopen, the special
// controls, Set Defaults, undo and redo, and the crop arithmetic.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "AppTest.h"
#include "EditTestHost.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/ControlTable.h"
#include "app/edit/CropTool.h"
#include "app/edit/EditHistory.h"
#include "app/edit/Panels.h"
#include "app/edit/ToolbarSlots.h"
#include "app/widgets/CategoryPanel.h"
#include "app/widgets/ColorCurveEditor.h"
#include "app/widgets/Ruler.h"
#include "core/base/EIEException.h"
#include "core/base/Stream.h"
#include "core/effects/ValueText.h"
#include "core/i18n/Translation.h"

using namespace tavelo;
using tavelo::test::TTestEditHost;

namespace {

// The column, the tool bar's buttons and commands, a history and a stand-in photo.
struct Rig {
    // The window is declared first, so it exists before the widgets that take it as parent. Qt
    // parent ownership deletes those widgets with it, and findChild in W searches under it.
    QWidget window;
    TAdjustmentColumn* column = new TAdjustmentColumn(&window);
    QToolButton* turnLeft = new QToolButton(&window);
    QToolButton* turnRight = new QToolButton(&window);
    QToolButton* auto1 = new QToolButton(&window);
    QToolButton* auto2 = new QToolButton(&window);
    QToolButton* auto3 = new QToolButton(&window);
    QAction* turnNone = new QAction(&window);
    QAction* turnLeftCmd = new QAction(&window);
    QAction* turnRightCmd = new QAction(&window);
    // The tool bar gets its eight controls in a fixed order: the two turn buttons, the three
    // auto-enhance buttons, then the three turn commands. The tests below rely on that order.
    TToolbarSlots* toolbar =
        new TToolbarSlots({turnLeft, turnRight, auto1, auto2, auto3, turnNone, turnLeftCmd, turnRightCmd}, &window);
    TEditHistory history;
    TTestEditHost host;
    QStringList errors;

    // The history and host are wired to both the column and the tool bar before host.Load() runs.
    // The first load therefore goes through fully connected controls.
    Rig() {
        column->SetHistory(&history);
        toolbar->SetHistory(&history);
        column->SetHost(&host);
        toolbar->SetHost(&host);
        // As the window does: a turn's moved crop margins show in the crop boxes.
        toolbar->CropMoved = [this] { column->Crop->Load(&host.Slot(slotCrop)); };
        // Collects reported messages so that gammaBox can count them instead of a dialog
        // appearing.
        column->ErrorReporter = [this](const QString& t) { errors << t; };
        host.Load();  // a photo without stored adjustments
    }
    // Looks up a control by object name anywhere under the window. A missing name aborts the whole
    // run with qFatal rather than returning null. T defaults to QLineEdit, the type of the boxes.
    template <class T = QLineEdit>
    T* W(const char* name) {
        T* w = window.findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
};

// Finds a table row by its box name with a linear search over AdjustmentRows(), aborting with
// qFatal when no row matches.
const TControlRow& RowOf(const char* box) {
    for (const TControlRow& s : AdjustmentRows())
        if (qstrcmp(s.box, box) == 0) return s;
    qFatal("no row %s", box);
}

}  // namespace

// Each test function gets a fresh Rig from init and loses it in cleanup, so no control or history
// state carries from one test to the next.
class TestEditPanels : public QObject {
    Q_OBJECT
    std::unique_ptr<Rig> rig;

private slots:
    void init() {
        // gammaBox and angleBox change the separator per data row, so it is put back to '.' before
        // every test.
        SetDecimalSeparator('.');
        TCropTool::CropHintShown = true;
        rig = std::make_unique<Rig>();
    }
    void cleanup() { rig.reset(); }

    void newPhotoIsNeutral() {
        // Loading a disabled chain creates nothing; the first edit creates twelve disabled slots.
        QVERIFY(!rig->host.Chain()->Enabled());
        // Creates the effect slots that the first edit would create.
        rig->host.UpdateEffectSlots();
        QCOMPARE(rig->host.Chain()->Count(), 12);
        for (int i = 0; i < 12; ++i) {
            // Slot i must hold the operation at position i of kEffectSlotOperations.
            QCOMPARE(rig->host.Slot(i).Operation, kEffectSlotOperations[size_t(i)]);
            QVERIFY2(!rig->host.Slot(i).Enabled, qPrintable(QString::number(i)));
        }
    }

    // Every box-and-slider row of the table with an integer, a value past the
    // slider's end, text that is no number and "00".
    void typingIntoEveryBox_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        for (const TControlRow& s : AdjustmentRows()) {
            // Gamma and angle rows take decimal text and have their own data-driven tests below.
            if (s.kind == TRowKind::Gamma || s.kind == TRowKind::Angle) continue;
            // Crop rows get 37. Other rows get a value a third of the way into the slider range; a
            // slider of -100..100 gives -100 + 200/3 = -34.
            const int inside = s.kind == TRowKind::Crop ? 37 : s.SliderMin() + (s.SliderMax() - s.SliderMin()) / 3;
            for (const QString& t :
                 {QString::number(inside), QString::number(s.SliderMax() + 50), QString("abc"), QString("00")})
                QTest::newRow(qPrintable(QString("%1 %2").arg(s.box, t))) << QString(s.box) << t;
        }
    }
    // One typed text per run. The expected field value, slider position, enabled flag and
    // scheduling are all derived from the row and the text.
    void typingIntoEveryBox() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        const TControlRow& s = RowOf(qPrintable(box));
        // Counts preview schedules so that exactly one can be expected per typed text.
        const int before = rig->host.schedules;
        rig->W(s.box)->setText(text);
        bool isInt = false;
        const int typed = text.toInt(&isInt);
        // Text that is no integer, such as "abc", is expected to leave the field's fallback. "00"
        // parses as 0.
        const int value = isInt ? typed : int(s.Field().fallback);
        TIEImageEffect& e = rig->host.Slot(s.slot);
        // Levels fields keep only the low byte of the typed value; typing 305 would store 305 &
        // 0xFF = 49.
        QCOMPARE(s.Field().get(e), s.kind == TRowKind::Levels ? (value & 0xFF) : value);
        // The slider shows the value clamped to its range, so SliderMax()+50 shows as SliderMax().
        if (s.slider) QCOMPARE(rig->W<QSlider>(s.slider)->value(), std::clamp(value, s.SliderMin(), s.SliderMax()));
        if (s.kind == TRowKind::Lens) QCOMPARE(e.OtherEffect_Method, 23);
        if (s.kind == TRowKind::Levels) {
            auto* levels = rig->column->Levels;
            // The row's position among the levels rows, taken as a pointer difference. This needs
            // s to be an element of the array RowsOfSlot returns. Positions 0–2 map to the input
            // ruler's grips and 3–5 to the output ruler's, with index % 3 as the grip.
            const int index = int(&s - RowsOfSlot(slotLevels).data());
            TRulerBox* ruler = index < 3 ? levels->rulLevelsIn : levels->rulLevelsOut;
            QCOMPARE(ruler->GripPosition(index % 3), double(value));  // unreduced
        }
        // Exact text comparison; the sepia values alone never enable their slot.
        QCOMPARE(e.Enabled, s.slot != slotSepia && text != QLatin1String(s.Field().neutral));
        // One deferred schedule per edit, and the skip guard is cleared once the handler returns.
        QCOMPARE(rig->host.schedules, before + 1);
        QVERIFY(!rig->host.lastImmediate);
        QVERIFY(!rig->host.skip);
        // Moving the slider writes the box, whose handler writes the field.
        if (s.slider) {
            // SliderMax()-1 differs from the clamped position left by the overlong text, so
            // setValue really moves the slider and emits valueChanged.
            rig->W<QSlider>(s.slider)->setValue(s.SliderMax() - 1);
            QCOMPARE(rig->W(s.box)->text(), QString::number(s.SliderMax() - 1));
            QCOMPARE(s.Field().get(rig->host.Slot(s.slot)), s.SliderMax() - 1);
        }
    }

    void gammaBox_data() {
        QTest::addColumn<char>("separator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("gamma");  // < 0: not a number
        QTest::addColumn<int>("slider");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("1.5") << '.' << "1.5" << 1.5 << 15 << true;
        QTest::newRow("1,5 with comma locale") << ',' << "1,5" << 1.5 << 15 << true;
        QTest::newRow("1.0 is not neutral") << '.' << "1.0" << 1.0 << 10 << true;
        // 2.79 is 27.9 tenths, and the slider shows 27: the fraction is cut, not rounded.
        QTest::newRow("fraction cut") << '.' << "2.79" << 2.79 << 27 << true;
        // Rejected text leaves the slider at its starting 10 tenths, that is gamma 1.0.
        QTest::newRow("abc") << '.' << "abc" << -1.0 << 10 << false;
        // With a point separator a comma is not accepted for gamma.
        QTest::newRow("1,5 with point locale") << '.' << "1,5" << -1.0 << 10 << false;
    }
    void gammaBox() {
        QFETCH(char, separator);
        QFETCH(QString, text);
        QFETCH(double, gamma);
        QFETCH(int, slider);
        QFETCH(bool, enabled);
        SetDecimalSeparator(separator);
        // The slider runs in tenths over the field's range 0.1 .. 10.
        QCOMPARE(rig->W<QSlider>("trkGamma2")->minimum(), 1);
        QCOMPARE(rig->W<QSlider>("trkGamma2")->maximum(), 100);
        rig->W("edtGamma2")->setText(text);
        QVERIFY(!rig->host.skip);
        if (gamma < 0) {
            // Reported; neither slider nor field changed, no slot created.
            QCOMPARE(rig->errors.size(), 1);
            // The slider still shows its starting 10 tenths.
            QCOMPARE(rig->W<QSlider>("trkGamma2")->value(), 10);
            QVERIFY(!rig->host.Chain()->Enabled());
            return;
        }
        QVERIFY(rig->errors.isEmpty());
        QCOMPARE(rig->host.Slot(slotLight).BrightnessContrastExposure_Gamma, gamma);
        QCOMPARE(rig->W<QSlider>("trkGamma2")->value(), slider);
        QCOMPARE(rig->host.Slot(slotLight).Enabled, enabled);
        // The slider writes the shortest form with the user's separator.
        rig->W<QSlider>("trkGamma2")->setValue(25);
        QCOMPARE(rig->W("edtGamma2")->text(), QString("2") + QChar(separator) + "5");
        // 100 tenths is 10.0, written without a fraction as "10".
        rig->W<QSlider>("trkGamma2")->setValue(100);
        QCOMPARE(rig->W("edtGamma2")->text(), QString("10"));
    }

    void angleBox_data() {
        QTest::addColumn<char>("separator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("angle");
        QTest::addColumn<int>("slider");
        QTest::addColumn<bool>("enabled");
        // Unlike gamma, the angle box accepts either separator whatever the locale.
        for (char sep : {'.', ','}) {
            const QString l = sep == '.' ? " (point locale)" : " (comma locale)";
            QTest::newRow(qPrintable("2,5" + l)) << sep << "2,5" << 2.5 << 25 << true;
            QTest::newRow(qPrintable("2.5" + l)) << sep << "2.5" << 2.5 << 25 << true;
        }
        // 45 lies outside the slider's -10..10 range. The field keeps 45 while the slider stops at
        // its maximum of 100.
        QTest::newRow("45") << '.' << "45" << 45.0 << 100 << true;
        // -3.25 is -32.5 tenths and the slider shows -33, so the angle slider rounds where the
        // gamma slider cuts.
        QTest::newRow("-3.25") << '.' << "-3.25" << -3.25 << -33 << true;
        // Zero written in either separator form disables the slot. "00" and "abc" also give angle
        // 0, yet they leave the slot enabled.
        QTest::newRow("0,0") << '.' << "0,0" << 0.0 << 0 << false;
        QTest::newRow("0.0") << '.' << "0.0" << 0.0 << 0 << false;
        QTest::newRow("00") << '.' << "00" << 0.0 << 0 << true;
        QTest::newRow("abc") << '.' << "abc" << 0.0 << 0 << true;
    }
    void angleBox() {
        QFETCH(char, separator);
        QFETCH(QString, text);
        QFETCH(double, angle);
        QFETCH(int, slider);
        QFETCH(bool, enabled);
        SetDecimalSeparator(separator);
        // The slider runs in tenths over the field's range -10 .. 10.
        QCOMPARE(rig->W<QSlider>("trkAngle")->minimum(), -100);
        QCOMPARE(rig->W<QSlider>("trkAngle")->maximum(), 100);
        rig->W("edtRotateAngle")->setText(text);
        const TIEImageEffect& e = rig->host.Slot(slotStraighten);
        QCOMPARE(e.Rotate_Angle, angle);
        QCOMPARE(rig->W<QSlider>("trkAngle")->value(), slider);
        QCOMPARE(e.Enabled, enabled);
        // Any typed angle also sets crop-after-rotate, its crop algorithm and fast antialiasing on
        // the straighten slot.
        QVERIFY(e.Rotate_AndCrop);
        QCOMPARE(e.Rotate_CropAlgorithm, TIECropAlgorithm(iecaAngledPhoto));
        QCOMPARE(e.Rotate_Antialias, TIEAntialiasMode(ierFast));
        // -5 tenths is written as "-0.5" with the user's separator, keeping the leading zero.
        rig->W<QSlider>("trkAngle")->setValue(-5);
        QCOMPARE(rig->W("edtRotateAngle")->text(), QString("-0") + QChar(separator) + "5");
        QCOMPARE(rig->host.Slot(slotStraighten).Rotate_Angle, -0.5);
    }

    void rangeBoxes() {
        // "Shadows" with three zero boxes enables colour balance.
        rig->W<QComboBox>("cmbRGB_Range")->setCurrentIndex(1);
        // The colour balance range field takes the combo index directly.
        QCOMPARE(rig->host.Slot(slotColorBalance).RGB_Range, 1);
        QVERIFY(rig->host.Slot(slotColorBalance).Enabled);
        // "Red" writes its hue range and shows the ruler, but the range alone enables nothing.
        auto* hsl = rig->W<QComboBox>("cmbHSL_Range");
        hsl->setCurrentIndex(1);
        // The "Red" range runs from 335 past 360 round to 25, so the minimum hue is larger than
        // the maximum.
        QCOMPARE(rig->host.Slot(slotReplaceColor).HSL_MinHue, 335);
        QCOMPARE(rig->host.Slot(slotReplaceColor).HSL_MaxHue, 25);
        QVERIFY(!rig->host.Slot(slotReplaceColor).Enabled);
        QVERIFY(!rig->column->ReplaceColor->RulerHueRange->isHidden());
        QVERIFY(!rig->column->ReplaceColor->Image1->isHidden());
        // "Custom" keeps the grips; a grip move writes its rounded position.
        hsl->setCurrentIndex(7);
        QCOMPARE(rig->host.Slot(slotReplaceColor).HSL_MinHue, 335);
        rig->column->ReplaceColor->RulerHueRange->SetGripPosition(1, 40.6);
        QCOMPARE(rig->host.Slot(slotReplaceColor).HSL_MaxHue, 41);
        // Index 0 clears both hues and hides the ruler again.
        hsl->setCurrentIndex(0);
        QCOMPARE(rig->host.Slot(slotReplaceColor).HSL_MinHue, 0);
        QCOMPARE(rig->host.Slot(slotReplaceColor).HSL_MaxHue, 0);
        QVERIFY(rig->column->ReplaceColor->RulerHueRange->isHidden());
    }

    void levelsGripsWriteBoxes() {
        auto* levels = rig->column->Levels;
        levels->rulLevelsIn->SetGripPosition(1, 100.6);  // the middle grip is rounded
        QCOMPARE(rig->W("edtInputMid")->text(), QString("101"));
        QCOMPARE(int(rig->host.Slot(slotLevels).Levels_MidTone), 101);
        levels->rulLevelsIn->SetGripPosition(0, 20.9);  // the others are cut
        QCOMPARE(rig->W("edtInputLow")->text(), QString("20"));
        // The output ruler cuts its value too: 200.7 becomes 200. Grip moves alone enable the
        // levels slot.
        levels->rulLevelsOut->SetGripPosition(1, 200.7);
        QCOMPARE(int(rig->host.Slot(slotLevels).Levels_OutHighlight), 200);
        QVERIFY(rig->host.Slot(slotLevels).Enabled);
    }

    void curveEditor() {
        TIEColorCurveEditor* ed = rig->column->Curve->IEColorCurve1;
        // Gives the editor a real size before ToWidget maps curve coordinates to the pixels
        // clicked below.
        ed->resize(261, 261);
        // A click on the plot adds a point.
        const QPointF at = ed->ToWidget(64, 100);
        QTest::mouseClick(ed, Qt::LeftButton, {}, at.toPoint());
        // The two end points plus the clicked one.
        QCOMPARE(ed->PointCount(), 3);
        const TIEImageEffect& e = rig->host.Slot(slotCurve);
        QVERIFY(e.Enabled);
        // The slot stores exactly the editor's own text form of the curve.
        QCOMPARE(QString::fromStdString(e.ColorCurve_CurvePoints), QString::fromStdString(ed->WriteCurveToStr()));
        // A channel's own curve is written with the channel it was drawn on.
        rig->W<QComboBox>("cmbChannel")->setCurrentIndex(2);
        QCOMPARE(int(e.ColorCurve_Channel), 2);
        // The newly chosen channel shows its own curve, which starts with only the end points.
        QCOMPARE(ed->PointCount(), 2);
        // x runs 8, 16, …, 248: 31 additions on top of 2 end points would make 33. The cap of 32
        // leaves the last addition out.
        for (int x = 8; x < 255; x += 8) ed->AddPoint(x, x);
        QCOMPARE(ed->PointCount(), 32);  // full
        QCOMPARE(ed->AddPoint(250, 10), -1);
        while (ed->PointCount() > 2) ed->RemovePoint(1);
        QVERIFY(!ed->RemovePoint(1));  // the end points stay
        // Dragging the master curve's point off the editor removes it: identity again.
        rig->W<QComboBox>("cmbChannel")->setCurrentIndex(0);
        const QPointF p = ed->ToWidget(64, 100);
        QTest::mousePress(ed, Qt::LeftButton, {}, p.toPoint());
        // The move event is built by hand so that it carries the held left button. It goes 60
        // pixels below the editor's bottom edge.
        QMouseEvent move(QEvent::MouseMove, QPointF(p.x(), ed->height() + 60), ed->mapToGlobal(QPointF(p.x(), ed->height() + 60)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ed, &move);
        QTest::mouseRelease(ed, Qt::LeftButton, {}, p.toPoint());
        QCOMPARE(ed->PointCount(), 2);
        // An empty point list is the identity curve, and with it the slot is disabled.
        QVERIFY(e.ColorCurve_CurvePoints.empty());
        QVERIFY(!e.Enabled);
    }

    void autoEnhanceGroup() {
        // An auto-enhance button schedules an immediate preview rather than a deferred one.
        rig->auto2->click();
        QCOMPARE(rig->host.Slot(slotAutoEnhance).AutoEnhance_Method, 1);
        QVERIFY(rig->host.Slot(slotAutoEnhance).Enabled);
        QVERIFY(rig->host.lastImmediate);
        rig->auto3->click();
        // The three auto-enhance buttons act as an exclusive group.
        QVERIFY(!rig->auto2->isChecked());
        QCOMPARE(rig->host.Slot(slotAutoEnhance).AutoEnhance_Method, 4);
        rig->auto3->click();  // lifted: -1 and disabled
        QCOMPARE(rig->host.Slot(slotAutoEnhance).AutoEnhance_Method, -1);
        QVERIFY(!rig->host.Slot(slotAutoEnhance).Enabled);
    }

    void turnLeftThenRight() {
        rig->turnLeft->click();
        // A left turn is +90 degrees, and the matching menu command is checked with its button.
        QCOMPARE(rig->host.Slot(slotTurn).Rotate_Angle, 90.0);
        QVERIFY(rig->turnLeftCmd->isChecked());
        rig->turnRight->click();
        QVERIFY(!rig->turnLeft->isChecked());
        QCOMPARE(rig->host.Slot(slotTurn).Rotate_Angle, -90.0);
        QVERIFY(rig->turnRightCmd->isChecked());
        // Turns never crop and use fast antialiasing.
        QVERIFY(!rig->host.Slot(slotTurn).Rotate_AndCrop);
        QCOMPARE(rig->host.Slot(slotTurn).Rotate_Antialias, TIEAntialiasMode(ierFast));
        rig->turnRight->click();  // lifted
        QCOMPARE(rig->host.Slot(slotTurn).Rotate_Angle, 0.0);
        QVERIFY(!rig->host.Slot(slotTurn).Enabled);
        // With no turn, the "none" command is the checked one.
        QVERIFY(rig->turnNone->isChecked());
        rig->turnLeftCmd->trigger();  // the menu command puts its button down
        QVERIFY(rig->turnLeft->isChecked());
        QCOMPARE(rig->host.Slot(slotTurn).Rotate_Angle, 90.0);
    }

    // Edit every panel, leave the photo and open it again: every control as it was.
    void reopenRestoresEveryControl() {
        QStringList boxes;
        // n rises by one per row so each box gets a different value. Crop rows take n itself;
        // others take SliderMin()+n clamped, so a -100..100 slider at n=3 gets -97.
        int n = 3;
        for (const TControlRow& s : AdjustmentRows()) {
            if (s.kind == TRowKind::Gamma || s.kind == TRowKind::Angle) continue;
            const int v = s.kind == TRowKind::Crop ? n : std::clamp(s.SliderMin() + n, s.SliderMin(), s.SliderMax());
            rig->W(s.box)->setText(QString::number(v));
            boxes << s.box;
            ++n;
        }
        rig->W("edtGamma2")->setText("2.5");
        rig->W("edtRotateAngle")->setText("-1.5");
        rig->W<QCheckBox>("chEnableSepia")->setChecked(true);
        rig->W<QComboBox>("cmbRGB_Range")->setCurrentIndex(3);
        rig->W<QComboBox>("cmbHSL_Range")->setCurrentIndex(1);  // "Red"
        rig->column->Curve->IEColorCurve1->AddPoint(100, 140);
        rig->turnRight->click();
        rig->auto1->click();
        QMap<QString, QString> texts;
        // Snapshots every box's text, the curve and all twelve enabled flags to compare after the
        // reopen.
        for (const QString& b : boxes + QStringList{"edtGamma2", "edtRotateAngle"}) texts[b] = rig->W(qPrintable(b))->text();
        const std::string curve = rig->column->Curve->IEColorCurve1->WriteCurveToStr();
        std::vector<bool> flags;
        for (int i = 0; i < 12; ++i) flags.push_back(rig->host.Slot(i).Enabled);

        // Leave the photo: a photo without adjustments shows everything neutral.
        TMemoryStream stored;
        // The chain is saved into memory before being disabled. A disabled chain makes Load show a
        // photo without adjustments.
        rig->host.Chain()->SaveToStream(stored);
        rig->host.Chain()->SetEnabled(false);
        rig->host.Load();
        QCOMPARE(rig->W("edtExposure")->text(), QString("0"));
        QVERIFY(!rig->W<QCheckBox>("chEnableSepia")->isChecked());
        QVERIFY(!rig->turnRight->isChecked() && rig->turnNone->isChecked());
        QVERIFY(rig->W<QSlider>("trkHueSepia")->value() == 181 && !rig->W<QSlider>("trkHueSepia")->isEnabled());
        QVERIFY(rig->column->ReplaceColor->RulerHueRange->isHidden());
        QCOMPARE(rig->W<QComboBox>("cmbHSL_Range")->currentIndex(), 0);
        // Reopen it: its chain comes back from its file form.
        stored.SetPosition(0);
        rig->host.Chain()->SetEnabled(true);
        rig->host.Chain()->LoadFromStream(stored);
        // Inverts the flags of the slots from slotLight onwards before Load. The final loop
        // passing shows Load derives each enabled flag from the values, not from the stored flag.
        for (int i = slotLight; i < 12; ++i) rig->host.Slot(i).Enabled = !flags[size_t(i)];  // not trusted
        rig->host.Load();

        for (const auto& [b, t] : texts.asKeyValueRange()) QCOMPARE(rig->W(qPrintable(b))->text(), t);
        for (const QString& b : boxes) {
            const TControlRow& s = RowOf(qPrintable(b));
            if (s.slider)
                QCOMPARE(rig->W<QSlider>(s.slider)->value(), std::clamp(texts[b].toInt(), s.SliderMin(), s.SliderMax()));
        }
        QCOMPARE(rig->W<QSlider>("trkGamma2")->value(), 25);
        // -1.5 degrees is -15 tenths.
        QCOMPARE(rig->W<QSlider>("trkAngle")->value(), -15);
        QVERIFY(rig->W<QCheckBox>("chEnableSepia")->isChecked());
        QVERIFY(rig->W<QSlider>("trkHueSepia")->isEnabled());
        QCOMPARE(rig->W<QComboBox>("cmbRGB_Range")->currentIndex(), 3);
        // A named hue range comes back as "Custom" with its grips.
        QCOMPARE(rig->W<QComboBox>("cmbHSL_Range")->currentIndex(), 7);
        QCOMPARE(rig->column->ReplaceColor->RulerHueRange->GripPosition(0), 335.0);
        QCOMPARE(rig->column->ReplaceColor->RulerHueRange->GripPosition(1), 25.0);
        QVERIFY(!rig->column->ReplaceColor->RulerHueRange->isHidden());
        QCOMPARE(rig->column->Curve->IEColorCurve1->WriteCurveToStr(), curve);
        QVERIFY(rig->turnRight->isChecked() && rig->turnRightCmd->isChecked());
        QVERIFY(rig->auto1->isChecked());
        QCOMPARE(rig->host.Chain()->Count(), 12);
        for (int i = 0; i < 12; ++i) QCOMPARE(rig->host.Slot(i).Enabled, bool(flags[size_t(i)]));
    }

    void damagedCurveTextStillFillsTheOtherPanels() {
        rig->host.UpdateEffectSlots();
        // The text before '|' holds three x,y pairs. The editor still reads those three points,
        // and the crop box still fills despite the text after it.
        rig->host.Slot(slotCurve).ColorCurve_CurvePoints = "0,0,128,200,255,255|garbage";
        rig->host.Slot(slotCrop).Crop_Left = 12;
        rig->host.Load();
        QCOMPARE(rig->column->Curve->IEColorCurve1->PointCount(), 3);
        QCOMPARE(rig->W("edtCropLeft")->text(), QString("12"));
    }

    void shortChainFailsWithGuardCleared() {
        // An enabled chain with a single item has no slot for the light panel.
        rig->host.Chain()->SetEnabled(true);
        rig->host.Chain()->Add(peAutoEnhance);
        // The list's index error propagates out of setText, and the skip guard must still be
        // cleared afterwards.
        QVERIFY_THROWS_EXCEPTION(EListIndexError, rig->W("edtExposure")->setText("5"));
        QVERIFY(!rig->host.skip);
    }

    // "Set Defaults" puts its panel to neutral and so disables its slot.
    void setDefaultsDisablesSlot_data() {
        QTest::addColumn<int>("slot");
        // One data row per slot from slotLight to slotCrop inclusive.
        for (int s = slotLight; s <= slotCrop; ++s) QTest::newRow(qPrintable(QString::number(s))) << s;
    }
    void setDefaultsDisablesSlot() {
        QFETCH(int, slot);
        TAdjustmentPanel* panel = rig->column->PanelOfSlot(TEffectSlot(slot));
        // "7" in every box of the panel, plus each panel's special control, makes the panel
        // non-neutral before Set Defaults.
        for (const auto& row : panel->Rows()) row.box->setText("7");
        if (slot == slotColorBalance) rig->W<QComboBox>("cmbRGB_Range")->setCurrentIndex(2);
        if (slot == slotReplaceColor) rig->W<QComboBox>("cmbHSL_Range")->setCurrentIndex(3);
        if (slot == slotCurve) rig->column->Curve->IEColorCurve1->AddPoint(90, 30);
        if (slot == slotSepia) rig->W<QCheckBox>("chEnableSepia")->setChecked(true);
        QVERIFY(rig->host.Slot(slot).Enabled);
        panel->DefaultsButton()->click();
        QVERIFY(!rig->host.Slot(slot).Enabled);
        QVERIFY(!panel->NonNeutral());
        const TIEImageEffect& e = rig->host.Slot(slot);
        if (slot == slotColorBalance) QCOMPARE(e.RGB_Range, 0);
        if (slot == slotReplaceColor) QVERIFY(e.HSL_MinHue == 0 && e.HSL_MaxHue == 0);
        if (slot == slotCurve) QVERIFY(e.ColorCurve_CurvePoints.empty());
        if (slot == slotSepia) QVERIFY(!e.HSL_Col_Enabled);
        // Set Defaults puts gamma back to 1.0.
        if (slot == slotLight) QCOMPARE(e.BrightnessContrastExposure_Gamma, 1.0);
    }

    void undoRedoAcrossSlots() {
        TEditHistory& h = rig->history;
        // A long merge window makes the three slider values one step whatever the test's timing.
        h.MergeMilliseconds = 60000;
        // A drag: many values from one slider make one step.
        for (int v : {10, 20, 35}) rig->W<QSlider>("trkExposure")->setValue(v);
        rig->W<QCheckBox>("chEnableSepia")->setChecked(true);
        rig->turnLeft->click();
        // Undo steps are named after the edited control, and the Undo action's text follows the
        // name.
        QCOMPARE(h.UndoName(), QString("Rotate"));
        QCOMPARE(h.ActionUndo->text(), QString("Undo Rotate"));
        h.Undo();
        QVERIFY(!rig->turnLeft->isChecked());
        QVERIFY(!rig->host.Slot(slotTurn).Enabled);
        QCOMPARE(h.UndoName(), QString("Sepia"));
        h.Undo();
        QVERIFY(!rig->W<QCheckBox>("chEnableSepia")->isChecked());
        QVERIFY(!rig->host.Slot(slotSepia).Enabled);
        // Undoing sepia leaves the drag's last value, 35.
        QCOMPARE(rig->host.Slot(slotLight).BrightnessContrastExposure_Exposure, 35);
        QCOMPARE(h.UndoName(), QString("Exposure"));
        // One undo reverts the whole drag back to 0.
        h.Undo();
        QCOMPARE(rig->W("edtExposure")->text(), QString("0"));
        QCOMPARE(rig->W<QSlider>("trkExposure")->value(), 0);
        QVERIFY(!rig->host.Slot(slotLight).Enabled);
        QVERIFY(!h.CanUndo());
        QVERIFY(!h.ActionUndo->isEnabled());
        // Two redos restore exposure and sepia, leaving the turn as the next redo.
        h.Redo();
        h.Redo();
        QCOMPARE(rig->W("edtExposure")->text(), QString("35"));
        QVERIFY(rig->W<QCheckBox>("chEnableSepia")->isChecked());
        QVERIFY(rig->host.Slot(slotSepia).Enabled && rig->host.Slot(slotLight).Enabled);
        QCOMPARE(h.ActionRedo->text(), QString("Redo Rotate"));
        // A new edit drops what could be redone.
        rig->W("edtTemp")->setText("12");
        QVERIFY(!h.CanRedo());
        // Another photo starts a fresh history.
        rig->host.Chain()->SetEnabled(false);
        rig->host.Load();
        QVERIFY(!h.CanUndo());
    }

    void previewScaleAndCropMargins_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<QSize>("displayed");
        QTest::addColumn<QList<int>>("margins");
        // 6000 x 4000 shows as 1600 x 1067: factor 3.75.
        QTest::newRow("6000x4000") << 6000 << 4000 << QRectF(100, 50, 1200, 800) << QSize(1600, 1067)
                                   << QList<int>{375, 188, 1125, 814};
        QTest::newRow("1200x800") << 1200 << 800 << QRectF(30, 20, 600, 400) << QSize(1200, 800)
                                  << QList<int>{30, 20, 570, 380};
    }
    void previewScaleAndCropMargins() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QRectF, selection);
        QFETCH(QSize, displayed);
        QFETCH(QList<int>, margins);
        const double f = PreviewScaleFactor(w, h);
        QCOMPARE(f, w == 6000 ? 3.75 : 1.0);
        const TCropMargins m = CropMarginsOfSelection(selection, displayed, f);
        QCOMPARE((QList<int>{m.left, m.top, m.right, m.bottom}), margins);
        // A zero dimension gives factor 1 rather than a division by zero.
        QCOMPARE(PreviewScaleFactor(0, 10), 1.0);
        // 2000/1600 = 1.25: the height alone exceeds the preview limit.
        QCOMPARE(PreviewScaleFactor(1000, 2000), 1.25);  // 2 MP but taller than 1600
    }

    void panelTextsAreTranslated() {
        // Every caption the panels look up is a row of the shipped table, translated in every language.
        QFile f(TAVELO_SOURCE_DIR "/resources/transl.dt");
        QVERIFY(f.open(QIODevice::ReadOnly));
        TTranslationTable table;
        QVERIFY(ParseTranslationTable(f.readAll().toStdString(), table));
        QStringList keys{"Set Defaults", "Range:", "Master", "Shadows", "Midtones", "Highlights", "Red", "Yellow",
                         "Green", "Cyan", "Blue", "Magenta", "Custom", "Channel:", "Sepia", "Select", "Undo", "Redo",
                         "Edit", "Rotate", "Light", "Levels", "Tint", "Color Balance", "Replace Color", "Color Curve",
                         "Lens Corrections", "Crop", "Select crop area and press ENTER to apply, or ESC to cancel"};
        // Adds each table row's caption, where it has one, to the fixed captions.
        for (const TControlRow& s : AdjustmentRows())
            if (s.caption) keys << s.caption;
        QStringList missing;
        for (const QString& k : keys) {
            // Column 0 holds the source texts. The search starts at its third entry, so the first
            // two entries are never matched.
            const auto& sources = table.Columns[0];
            const auto it = std::find(sources.begin() + 2, sources.end(), k.toStdString());
            if (it == sources.end()) {
                missing << k;
                continue;
            }
            const size_t row = size_t(it - sources.begin());
            // Every language column from 1 on must have a non-empty entry in that row.
            for (int lang = 1; lang < table.LanguageCount(); ++lang)
                if (table.Columns[size_t(lang)][row].empty()) missing << k + " / " + QString::number(lang);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
        // Switching the language re-captions the panels from the same table.
        const int de = table.IndexOfCode("de");
        // Replaces the global table and language, then retranslates the column so its labels are
        // looked up again.
        TranslationTable() = table;
        CurrentLanguageIndex() = de;
        rig->column->Retranslate();
        // The exposure label appends ":" to its looked-up text, while the "Intensity:" key already
        // includes the colon.
        QCOMPARE(rig->W<QLabel>("LabelExposure")->text(),
                 QString::fromStdString(table.Lookup("Exposure", de)) + ":");
        QCOMPARE(rig->W<QLabel>("Label11")->text(), QString::fromStdString(table.Lookup("Intensity:", de)));
        QCOMPARE(rig->W<QPushButton>("Button2")->text(), QString::fromStdString(table.Lookup("Set Defaults", de)));
        // Language index 0 is restored and the column retranslated at the end of the test.
        CurrentLanguageIndex() = 0;
        rig->column->Retranslate();
    }
};

TAVELO_APP_TEST_MAIN(TestEditPanels)
#include "tst_EditPanels.moc"
