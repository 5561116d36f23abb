// Loading photos into the viewer: stored adjustments by content key, the RAW
// panel and its stored settings, the debounced timers, reset-all, backup,
// upright and colour-managed display, and files that cannot be loaded.
#include <QScrollArea>
#include <QCheckBox>
#include <QColorSpace>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSplitter>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <lcms2.h>
#include <sys/stat.h>
#if defined(TAVELO_HAVE_XCB)
#include <xcb/xcb.h>
#endif

#include "AppTest.h"
#include "WindowTest.h"
#include "PhotoFixtures.h"
#include "app/browse/PhotoLoader.h"
#include "app/edit/CurrentPhoto.h"
#include "app/edit/Debounce.h"
#include "app/edit/PreviewRenderer.h"
#include "app/edit/RawPanel.h"
#include "app/platform/KnownFolders.h"
#include "app/browse/BrowserPane.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/CropTool.h"
#include "app/edit/EditHost.h"
#include "app/edit/ViewerPane.h"
#include "app/shell/Actions.h"
#include "app/shell/StatusBar.h"
#include "app/shell/TitleBar.h"
#include "app/shell/MainForm.h"
#include "app/widgets/CategoryPanel.h"
#include "app/widgets/ImageView.h"
#include "core/effects/EffectsList.h"
#include "core/export/ExportPhoto.h"
#include "core/io/ColorProfile.h"
#include "core/io/FileMD5.h"
#include "core/io/ImageIO.h"
#include "core/store/AdjustmentStore.h"

using namespace tavelo;
using namespace tavelo::test;

namespace {

// Presses the button whose caption, without its mnemonic marker, is caption.
void PressButton(QDialog* d, const QString& caption) {
    for (auto* b : d->findChildren<QAbstractButton*>())
        if (b->text().remove('&') == caption) return b->click();
    d->reject();
}

bool Near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// An sRGB-primaried profile with a linear tone curve: as a screen's profile it
// turns sRGB mid-grey 128 into about 55.
std::string LinearScreenProfile() {
    cmsCIExyY white = {0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* g = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {g, g, g};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(g);
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    std::string bytes(n, '\0');
    cmsSaveProfileToMem(p, bytes.data(), &n);
    cmsCloseProfile(p);
    return bytes;
}

QColor PixelOf(const TIEBitmap& b, int x, int y) {
    const TRGB& p = b.Pixel(x, y);
    return QColor(p.r, p.g, p.b);
}

}  // namespace

class tst_PhotoLoading : public QObject, public WindowTest {
    Q_OBJECT

    TCurrentPhoto& Photo() { return *form->Photo(); }

    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        WriteBytes(path, bytes);
        return path;
    }
    void WaitForRAWReload() {
        QTRY_VERIFY_WITH_TIMEOUT(!Photo().TimerRAWReload->isActive() && !Photo().FRAWReloadInProgress &&
                                     !Photo().FRAWReloadPending,
                                 20000);
    }
    // Chooses a photo and waits until its first picture is shown (a large
    // JPEG's full decode may still be on its way).
    bool OpenFirstPicture(const QString& path) {
        form->Browser()->FolderMView1->SetFolder(QFileInfo(path).absolutePath());
        if (!QTest::qWaitFor([&] { return !form->Browser()->FolderMView1->Listing(); }, 20000)) return false;
        form->OpenPhoto(path);
        return QTest::qWaitFor([&] { return View().TheFileName == path && Photo().ImageIsLoadedAndUpdated; }, 20000);
    }
    // Draws a crop with the crop tool over the displayed picture; the margins it gives.
    QStringList DrawCrop(const QRect& selection) {
        TCropTool::CropHintShown = true;
        form->Viewer()->btCrop->click();
        View().SetSelection(selection);
        QTest::keyClick(form.get(), Qt::Key_Return);
        QStringList m;
        for (const char* box : {"edtCropLeft", "edtCropTop", "edtCropRight", "edtCropBottom"}) m << Box(box)->text();
        return m;
    }
    // Switches slot 2 (light) on or off with a contrast, as its panel would.
    void SetLight(int contrast) {
        TIEImageEffectsList* chain = Photo().Chain();
        QVERIFY(chain && chain->Enabled() && chain->Count() == kEffectSlotCount);
        chain->Items(slotLight).BrightnessContrastExposure_Contrast = contrast;
        chain->Items(slotLight).Enabled = contrast != 0;
        Photo().SchedulePreviewUpdate(false);
    }

private slots:
    void init() {
        StartWindow();
    }
    void cleanup() {
        StopWindow();
        SetCameraRawEngine(ieenAuto);
    }

