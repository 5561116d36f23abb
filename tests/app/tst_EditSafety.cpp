// Edits are never lost or mangled by one command: reset-all is one undo step
// (store included), a quarter turn keeps the crop on the same part of the
// photo, and a pasted crop fits each photo's own size.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QSlider>

#include "AppTest.h"
#include "PhotoFixtures.h"
#include "WindowTest.h"
#include "app/edit/CropTool.h"
#include "app/edit/CurrentPhoto.h"
#include "app/edit/EditHistory.h"
#include "app/edit/PasteAdjustments.h"
#include "app/edit/RawPanel.h"
#include "app/edit/ViewerPane.h"
#include "app/widgets/ImageView.h"
#include "core/effects/EffectsList.h"
#include "core/io/ImageIO.h"

using namespace tavelo;
using namespace tavelo::test;

class tst_EditSafety : public QObject, public WindowTest {
    Q_OBJECT

    QString Jpeg(const char* name, int w, int h) {
        const QString path = dir + "/" + name;
        WriteBytes(path, MakeJpeg(CornerMarked(w, h)));
        return path;
    }
    TCurrentPhoto& Photo() { return *form->Photo(); }
    TEditHistory& History() { return *form->Photo()->History(); }
    void WaitForRAWReload() {
        QTRY_VERIFY_WITH_TIMEOUT(!Photo().TimerRAWReload->isActive() && !Photo().FRAWReloadInProgress &&
                                     !Photo().FRAWReloadPending,
                                 20000);
    }
    QStringList CropBoxes() {
        return {Box("edtCropLeft")->text(), Box("edtCropTop")->text(), Box("edtCropRight")->text(),
                Box("edtCropBottom")->text()};
    }
    std::unique_ptr<TIEImageEffectsList> StoredChain(const QString& photo) {
        auto stored = std::make_unique<TIEImageEffectsList>();
        stored->LoadFromFile(StoredChainPath(photo).toStdString());
        return stored;
    }

private slots:
    void init() {
        StartWindow();
        TCropTool::CropHintShown = true;
    }
    void cleanup() {
        StopWindow();
        SetCameraRawEngine(ieenAuto);
    }

    // A misclick on reset-all is undone with Edit, Undo: slots, panels and
    // the stored chain come back; redo resets again.
    void resetAllIsOneUndoStep() {
        const QString a = Jpeg("a.jpg", 64, 48);
        QVERIFY(Open(a));
        Box("edtExposure")->setText("40");
        form->findChild<QCheckBox*>("chEnableSepia")->setChecked(true);
        Photo().SaveCurrentAdjustments();
        const QString stored = StoredChainPath(a);
        QVERIFY(QFile::exists(stored));
        History().Clear();  // as after opening the photo with these adjustments

        form->Viewer()->btResetAllAdjustments->click();
        QVERIFY(!QFile::exists(stored));
        QCOMPARE(Box("edtExposure")->text(), QString("0"));
        QVERIFY(!form->findChild<QCheckBox*>("chEnableSepia")->isChecked());
        QVERIFY(!Photo().HasEnabledEffect());
        QVERIFY(History().ActionUndo->isEnabled());
        QCOMPARE(History().ActionUndo->text(), QString("Undo Reset All Adjustments"));

        History().ActionUndo->trigger();
        QCOMPARE(Box("edtExposure")->text(), QString("40"));
        QVERIFY(form->findChild<QCheckBox*>("chEnableSepia")->isChecked());
        QVERIFY(Photo().Chain()->Items(slotLight).Enabled);
        QVERIFY(QFile::exists(stored));  // written back through the store
        QCOMPARE(StoredChain(a)->Items(slotLight).BrightnessContrastExposure_Exposure, 40);

        History().ActionRedo->trigger();
        QCOMPARE(Box("edtExposure")->text(), QString("0"));
        QVERIFY(!QFile::exists(stored));
    }

    // A RAW photo: the undo brings its RAW settings and their file back too.
    void resetAllUndoRestoresRawSettings() {
        const QString raw = dir + "/r.dng";
        WriteBytes(raw, MakeDngBytes(96, 64));
        QVERIFY(Open(raw));
        const QString key = Photo().CurrentFileMD5Hash;
        Photo().RawPanel()->trkBright->setValue(14);
        WaitForRAWReload();
        Box("edtContrast")->setText("25");
        Photo().SaveCurrentAdjustments();
        QVERIFY(QFile::exists(Stored(key, ".nder")) && QFile::exists(Stored(key, ".ndeg")));
        History().Clear();

        form->Viewer()->btResetAllAdjustments->click();
        WaitForRAWReload();
        QVERIFY(!QFile::exists(Stored(key, ".nder")) && !QFile::exists(Stored(key, ".ndeg")));
        QCOMPARE(View().Params().RAW_Bright, 1.0);
        QCOMPARE(Photo().RawPanel()->trkBright->value(), 10);

        History().ActionUndo->trigger();
        WaitForRAWReload();
        QCOMPARE(View().Params().RAW_Bright, 1.4);
        QCOMPARE(Photo().RawPanel()->trkBright->value(), 14);
        QCOMPARE(Box("edtContrast")->text(), QString("25"));
        QVERIFY(QFile::exists(Stored(key, ".nder")) && QFile::exists(Stored(key, ".ndeg")));
        // The developed image is the photo with its own settings again.
        QVERIFY(View().HasImage());
        QCOMPARE(View().TheFileName, raw);
    }