    // The chain is stored by content: written when a slot is on, deleted when
    // none is; found again under another name; shared by identical copies.
    void adjustmentsFollowTheContent() {
        const QString a = Write("a.jpg", MakeJpeg(CornerMarked(64, 48)));
        const QString b = Write("b.jpg", MakeJpeg(CornerMarked(48, 64)));
        QVERIFY(Open(a));
        const QString keyA = Photo().CurrentFileMD5Hash;
        QCOMPARE(keyA, QString::fromStdString(TAdjustmentStore::KeyOf(a.toStdString())));
        QVERIFY(Photo().Chain()->Enabled());
        QCOMPARE(Photo().Chain()->Count(), int(kEffectSlotCount));
        SetLight(40);

        QVERIFY(Open(b));  // leaving a writes its chain
        QVERIFY(QFile::exists(Stored(keyA, ".ndeg")));
        QVERIFY(!QFile::exists(Stored(Photo().CurrentFileMD5Hash, ".ndeg")));
        QVERIFY(!QFile::exists(Stored(keyA, ".nder")));  // never for a JPEG

        // A renamed copy in another folder shows the same adjustments.
        QVERIFY(QDir().mkpath(dir + "/sub") && QFile::copy(a, dir + "/sub/renamed.jpg"));
        QVERIFY(Open(dir + "/sub/renamed.jpg"));
        QCOMPARE(Photo().CurrentFileMD5Hash, keyA);
        QVERIFY(Photo().Chain()->Items(slotLight).Enabled);
        QCOMPARE(Photo().Chain()->Items(slotLight).BrightnessContrastExposure_Contrast, 40);

        // Back to neutral: the splitter's move saves, which deletes the file.
        SetLight(0);
        emit form->findChild<QSplitter*>("SplitterBottom")->splitterMoved(300, 1);
        QVERIFY(!QFile::exists(Stored(keyA, ".ndeg")));
        // Closing the window saves too.
        SetLight(25);
        form->FormCloseQuery();
        QVERIFY(QFile::exists(Stored(keyA, ".ndeg")));
    }

    // The key is read once per version of a file.
    void keyComputedOncePerFileVersion() {
        const QString a = Write("k.jpg", MakeJpeg(CornerMarked(32, 32)));
        TPhotoKeyCache keys;
        const std::string k1 = keys.KeyOf(a.toStdString());
        QCOMPARE(keys.KeyOf(a.toStdString()), k1);
        QCOMPARE(keys.Computations(), 1);
        QThread::msleep(20);
        QFile f(a);
        QVERIFY(f.open(QIODevice::Append));
        f.write("x");
        f.close();
        const std::string k2 = keys.KeyOf(a.toStdString());
        QVERIFY(k2 != k1);
        QCOMPARE(keys.Computations(), 2);

        // Rewritten in place: same size, same inode, its modification time
        // set back. Only the change time tells, and it does.
        struct stat before {};
        QVERIFY(::stat(a.toLocal8Bit().constData(), &before) == 0);
        QThread::msleep(20);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(f.size() - 1);
        f.write("y");
        f.close();
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, a.toLocal8Bit().constData(), times, 0) == 0);
        struct stat after {};
        QVERIFY(::stat(a.toLocal8Bit().constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        const std::string k3 = keys.KeyOf(a.toStdString());
        QVERIFY(k3 != k2);
        QCOMPARE(k3, FileMD5Hex(a.toStdString()));
        QFile::remove(a);
        QCOMPARE(keys.KeyOf(a.toStdString()), std::string());
    }

    void uprightByOrientationTag_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("red");  // where the stored top-left corner ends up
        QTest::newRow("none") << 1 << QSize(40, 20) << QPoint(2, 2);
        QTest::newRow("180") << 3 << QSize(40, 20) << QPoint(37, 17);
        QTest::newRow("90 cw") << 6 << QSize(20, 40) << QPoint(17, 2);
        QTest::newRow("90 ccw") << 8 << QSize(20, 40) << QPoint(2, 37);
    }
    void uprightByOrientationTag() {
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        QFETCH(QPoint, red);
        const QString f = Write(QString("o%1.jpg").arg(orientation), MakeJpeg(CornerMarked(40, 20), orientation));
        QVERIFY(Open(f));
        const TIEBitmap& b = View().Bitmap();
        QCOMPARE(QSize(b.Width(), b.Height()), size);
        QVERIFY(Near(PixelOf(b, red.x(), red.y()), QColor(250, 10, 10), 40));
        QVERIFY(Near(PixelOf(b, size.width() - 1 - red.x(), size.height() - 1 - red.y()), QColor(60, 90, 140), 40));
    }

    // An Adobe RGB photo: the chain's pixels stay as decoded, the screen shows them converted to sRGB.
    void iccProfileConvertsTheDisplayOnly() {
        const QColorSpace adobe(QColorSpace::AdobeRgb);
        const QByteArray icc = adobe.iccProfile();
        QVERIFY(!icc.isEmpty());
        QImage img(64, 48, QImage::Format_RGB32);
        const QColor stored(200, 100, 50);
        img.fill(stored);
        const QString f = Write("adobe.jpg", MakeJpeg(img, 0, icc, 100));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(Open(f));
        QVERIFY(View().DisplayTransform() && View().DisplayTransform()->IsValid());
        QVERIFY(Near(PixelOf(View().Bitmap(), 32, 24), stored, 3));
        QTRY_VERIFY(View().Settled());
        const QImage shot = View().viewport()->grab().toImage();
        const QColor shown = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        const QColor expected = adobe.transformationToColorSpace(QColorSpace::SRgb).map(stored);
        QVERIFY2(Near(shown, expected, 4), qPrintable(QString("shown %1 expected %2").arg(shown.name(), expected.name())));
        QVERIFY(!Near(shown, stored, 6));
    }

    // A large JPEG is shown first from its decode at half scale, its chain on
    // that; the full decode then takes its place with the edits made meanwhile
    // (a crop drawn on the first picture maps to the full photo's pixels), and
    // the stored chain and the export are those of the same edits on the full decode.
    void firstPictureFromReducedDecode() {
        const QString f = Write("big.jpg", MakeJpeg(CornerMarked(4000, 3000), 0, QByteArray(), 90));
        const QString other = Write("small.jpg", MakeJpeg(CornerMarked(64, 48)));
        const QString key = QString::fromStdString(FileMD5Hex(f.toStdString()));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The full decode waits until released, so the time in between can be looked at.
        auto release = std::make_shared<std::atomic<bool>>(false);
        Photo().Loader()->BeforeFullDecode = [release](const QString&) {
            for (int i = 0; i < 4000 && !*release; ++i) QThread::msleep(5);
        };
        QSignalSpy taken(&Photo(), &TCurrentPhoto::fullDecodeTaken);
        QVERIFY(OpenFirstPicture(f));
        QVERIFY(!Photo().HasFullDecode());
        QCOMPARE(Photo().Loader()->Pending(), f);
        QCOMPARE(Photo().CurrentFileMD5Hash, key);
        QCOMPARE(Photo().Chain()->OriginalBitmap().Width(), 2000);  // a quarter would not cover 1600
        QCOMPARE(QSize(Photo().Chain()->PhotoWidth(), Photo().Chain()->PhotoHeight()), QSize(4000, 3000));
        QCOMPARE(Photo().AdjustedSize(), QSize(4000, 3000));
        QCOMPARE(QSize(View().Bitmap().Width(), View().Bitmap().Height()), QSize(1600, 1200));
        QVERIFY(Near(PixelOf(View().Bitmap(), 100, 100), QColor(250, 10, 10), 12));
        // The zoom speaks of the full photo's pixels, not the first decode's.
        QCOMPARE(View().PhotoScale(), 2.5);

        // Edits while the full decode runs (the light slot set as its panel
        // would, after the crop: the crop panel's change takes the slot flags
        // from the panels).
        const QStringList margins = DrawCrop(QRect(400, 300, 800, 600));
        QCOMPARE(margins, QStringList({"1000", "750", "1000", "750"}));
        SetLight(30);
        Photo().Renderer()->Flush();
        QVERIFY(Photo().Chain()->Items(slotLight).Enabled);
        QCOMPARE(QSize(View().Bitmap().Width(), View().Bitmap().Height()), QSize(800, 600));
        const QColor firstPicture = PixelOf(View().Bitmap(), 400, 300);

        *release = true;
        QTRY_COMPARE_WITH_TIMEOUT(taken.count(), 1, 20000);
        QVERIFY(Photo().HasFullDecode());
        QVERIFY(Photo().Loader()->Pending().isEmpty());
        TIEImageEffectsList& chain = *Photo().Chain();
        QCOMPARE(chain.OriginalBitmap().Width(), 4000);
        QVERIFY(!chain.OriginalIsStandIn());
        QVERIFY(chain.Items(slotLight).Enabled);
        QCOMPARE(chain.Items(slotLight).BrightnessContrastExposure_Contrast, 30);
        QCOMPARE(chain.Items(slotCrop).Crop_Left, 1000);
        QCOMPARE(chain.Items(slotCrop).Crop_Bottom, 750);
        QCOMPARE(QSize(View().Bitmap().Width(), View().Bitmap().Height()), QSize(800, 600));
        // Now rendered from the full photo's reduced copy: close to the first picture.
        QVERIFY(Near(PixelOf(View().Bitmap(), 400, 300), firstPicture, 6));
        QCOMPARE(Photo().CurrentFileMD5Hash, key);
        // At 100 % the full decode is rendered at full resolution.
        View().SetPhotoZoom(100);
        QTRY_VERIFY_WITH_TIMEOUT(View().FullFrameCurrent(), 20000);
        QVERIFY(Open(other));  // leaving stores the chain
        const QByteArray storedFromFirst = ReadBytes(Stored(key, ".ndeg"));
        QVERIFY(!storedFromFirst.isEmpty());
        TExportPhotoSettings settings;
        settings.adjustmentFolder = AdjustmentFolder.toStdString();
        const QString outFirst = home->Path("first.jpg"), outFull = home->Path("full.jpg");
        ExportPhoto(settings, f.toStdString(), outFirst.toStdString());

        // The same edits with the full decode alone.
        QVERIFY(QFile::remove(Stored(key, ".ndeg")));
        Photo().Loader()->ReducedFirst = false;
        QVERIFY(Open(f));
        QVERIFY(Photo().HasFullDecode());
        QCOMPARE(Photo().Chain()->OriginalBitmap().Width(), 4000);
        QCOMPARE(DrawCrop(QRect(400, 300, 800, 600)), margins);
        SetLight(30);
        QVERIFY(Open(other));
        QCOMPARE(ReadBytes(Stored(key, ".ndeg")), storedFromFirst);
        ExportPhoto(settings, f.toStdString(), outFull.toStdString());
        QCOMPARE(ReadBytes(outFirst), ReadBytes(outFull));
    }

    // Stepping on before the full decode starts costs none; a stand-in left
    // is kept, and going back shows it at once and decodes the full photo.
    void steppingPastSkipsTheFullDecode() {
        const QString a = Write("a.jpg", MakeJpeg(CornerMarked(3200, 2400), 0, QByteArray(), 85));
        const QString b = Write("b.jpg", MakeJpeg(CornerMarked(2400, 3200), 0, QByteArray(), 85));
        auto fullDecodes = std::make_shared<std::atomic<int>>(0);
        Photo().Loader()->BeforeFullDecode = [fullDecodes, a](const QString& path) {
            if (path == a) ++*fullDecodes;
        };
        Photo().Loader()->FullDecodeDelayMs = 3000;
        QVERIFY(OpenFirstPicture(a));
        QVERIFY(!Photo().HasFullDecode());
        QVERIFY(OpenFirstPicture(b));
        QCOMPARE(View().Bitmap().Height(), 1600);
        QTRY_VERIFY(Photo().Loader()->IsCached(a));
        QCOMPARE(fullDecodes->load(), 0);
        form->OpenPhoto(a);
        QCOMPARE(View().TheFileName, a);  // from memory, at once
        QVERIFY(!Photo().HasFullDecode());
        QTRY_VERIFY_WITH_TIMEOUT(Photo().HasFullDecode(), 20000);
        QCOMPARE(fullDecodes->load(), 1);
        QCOMPARE(Photo().Chain()->OriginalBitmap().Width(), 3200);
    }

    // A profile published on the X root window (on an X server of the test's
    // own) converts the display; turning the screen's profile off shows sRGB.
    void screenProfileFromRootWindow() {
#if !defined(TAVELO_HAVE_XCB)
        QSKIP("built without the X client library");
#else
        QProcess xvfb;
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
        if (!xvfb.waitForStarted(5000)) QSKIP("no Xvfb to publish a profile on");
        QByteArray number;
        for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
            xvfb.waitForReadyRead(100);
            number += xvfb.readAllStandardOutput();
        }
        if (number.trimmed().isEmpty()) QSKIP("Xvfb did not start");
        const QByteArray display = ":" + number.trimmed();
        const QByteArray oldDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", display);
        struct TRestore {
            QProcess& x;
            QByteArray old;
            ~TRestore() {
                if (old.isEmpty()) qunsetenv("DISPLAY");
                else qputenv("DISPLAY", old);
                x.kill();
                x.waitForFinished(5000);
            }
        } restore{xvfb, oldDisplay};

        xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
        QVERIFY(c && !xcb_connection_has_error(c));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const xcb_intern_atom_cookie_t ac = xcb_intern_atom(c, 0, 12, "_ICC_PROFILE");
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, ac, nullptr);
        QVERIFY(atom);
        const xcb_atom_t iccAtom = atom->atom;
        std::free(atom);
        const std::string profile = LinearScreenProfile();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, iccAtom, XCB_ATOM_CARDINAL, 8, uint32_t(profile.size()),
                            profile.data());
        xcb_flush(c);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

        QImage img(64, 48, QImage::Format_RGB32);
        img.fill(QColor(128, 128, 128));
        const QString f = Write("grey.jpg", MakeJpeg(img, 0, QByteArray(), 100));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QVERIFY(Open(f));
        QAction* managed = form->findChild<QAction*>("ActionScreenColorProfile");
        QVERIFY(managed && managed->isCheckable() && managed->isChecked());
        QCOMPARE(View().ScreenProfile(), profile);
        auto shown = [&] {
            QTest::qWaitFor([&] { return View().Settled(); }, 5000);
            const QImage shot = View().viewport()->grab().toImage();
            return shot.pixelColor(shot.width() / 2, shot.height() / 2);
        };
        const QColor linear = shown();
        QVERIFY2(Near(linear, QColor(55, 55, 55), 4), qPrintable(linear.name()));
        // The chain's pixels are untouched.
        QVERIFY(Near(PixelOf(View().Bitmap(), 32, 24), QColor(128, 128, 128), 2));

        managed->setChecked(false);
        QVERIFY(View().ScreenProfile().empty());
        QVERIFY(Near(shown(), QColor(128, 128, 128), 2));
        managed->setChecked(true);
        QVERIFY(Near(shown(), linear, 1));
        // Remembered with the viewer's settings.
        managed->setChecked(false);
        form->SaveSettingsInRegistry();
        form.reset();
        form = std::make_unique<TMainForm>();
        form->resize(1200, 800);
        QVERIFY(!form->findChild<QAction*>("ActionScreenColorProfile")->isChecked());
        form->findChild<QAction*>("ActionScreenColorProfile")->setChecked(true);

        // A profile taken off the root window is seen at the next reading.
        xcb_delete_property(c, root, iccAtom);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
        form->Viewer()->RereadScreenProfile();
        QVERIFY(form->Viewer()->NewImageView->ScreenProfile().empty());