    // Crop, then turn: the margins turn with the photo, so the rendered
    // picture is the same part of the photo, turned.
    void cropFollowsQuarterTurns() {
        QVERIFY(Open(Jpeg("a.jpg", 120, 80)));
        Box("edtCropLeft")->setText("10");
        Box("edtCropTop")->setText("5");
        Box("edtCropRight")->setText("30");
        Box("edtCropBottom")->setText("15");
        History().Seal();
        form->Viewer()->btTurnLeft->click();
        // Left: the top margin goes left, the right one to the top.
        QCOMPARE(CropBoxes(), QStringList({"5", "30", "15", "10"}));
        TIEImageEffect& crop = Photo().Chain()->Items(slotCrop);
        QCOMPARE(crop.Crop_Left, 5);
        QCOMPARE(crop.Crop_Bottom, 10);
        View().RenderChainNow();
        QCOMPARE(View().Bitmap().Width(), 60);   // 80 - 5 - 15
        QCOMPARE(View().Bitmap().Height(), 80);  // 120 - 10 - 30
        History().Seal();
        form->Viewer()->btTurnRight->click();    // from left to right: half a turn
        QCOMPARE(CropBoxes(), QStringList({"15", "10", "5", "30"}));
        History().Seal();
        form->Viewer()->btTurnRight->click();    // back to none
        QCOMPARE(CropBoxes(), QStringList({"10", "5", "30", "15"}));
        QVERIFY(!Photo().Chain()->Items(slotTurn).Enabled);
        // One undo step per turn, margins included.
        History().ActionUndo->trigger();
        QCOMPARE(CropBoxes(), QStringList({"15", "10", "5", "30"}));
    }

    // Pasting a crop onto photos of other sizes: in proportion to each, and
    // never more than the photo holds.
    void pastedCropFitsEachPhoto() {
        const QString a = Jpeg("a.jpg", 192, 108), big = Jpeg("big.jpg", 384, 216), portrait = Jpeg("p.jpg", 45, 60);
        QVERIFY(Open(a));
        Box("edtCropLeft")->setText("20");
        Box("edtCropTop")->setText("10");
        Box("edtCropRight")->setText("150");
        Box("edtCropBottom")->setText("3");
        QVERIFY(form->Clipboard()->Copy());
        form->Clipboard()->MarkedPhotos = [&] { return QStringList{big, portrait}; };
        QCOMPARE(form->Clipboard()->Paste(false), 2);
        auto margins = [](const std::unique_ptr<TIEImageEffectsList>& c) {
            if (c->Count() != 12) return QList<int>();
            TIEImageEffect& e = c->Items(slotCrop);
            return QList<int>{e.Crop_Left, e.Crop_Top, e.Crop_Right, e.Crop_Bottom};
        };
        QCOMPARE(margins(StoredChain(big)), QList<int>({40, 20, 300, 6}));
        // 45 wide: 20 * 45/192 = 4.69 -> 5, 150 * 45/192 = 35.16 -> 35; 60 high:
        // 10 * 60/108 = 5.56 -> 6, 3 * 60/108 = 1.67 -> 2.
        QCOMPARE(margins(StoredChain(portrait)), QList<int>({5, 6, 35, 2}));

        // Margins that leave nothing are cut back to one pixel, and the
        // panel shows what is stored.
        Box("edtCropRight")->setText("172");
        QVERIFY(form->Clipboard()->Copy());
        form->Clipboard()->MarkedPhotos = [&] { return QStringList{portrait}; };
        QCOMPARE(form->Clipboard()->Paste(false), 1);
        QCOMPARE(margins(StoredChain(portrait)), QList<int>({5, 6, 39, 2}));
        QVERIFY(Open(portrait));
        QCOMPARE(CropBoxes(), QStringList({"5", "6", "39", "2"}));
        View().RenderChainNow();
        QCOMPARE(View().Bitmap().Width(), 1);
    }
};

TAVELO_APP_TEST_MAIN(tst_EditSafety)
#include "tst_EditSafety.moc"