#endif
    }

    // A RAW photo opens with the defaults, keeps its changed settings in ".nder"
    // and gets them back; a JPEG never reads or writes one.
    void rawSettingsStoredAndRestored() {
        const QString raw1 = Write("one.dng", MakeDngBytes(96, 64));
        const QString raw2 = Write("two.DNG", MakeDngBytes(98, 64));
        const QString jpg = Write("plain.jpg", MakeJpeg(CornerMarked(32, 32)));
        TRawPanel& panel = *Photo().RawPanel();

        QVERIFY(Open(raw1));
        QVERIFY(Photo().CurrentFileIsRAW);
        QVERIFY(form->Adjustments()->catpanRAW->isVisibleTo(form.get()));
        const QString key1 = Photo().CurrentFileMD5Hash;
        const TIOParams& p = View().Params();
        QCOMPARE(p.RAW_Gamma, 2.222);
        QVERIFY(p.RAW_UseAutoWB && p.RAW_UseCameraWB && !p.RAW_AutoBright);
        QCOMPARE(panel.trkGamma->value(), 45);
        QCOMPARE(panel.EdtGamma->text(), TRawPanel::FormatValue(2.222));
        QCOMPARE(panel.trkGammaSlope->value(), 45);
        QCOMPARE(panel.trkBright->value(), 10);
        QCOMPARE(panel.cmbEngine->currentIndex(), 0);
        QCOMPARE(panel.cmbSize->currentIndex(), 3);
        QVERIFY(panel.chkUseAutoWB->isChecked() && !panel.chkAutoBright->isChecked());

        panel.trkBright->setValue(15);
        QVERIFY(Photo().RAWSettingsChanged);
        QCOMPARE(p.RAW_Bright, 1.5);
        QCOMPARE(panel.EdtBright->text(), TRawPanel::FormatValue(1.5));
        // A typed value only moves the slider, which writes the setting.
        panel.EdtGammaSlope->setText(TRawPanel::FormatValue(3.27));
        emit panel.EdtGammaSlope->editingFinished();
        QCOMPARE(panel.trkGammaSlope->value(), 32);
        QCOMPARE(p.RAW_GammaToeSlope, 3.2);
        QCOMPARE(panel.EdtGammaSlope->text(), TRawPanel::FormatValue(3.2));
        panel.cmbSize->setCurrentIndex(2);
        QVERIFY(p.RAW_HalfSize);
        WaitForRAWReload();
        QCOMPARE(View().Bitmap().Width(), 48);  // developed again at half size

        QVERIFY(Open(jpg));
        QVERIFY(QFile::exists(Stored(key1, ".nder")));
        QVERIFY(!QFile::exists(Stored(key1, ".ndeg")));  // no slot was switched on
        QVERIFY(!Photo().CurrentFileIsRAW);
        QVERIFY(!form->Adjustments()->catpanRAW->isVisibleTo(form.get()));
        QVERIFY(!QFile::exists(Stored(Photo().CurrentFileMD5Hash, ".nder")));

        // Another RAW photo: defaults, full size shown, the half-size flag left as it was.
        QVERIFY(Open(raw2));
        QCOMPARE(View().Params().RAW_Bright, 1.0);
        QCOMPARE(panel.cmbSize->currentIndex(), 3);
        QVERIFY(View().Params().RAW_HalfSize);

        QVERIFY(Open(raw1));
        QCOMPARE(View().Params().RAW_Bright, 1.5);
        QCOMPARE(View().Params().RAW_GammaToeSlope, 3.2);
        QCOMPARE(panel.trkBright->value(), 15);
        QVERIFY(!Photo().RAWSettingsChanged);
    }

    void wicEngineDisablesControlsAndReportsFailure() {
        const QString raw = Write("w.dng", MakeDngBytes(96, 64));
        QVERIFY(Open(raw));
        TRawPanel& panel = *Photo().RawPanel();
        panel.cmbEngine->setCurrentIndex(1);
        for (QWidget* w : std::initializer_list<QWidget*>{panel.trkGamma, panel.lblGamma_, panel.chkFourColorRGB,
                                                          panel.chkQuickInterpolate, panel.chkUseCameraWB,
                                                          panel.chkUseAutoWB, panel.chkAutoAdjustColors,
                                                          panel.cmbColorSpace, panel.chkAutoBright})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(panel.trkBright->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!watcher->seen.empty(), 20000);
        QCOMPARE(watcher->seen.back().text,
                 QString("This image could not be loaded via WIC. Use the LibRaw option for wider Camera support."));
        WaitForRAWReload();
        panel.cmbEngine->setCurrentIndex(0);
        QVERIFY(panel.trkGamma->isEnabled() && panel.chkAutoBright->isEnabled());
    }

    void debounceIntervals_data() {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<int>("lo");
        QTest::addColumn<int>("hi");
        QTest::addColumn<int>("interval");
        QTest::newRow("raw 90 ms") << 90 << 120 << 2000 << 120;
        QTest::newRow("raw 3 s") << 3000 << 120 << 2000 << 2000;
        QTest::newRow("raw 100 ms") << 100 << 120 << 2000 << 133;
        QTest::newRow("render 30 ms") << 30 << 15 << 250 << 40;
        QTest::newRow("render 0 ms") << 0 << 15 << 250 << 15;
        QTest::newRow("render 1 s") << 1000 << 15 << 250 << 250;
    }
    void debounceIntervals() {
        QFETCH(int, elapsed);
        QFETCH(int, lo);
        QFETCH(int, hi);
        QFETCH(int, interval);
        QCOMPARE(NextInterval(elapsed, lo, hi), interval);
    }

    // A burst of RAW edits during one slow re-decode gives exactly one more run,
    // and the next wait is four thirds of the measured run.
    void debounceBurstRunsOnceMore() {
        TCurrentPhoto& photo = Photo();
        int runs = 0;
        photo.ReloadRAW = [&](std::function<void(bool)> done) {
            ++runs;
            QTimer::singleShot(600, form.get(), [done] { done(true); });
        };
        for (int i = 0; i < 6; ++i) {
            photo.ScheduleRAWReload(false);
            QTest::qWait(40);
        }
        QTRY_VERIFY_WITH_TIMEOUT(runs == 2 && !photo.FRAWReloadInProgress && !photo.TimerRAWReload->isActive(), 10000);
        QTest::qWait(1000);
        QCOMPARE(runs, 2);
        QVERIFY2(photo.FRAWReloadInterval >= 800 && photo.FRAWReloadInterval <= 2000,
                 qPrintable(QString::number(photo.FRAWReloadInterval)));

        // The preview render: a request made while a render runs queues one more.
        TPreviewRenderer& renderer = *photo.Renderer();
        int renders = 0;
        renderer.RunPreviewUpdate = [&] {
            if (++renders == 1) {
                photo.SchedulePreviewUpdate(false);
                photo.SchedulePreviewUpdate(true);
            }
        };
        photo.SchedulePreviewUpdate(true);
        QTRY_COMPARE(renders, 2);
        QTest::qWait(100);
        QCOMPARE(renders, 2);
        QVERIFY(!renderer.FPreviewUpdatePending);
    }

    void resetAllDeletesBothFiles() {
        const QString raw = Write("r.dng", MakeDngBytes(96, 64));
        QVERIFY(Open(raw));
        const QString key = Photo().CurrentFileMD5Hash;
        Photo().RawPanel()->trkBright->setValue(14);
        WaitForRAWReload();
        SetLight(30);
        form->SaveCurrentAdjustments();
        QVERIFY(QFile::exists(Stored(key, ".ndeg")) && QFile::exists(Stored(key, ".nder")));
        form->Viewer()->btResetAllAdjustments->click();
        QVERIFY(!QFile::exists(Stored(key, ".ndeg")) && !QFile::exists(Stored(key, ".nder")));
        QVERIFY(Open(raw));
        QCOMPARE(View().Params().RAW_Bright, 1.0);
        QCOMPARE(Photo().RawPanel()->trkBright->value(), 10);
        QVERIFY(!Photo().HasEnabledEffect());
    }

    void backupRefusesInsideAndReplacesAfterYes() {
        const QString a = Write("a.jpg", MakeJpeg(CornerMarked(64, 48)));
        QVERIFY(Open(a));
        SetLight(20);
        const QString key = Photo().CurrentFileMD5Hash;
        QString chosen;
        QStringList answers;  // one per question, in order
        Photo().PickBackupFolder = [&] { return chosen; };
        watcher->answer = [&](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            if (box && box->buttons().size() > 1 && !answers.isEmpty()) return PressButton(d, answers.takeFirst());
            if (box) return box->buttons().first()->click();
            d->reject();
        };
        auto run = [&](const QString& folder, QStringList replies) {
            chosen = folder;
            answers = replies;
            watcher->seen.clear();
            form->Actions()->Get(TActionId::ActionExportAdjustments)->trigger();
            QTRY_VERIFY(!QApplication::activeModalWidget());
        };
        // Declined at the first question: no picker, nothing else.
        run(home->Path("elsewhere"), {"No"});
        QCOMPARE(watcher->seen.size(), size_t(1));

        for (const QString& inside : {AdjustmentFolder + "/deeper", WorkFolder}) {
            QDir().mkpath(inside);
            run(inside, {"Yes"});
            QCOMPARE(watcher->seen.back().text, QString("Please select a folder outside the current NDE folder."));
        }

        const QString target = home->Path("backup/NDE");
        QDir().mkpath(target);
        WriteBytes(target + "/stale.ndeg", "old");
        run(home->Path("backup"), {"Yes", "No"});
        QCOMPARE(watcher->seen.back().text, QString("An NDE folder already exists in the selected location. Replace it?"));
        QVERIFY(QFile::exists(target + "/stale.ndeg"));

        run(home->Path("backup"), {"Yes", "Yes"});
        QVERIFY(!QFile::exists(target + "/stale.ndeg"));
        QVERIFY(QFile::exists(target + "/" + key + ".ndeg"));  // the photo being edited was saved first
        QCOMPARE(watcher->seen.back().text,
                 QString("The adjustments backup was created successfully in: %1\n\nTo restore these adjustments "
                         "later, copy all files from that folder to: %2")
                     .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(AdjustmentFolder)));
    }

    // Files that cannot be shown give the message, leave nothing of the earlier
    // photo on screen and never touch its stored adjustments.
    void badFilesLeaveOtherAdjustmentsAlone_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("mustFail");
        QByteArray huge("BM", 2);
        auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
        huge += le32(54) + le32(0) + le32(54) + le32(40) + le32(60000) + le32(60000) + QByteArray("\x01\0\x18\0", 4) +
                le32(0) + le32(0) + le32(2835) + le32(2835) + le32(0) + le32(0);
        const QByteArray jpeg = MakeJpeg(CornerMarked(256, 256));
        QTest::newRow("not an image") << QByteArray("hello, this is text\n") << true;
        QTest::newRow("beyond the size limit") << huge << true;
        QTest::newRow("truncated") << jpeg.left(jpeg.size() / 3) << false;
        QTest::newRow("removed before loading") << QByteArray() << true;
    }
    void badFilesLeaveOtherAdjustmentsAlone() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, mustFail);
        const QString a = Write("good.jpg", MakeJpeg(CornerMarked(64, 48)));
        QVERIFY(Open(a));
        SetLight(35);
        const QString keyA = Photo().CurrentFileMD5Hash;
        const QString bad = dir + (bytes.startsWith("BM") ? "/bad.bmp" : "/bad.jpg");
        if (!bytes.isEmpty()) WriteBytes(bad, bytes);
        watcher->seen.clear();
        form->OpenPhoto(bad);
        QTRY_VERIFY_WITH_TIMEOUT(Photo().Loader()->Pending().isEmpty(), 20000);
        // A failure is shown in the viewer itself, never in a message box.
        QTRY_VERIFY(View().HasFailure() || View().TheFileName == bad);
        QVERIFY(watcher->seen.empty());
        if (mustFail || View().HasFailure()) {
            QVERIFY(View().HasFailure());
            QVERIFY(View().FailureReason().startsWith("This image could not be loaded."));
            QVERIFY(!View().HasImage());
            QVERIFY(Photo().CurrentFileMD5Hash.isEmpty());
        }
        const QByteArray before = [&] {
            QFile f(Stored(keyA, ".ndeg"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!before.isEmpty());
        form->SaveCurrentAdjustments();
        form->FormCloseQuery();
        QFile f(Stored(keyA, ".ndeg"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    // Neighbours decoded in the background are shown without decoding again.
    void prefetchedNeighbourIsTakenFromMemory() {
        const QString a = Write("p1.jpg", MakeJpeg(CornerMarked(64, 48)));
        const QString b = Write("p2.jpg", MakeJpeg(CornerMarked(48, 64)));
        QVERIFY(Open(a));
        Photo().Loader()->Prefetch({b});
        QTRY_COMPARE(Photo().Loader()->CachedCount(), 1);
        form->OpenPhoto(b);
        // Handed over at once, without waiting for a worker.
        QCOMPARE(View().TheFileName, b);
        QCOMPARE(Photo().Loader()->CachedCount(), 0);
        QCOMPARE(View().Bitmap().Width(), 48);
        // The photo left is kept: going back needs no decode either.
        QTRY_VERIFY(Photo().Loader()->IsCached(a));
        form->OpenPhoto(a);
        QCOMPARE(View().TheFileName, a);
        QCOMPARE(View().Bitmap().Width(), 64);

        // A neighbour decoded before its chain file appeared (copied in by
        // hand from a backup) is shown with that chain, not the stale one.
        SetLight(40);
        const QString c = Write("p3.jpg", MakeJpeg(CornerMarked(40, 40)));
        QVERIFY(Open(b));
        const QString keyA = QString::fromStdString(TAdjustmentStore::KeyOf(a.toStdString()));
        QVERIFY(QFile::exists(Stored(keyA, ".ndeg")));
        Photo().Loader()->Prefetch({c});
        QTRY_VERIFY(Photo().Loader()->IsCached(c));
        const QString keyC = QString::fromStdString(TAdjustmentStore::KeyOf(c.toStdString()));
        QVERIFY(QFile::copy(Stored(keyA, ".ndeg"), Stored(keyC, ".ndeg")));
        QVERIFY(Open(c));
        QVERIFY(Photo().Chain()->Items(slotLight).Enabled);
        QCOMPARE(Photo().Chain()->Items(slotLight).BrightnessContrastExposure_Contrast, 40);
    }

    // A photo above the reduced-editing limits is held once: its pixels move
    // into the chain's original, and the viewer's bitmap holds only the reduced
    // render, in a store of its own size (no full-size copy kept beside it).
    void largePhotoIsHeldOnce() {
        QImage img(3000, 2000, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb(x & 255, y & 255, (x + y) & 255));
        const QString path = dir + "/large.png";
        QVERIFY(img.save(path));
        QVERIFY(Open(path));
        TIEBitmap& shown = View().Bitmap();
        QVERIFY(shown.EffectsChain_Enabled());
        const TIEBitmap& original = shown.EffectsChain().OriginalBitmap();
        QCOMPARE(original.Width(), 3000);
        TIEImageIO io;
        TIEBitmap direct;
        io.LoadFromFile(path.toStdString(), direct);
        QVERIFY(original.SamePixels(direct));
        const double image = 3000.0 * 2000.0 * 3;
        const double held = double(original.Capacity()) + double(shown.Capacity());
        QVERIFY2(held < 1.35 * image, qPrintable(QStringLiteral("held %1 MB for a %2 MB photo")
                                                      .arg(held / 1e6, 0, 'f', 1)
                                                      .arg(image / 1e6, 0, 'f', 1)));
        QVERIFY(shown.Width() < 3000);

        // Edited and switched off again: the viewer shows the whole original.
        SetLight(40);
        QTRY_VERIFY(Photo().ImageIsLoadedAndUpdated);
        shown.EffectsChain().SetEnabled(false);
        QVERIFY(shown.SamePixels(direct));
    }

    // Photos above the worker limit are decoded by the worker program: the
    // same picture and parameters arrive, and a decoder that crashes there
    // ends the worker with a reason on the screen, the window alive.
    void hugePhotoIsDecodedInTheWorker() {
        Photo().Loader()->WorkerDecodeMinPixels = 1000;
        QImage img = CornerMarked(64, 48).convertToFormat(QImage::Format_ARGB32);
        img.setPixel(3, 4, qRgba(10, 20, 30, 128));
        const QString path = dir + "/worker.png";
        QVERIFY(img.save(path));
        QVERIFY(Open(path));
        TIEImageIO io;
        TIEBitmap direct;
        io.LoadFromFile(path.toStdString(), direct);
        const TIEBitmap& original = View().Bitmap().EffectsChain().OriginalBitmap();
        QVERIFY(original.HasAlpha());
        QVERIFY(original.SamePixels(direct));
        QCOMPARE(View().Params().FileName, path.toStdString());
        QCOMPARE(View().Params().Width, 64);
        QCOMPARE(View().Params().FileType, io.Params.FileType);

        qputenv("TAVELO_THUMBNAILER_CRASH_ON", "crashing");
        const QString bad = dir + "/crashing.png";
        QVERIFY(QFile::copy(path, bad));
        form->OpenPhoto(bad);
        QTRY_VERIFY_WITH_TIMEOUT(View().HasFailure(), 20000);
        qunsetenv("TAVELO_THUMBNAILER_CRASH_ON");
        QCOMPARE(View().FailureName(), QString("crashing.png"));
        QVERIFY2(View().FailureReason().contains("decoding process stopped"), qPrintable(View().FailureReason()));
        // The window goes on: the good photo opens again.
        QVERIFY(Open(path));
        QVERIFY(!View().HasFailure());
    }
};

TAVELO_APP_TEST_MAIN(tst_PhotoLoading)
#include "tst_PhotoLoading.moc"
