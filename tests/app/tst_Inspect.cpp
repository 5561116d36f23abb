// The inspection windows (information, histogram, channels), the live
// histogram of the adjustment column and the viewer's clipping warnings.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <exiv2/exiv2.hpp>

#include "AppTest.h"
#include "PhotoFixtures.h"
#include "WindowTest.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/inspect/InspectPane.h"
#include "app/edit/Panels.h"
#include "app/edit/PreviewRenderer.h"
#include "app/i18n/Translate.h"
#include "app/inspect/HistogramForm.h"
#include "app/inspect/ImageInfoForm.h"
#include "app/inspect/RGBChannelsForm.h"
#include "app/platform/SettingsStore.h"
#include "app/view/DisplayImage.h"
#include "app/widgets/ColorCurveEditor.h"
#include "app/widgets/HistogramBox.h"
#include "core/io/ImageInfo.h"
#include "core/processing/Histogram.h"

using namespace tavelo;
using namespace tavelo::test;

namespace {

// Reads column c of every row as text. A cell without an item gives an empty string, so the list
// always has rowCount() entries and its size can stand for the grid's row count.
QStringList Column(QTableWidget* g, int c) {
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r) out << (g->item(r, c) ? g->item(r, c)->text() : QString());
    return out;
}

// Returns the second-column text of the first row whose first column equals name exactly, colon
// included. When no row matches it returns "<missing>", which no expected value equals, so an
// absent row fails the compare instead of passing as an empty value.
QString ValueOf(QTableWidget* g, const QString& name) {
    for (int r = 0; r < g->rowCount(); ++r)
        if (g->item(r, 0) && g->item(r, 0)->text() == name) return g->item(r, 1) ? g->item(r, 1)->text() : QString();
    return QStringLiteral("<missing>");
}

}  // namespace

// Each slot runs between StartWindow in init and StopWindow in cleanup. The helpers below write
// photo files into dir and wait for the preview renderer to finish before the checks read the
// shown bitmap.
class tst_Inspect : public QObject, public WindowTest {
    Q_OBJECT

    TPreviewRenderer& Renderer() { return *form->Photo()->Renderer(); }
    // Waits for an edit to reach the shown bitmap. The short pause lets the edit arm the
    // renderer's update timer. It then allows up to 5 s for that timer to stop, and Flush finishes
    // any pending render, so View().Bitmap() holds the adjusted photo afterwards.
    void Settle() {
        QTest::qWait(30);
        QVERIFY(QTest::qWaitFor([&] { return !Renderer().TimerUpdate->isActive(); }, 5000));
        Renderer().Flush();
    }
    // A JPEG (upper-case extension) with EXIF (1/3 s, a GPS position) and three
    // keywords, written with exiv2.
    QString TaggedJpeg() {
        const QString path = dir + "/tagged.JPEG";
        QImage img(64, 48, QImage::Format_RGB32);
        // Red steps by 4 across the 64 columns (0 to 252) and green by 5 down the 48 rows (0 to
        // 235), so the picture has many distinct colours.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) img.setPixel(x, y, qRgb(x * 4, y * 5, 90));
        // The last argument, 80, is the figure the general grid must later report as "Estimated
        // Quality: 80%".
        WriteBytes(path, MakeJpeg(img, 0, QByteArray(), 80));
        // The metadata goes into the already encoded file: it is read first so the existing blocks
        // are kept, then written back by writeMetadata.
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        exif["Exif.Image.Make"] = "TestCam";
        exif["Exif.Image.Model"] = "Model 7";
        // The rational 1/3 must come back in the EXIF grid as "333333/1000000 sec".
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 3);
        exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
        exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
        // Each coordinate is three rationals (degrees, minutes, seconds) parsed from text.
        // 33°30'36" S gives 33 + 30/60 + 36/3600 = 33.51, negated for south, and 151°12'0" E gives
        // 151.2: these are the two figures in the map address.
        for (const auto& [key, text] : {std::pair{"Exif.GPSInfo.GPSLatitude", "33/1 30/1 36/1"},
                                        std::pair{"Exif.GPSInfo.GPSLongitude", "151/1 12/1 0/1"}}) {
            Exiv2::URationalValue v;
            v.read(text);
            exif.add(Exiv2::ExifKey(key), &v);
        }
        Exiv2::IptcData& iptc = image->iptcData();
        // Keywords repeat, so each one is added as its own record with add() rather than assigned
        // through operator[]. The raw IPTC view later counts these three records.
        for (const char* k : {"red", "green", "blue"}) {
            Exiv2::StringValue v(k);
            iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &v);
        }
        image->writeMetadata();
        return path;
    }
    // Saves img as PNG under dir and returns the path. The save result is not checked, so a failed
    // write only shows when Open fails.
    QString Png(const char* name, const QImage& img) {
        const QString path = dir + "/" + name;
        img.save(path, "PNG");
        return path;
    }
    // Fills one colour, 40 x 30 unless given. A flat photo has exactly one unique colour and one
    // value per channel, which the information and channel tests rely on.
    QImage Flat(QRgb c, int w = 40, int h = 30) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(c);
        return img;
    }

private slots:
    void init() { StartWindow(); }
    void cleanup() { StopWindow(); }

    void informationWindowOfATaggedJpeg() {
        const QString path = TaggedJpeg();
        QVERIFY(Open(path));
        TFormImageInfo* w = form->Inspect()->ImageInfo();
        QUrl opened;
        // Replacing OpenUrl means activating a map link records the URL in opened, where it can be
        // compared.
        w->OpenUrl = [&](const QUrl& u) { opened = u; };
        w->SetView(&View());
        w->show();
        QCOMPARE(w->windowTitle(), TranslateText("General/EXIF/IPTC Info"));
        // General: 12 rows, the quality row for ".JPEG" in capitals.
        QCOMPARE(int(Column(w->StringGridGeneral, 0).size()), 12);
        QCOMPARE(ValueOf(w->StringGridGeneral, "File Name:"), QString("tagged.JPEG"));
        QCOMPARE(ValueOf(w->StringGridGeneral, "Directory:"), dir);
        QCOMPARE(ValueOf(w->StringGridGeneral, "Current Size:"), QString("64 x 48 pixels"));
        QCOMPARE(ValueOf(w->StringGridGeneral, "Estimated Quality:"), QString("80%"));
        // The unique-colour count is compared against a count taken from the shown bitmap itself,
        // since JPEG decoding decides the exact colours.
        QCOMPARE(qint64(ValueOf(w->StringGridGeneral, "Number of Unique Colors:").toLongLong()),
                 qint64(CountUniqueColors(View().Bitmap())));
        // EXIF: 61 rows, ticked and enabled; the GPS rows link to the map.
        QCOMPARE(w->StringGridEXIF->rowCount(), 61);
        QVERIFY(w->chEXIF->isChecked() && w->StringGridEXIF->isEnabled());
        QCOMPARE(ValueOf(w->StringGridEXIF, "Make"), QString("TestCam"));
        QCOMPARE(ValueOf(w->StringGridEXIF, "Exposure Time"), QString("333333/1000000 sec"));
        QCOMPARE(ValueOf(w->StringGridEXIF, "GPS Latitude"), QString::fromUtf8("33.00\u00b0 30.00' 36.00'' S"));
        // The address carries signed decimal degrees with six decimals, south giving the negative
        // latitude (-33.51).
        QCOMPARE(w->MapAddress(), QString("https://www.openstreetmap.org/?mlat=-33.510000&mlon=151.200000"));
        // Both GPS rows, latitude and longitude, get a label inside the grid whose object name
        // starts with "lblMapLink".
        const auto links = w->StringGridEXIF->findChildren<QLabel*>(QRegularExpression("^lblMapLink"));
        QCOMPARE(int(links.size()), 2);
        // Emitting the label's signal takes the same path a click on the link would, ending in the
        // OpenUrl hook.
        emit links.first()->linkActivated(w->MapAddress());
        QCOMPARE(opened, QUrl(w->MapAddress()));
        // IPTC: keywords joined in the Photoshop view (editable), three raw rows.
        QCOMPARE(w->StringGridIPTC->rowCount(), 31);
        // In the Photoshop-style view (index 0) the three keyword records form one row joined with
        // ", ", and the grid is editable.
        QCOMPARE(ValueOf(w->StringGridIPTC, "Keywords"), QString("red, green, blue"));
        QVERIFY(w->StringGridIPTC->editTriggers() != QAbstractItemView::NoEditTriggers);
        // Index 1 is the raw view: one row per record, captioned by record and dataset numbers.
        // The keywords become three consecutive "(2, 25)" rows in the order added, and this view
        // is read-only.
        w->cmbIPTC->setCurrentIndex(1);
        QCOMPARE(int(Column(w->StringGridIPTC, 0).count("(2, 25)")), 3);
        QCOMPARE(Column(w->StringGridIPTC, 1).mid(Column(w->StringGridIPTC, 0).indexOf("(2, 25)"), 3),
                 (QStringList{"red", "green", "blue"}));
        QCOMPARE(w->StringGridIPTC->editTriggers(), QAbstractItemView::NoEditTriggers);
        // Ctrl+C: the selected rows, else the whole grid.
        w->StringGridGeneral->selectRow(0);
        w->CopyRows(w->StringGridGeneral);
        QCOMPARE(QApplication::clipboard()->text(), QString("File Name:\ttagged.JPEG\n"));
        // With nothing selected the whole grid is copied, one line per row, so 12 lines for the 12
        // general rows.
        w->StringGridGeneral->clearSelection();
        w->CopyRows(w->StringGridGeneral);
        QCOMPARE(int(QApplication::clipboard()->text().count('\n')), 12);
        // Reopened after the raw view: the Photoshop view again, in the list and the grid.
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        w->show();
        QCOMPARE(w->cmbIPTC->currentIndex(), 0);
        QCOMPARE(w->StringGridIPTC->rowCount(), 31);
        w->close();
    }

    void informationWindowOfAPngWithoutExif() {
        QVERIFY(Open(Png("plain.png", Flat(qRgb(10, 20, 30)))));
        TFormImageInfo* w = form->Inspect()->ImageInfo();
        w->SetView(&View());
        w->show();
        // One row fewer than the JPEG, because a PNG gets no estimated-quality row.
        QCOMPARE(int(Column(w->StringGridGeneral, 0).size()), 11);
        QVERIFY(!Column(w->StringGridGeneral, 0).contains("Estimated Quality:"));
        QCOMPARE(ValueOf(w->StringGridGeneral, "Number of Unique Colors:"), QString("1"));
        // The EXIF grid still lists all 61 captions with empty values. It starts unticked and
        // disabled with no map address, and ticking it enables the grid without filling any value.
        QCOMPARE(w->StringGridEXIF->rowCount(), 61);
        QVERIFY(Column(w->StringGridEXIF, 0).contains("GPS Longitude"));
        for (const QString& v : Column(w->StringGridEXIF, 1)) QVERIFY(v.isEmpty());
        QVERIFY(!w->chEXIF->isChecked() && !w->StringGridEXIF->isEnabled());
        QVERIFY(w->MapAddress().isEmpty());
        w->chEXIF->click();
        QVERIFY(w->StringGridEXIF->isEnabled());
        for (const QString& v : Column(w->StringGridEXIF, 1)) QVERIFY(v.isEmpty());
        // PNG carries no IPTC: the header and one empty, read-only row.
        QCOMPARE(w->StringGridIPTC->rowCount(), 1);
        // The single row has no item in its first cell, so the grid reads as empty.
        QVERIFY(!w->StringGridIPTC->item(0, 0));
        QCOMPARE(w->StringGridIPTC->editTriggers(), QAbstractItemView::NoEditTriggers);
        w->close();
    }

    // The histogram window counts the photo as shown, adjustments included,
    // and starts at "RGB (Gray)" and "Combined" each time.
    void histogramWindowOfTheAdjustedPhoto() {
        // A horizontal ramp: red rises by 3 per column (0 to 189), blue falls by 2 (255 to 129),
        // green stays at 100.
        QVERIFY(Open(Png("ramp.png", [] {
            QImage img(64, 32, QImage::Format_RGB32);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 64; ++x) img.setPixel(x, y, qRgb(x * 3, 100, 255 - x * 2));
            return img;
        }())));
        // The unadjusted counts are kept so the check below can show the window counts the
        // adjusted bitmap instead.
        const TImageHistogram original = ComputeImageHistogram(View().Bitmap(), true);
        Box("edtExposure")->setText("60");
        Settle();
        // Each round builds a new window. The first round leaves the lists at index 1 and 0, so
        // the second round proves the defaults are set again on creation.
        for (int round = 0; round < 2; ++round) {
            TfrmHistogram w(View().Bitmap(), form.get());
            w.show();
            // Index 0 of the first list is the grey channel; index 2 of the second list is filled
            // lines.
            QCOMPARE(w.ComboBox1->currentIndex(), 0);
            QCOMPARE(w.ComboBox2->currentIndex(), 2);
            QCOMPARE(w.HistogramBox1->Channels(), unsigned(hdGray));
            QVERIFY(w.HistogramBox1->Style() == THistogramStyle::FilledLines);
            QVERIFY(w.HistogramBox1->Histogram() == ComputeImageHistogram(View().Bitmap(), true));
            QVERIFY(!(w.HistogramBox1->Histogram() == original));
            QCOMPARE(w.ComboBox1->count(), 6);
            // Index 5, the last of six, shows hue; index 0 of the style list gives bars.
            w.ComboBox1->setCurrentIndex(5);
            w.ComboBox2->setCurrentIndex(0);
            QCOMPARE(w.HistogramBox1->Channels(), unsigned(hdHue));
            QVERIFY(w.HistogramBox1->Style() == THistogramStyle::Bars);
            w.ComboBox1->setCurrentIndex(1);
            QCOMPARE(w.HistogramBox1->Channels(), unsigned(hdRGB));
            // grab() paints into a pixmap, so painting with the last chosen channel and style runs
            // once per round.
            w.HistogramBox1->grab();  // every style paints
        }
    }

    // Each row ticks some of the three boxes and gives the colour expected at one pixel of the
    // preview of the flat (200, 100, 50) photo. One ticked box shows that channel as grey; two or
    // three ticked boxes zero the rest; none ticked leaves the photo unchanged.
    void channelsWindowTable_data() {
        QTest::addColumn<bool>("red");
        QTest::addColumn<bool>("green");
        QTest::addColumn<bool>("blue");
        QTest::addColumn<QRgb>("shown");
        // The photo is (200, 100, 50).
        QTest::newRow("all") << true << true << true << qRgb(200, 100, 50);
        QTest::newRow("no blue") << true << true << false << qRgb(200, 100, 0);
        QTest::newRow("no green") << true << false << true << qRgb(200, 0, 50);
        QTest::newRow("no red") << false << true << true << qRgb(0, 100, 50);
        QTest::newRow("red") << true << false << false << qRgb(200, 200, 200);
        QTest::newRow("green") << false << true << false << qRgb(100, 100, 100);
        QTest::newRow("blue") << false << false << true << qRgb(50, 50, 50);
        QTest::newRow("none") << false << false << false << qRgb(200, 100, 50);
    }
    void channelsWindowTable() {
        QFETCH(bool, red);
        QFETCH(bool, green);
        QFETCH(bool, blue);
        QFETCH(QRgb, shown);
        QVERIFY(Open(Png("flat.png", Flat(qRgb(200, 100, 50)))));
        TFormRGBChannels* w = form->Inspect()->Channels();
        w->SetSource(&View());
        w->show();
        // The window opens in RGB mode with the CMYK and HSV choices disabled.
        QVERIFY(w->rbRGBChannels->isChecked() && !w->rgCMYK->isEnabled() && !w->rgHSV->isEnabled());
        // Reads the preview at (3, 3); the photo is flat, so any pixel gives the same answer.
        auto pixel = [&] {
            const TRGB c = w->iev->Bitmap().Pixel(3, 3);
            return qRgb(c.r, c.g, c.b);
        };
        // Clicks only the boxes whose state differs from the row, so the click handlers run and
        // each box ends as the row asks.
        for (auto [box, on] : {std::pair{w->chRed, red}, std::pair{w->chGreen, green}, std::pair{w->chBlue, blue}})
            if (box->isChecked() != on) box->click();
        QCOMPARE(pixel(), shown);
        // CMYK and back: the boxes kept their states and rule again.
        w->rbCMYBChannels->click();
        QVERIFY(w->rgCMYK->isEnabled() && !w->chRed->isEnabled());
        QCOMPARE(pixel(), qRgb(255, 255, 255));  // cyan of (200, 100, 50): no ink
        // SetCMYKIndex followed by rgCMYKClick selects the second ink the way a click on the
        // choice would.
        w->SetCMYKIndex(1);
        w->rgCMYKClick();
        QCOMPARE(pixel(), qRgb(127, 127, 127));  // magenta: half the ink
        QVERIFY(w->Undo());
        QCOMPARE(pixel(), qRgb(200, 100, 50));   // the copy before the channel replaced it
        w->rbRGBChannels->click();
        QCOMPARE(pixel(), shown);
        QVERIFY(w->chRed->isChecked() == red && w->chGreen->isChecked() == green && w->chBlue->isChecked() == blue);
        // Button3 sets the preview's zoom to 100 percent.
        w->Button3->click();
        QCOMPARE(w->iev->Zoom(), 100.0);
        w->close();
        // Ticks all three boxes again, undoing this row's choice on the window the inspect pane
        // hands out.
        for (QCheckBox* box : {w->chRed, w->chGreen, w->chBlue}) box->setChecked(true);
    }

    void channelsWindowShowsHsvOfTheAdjustedPhoto() {
        QVERIFY(Open(Png("flat.png", Flat(qRgb(200, 100, 50)))));
        // Exposure 40 changes the shown bitmap, so the HSV view has to be taken from the adjusted
        // pixels, not from the file.
        Box("edtExposure")->setText("40");
        Settle();
        TFormRGBChannels* w = form->Inspect()->Channels();
        w->SetSource(&View());
        w->show();
        w->rbHSVChannels->click();
        // Index 2 is the value channel. A pixel's V is the largest of its three channels, shown as
        // grey, so the preview's green must equal the maximum of the adjusted red, green and blue.
        w->SetHSVIndex(2);
        w->rgHSVClick();
        const TRGB shown = View().Bitmap().Pixel(3, 3);
        QVERIFY(shown.r != 200);  // adjusted
        QCOMPARE(int(w->iev->Bitmap().Pixel(3, 3).g), int(std::max({shown.r, shown.g, shown.b})));
        w->close();
        // Puts the window back in RGB mode after closing, the mode the channel table expects at
        // its start.
        w->rbRGBChannels->click();
    }

    // The live histogram, the levels histogram and the curve's backdrop
    // follow the frames as the photo is edited.
    void liveHistogramFollowsTheEdits() {
        // A 120 x 80 ramp: red steps 2 per column up to 238 and green 3 per row up to 237, with
        // blue at 60. No channel reaches 255, so the highlight clip count starts at zero.
        QVERIFY(Open(Png("ramp.png", [] {
            QImage img(120, 80, QImage::Format_RGB32);
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 120; ++x) img.setPixel(x, y, qRgb(x * 2, y * 3, 60));
            return img;
        }())));
        TAdjustmentColumn* column = form->Adjustments();
        // The live box only has to be visible when the main form is.
        QVERIFY(column->hstLive->isVisible() || !form->isVisible());
        // Recomputes the counts the live box should hold, using the options LiveHistogramOptions
        // picks for the bitmap's width and height.
        auto live = [&] {
            const TIEBitmap& b = View().Bitmap();
            return ComputeImageHistogram(b, LiveHistogramOptions(b.Width(), b.Height()));
        };
        const TImageHistogram before = column->hstLive->Histogram();
        QVERIFY(before == live());
        QCOMPARE(before.highlightClipped, uint64_t(0));
        // Exposure 90 pushes channels to 255, so the clip count turns positive. The levels panel's
        // histogram must hold the same counts as the live one.
        Box("edtExposure")->setText("90");
        Settle();
        const TImageHistogram after = column->hstLive->Histogram();
        QVERIFY(!(after == before));
        QVERIFY(after.highlightClipped > 0);
        QVERIFY(after == live());
        QVERIFY(column->Levels->hstLevels->Histogram() == after);
        QVERIFY(column->hstLive->HighlightText().endsWith('%'));
        // Reset All renders at once, not through a preview frame: the counts
        // follow it all the same.
        form->Photo()->btResetAllAdjustmentsClick();
        Settle();
        // After Reset All the counts must equal the first ones exactly, in both the live box and
        // the levels panel.
        QVERIFY(column->hstLive->Histogram() == before);
        QVERIFY(column->Levels->hstLevels->Histogram() == before);
        // Hidden from the View menu, remembered as a setting.
        form->Actions()->Get(TActionId::ActionLiveHistogram)->setChecked(false);
        QVERIFY(!column->LiveHistogramVisible());
        form->SaveSettingsInRegistry();
        TSettingsKey key;
        QVERIFY(key.OpenExisting());
        // Saving writes the hidden state as 0 under "LiveHistogram". ReadInteger yields an empty
        // optional when no value is stored.
        QCOMPARE(key.ReadInteger(QStringLiteral("LiveHistogram")), std::optional<int32_t>(0));
    }

    void clippingWarnings() {
        // The display kernel: red over a channel at 255, else blue over one at 0.
        TIEBitmap b(3, 1);
        b.Pixel(0, 0) = TRGB{10, 255, 0};  // both: red wins
        b.Pixel(1, 0) = TRGB{0, 40, 50};
        b.Pixel(2, 0) = TRGB{30, 40, 50};
        // A request the bitmap's own size with clipping warnings on, so each bitmap pixel maps to
        // one image pixel.
        TDisplayRequest r;
        r.size = QSize(3, 1);
        r.clipping = true;
        const QImage img = RenderDisplayImage(b, r, nullptr);
        QCOMPARE(img.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(img.pixel(1, 0), qRgb(0, 0, 255));
        // The third pixel clips nowhere and keeps its colour. Its expected value has the first and
        // last numbers swapped, so the initialiser's first field is the displayed blue.
        QCOMPARE(img.pixel(2, 0), qRgb(50, 40, 30));
        // In the window: the command (key J) and its tool-bar button.
        QImage photo = Flat(qRgb(255, 255, 255), 200, 100);
        for (int y = 0; y < 100; ++y)
            for (int x = 100; x < 200; ++x) photo.setPixel(x, y, qRgb(120, 130, 140));
        QVERIFY(Open(Png("half.png", photo)));
        QAction* a = form->Actions()->Get(TActionId::ActionClippingWarnings);
        QCOMPARE(a->shortcut(), QKeySequence(Qt::Key_J));
        QCOMPARE(form->Viewer()->btClippingWarnings->defaultAction(), a);
        // Repaints first so the grab shows the current toggle. It then maps the bitmap point (200
        // * fx, 50) to view coordinates and scales by the device pixel ratio, because the grabbed
        // image is in device pixels. fx 0.25 lands in the white half, 0.75 in the grey half.
        auto at = [&](double fx) {
            View().viewport()->repaint();
            const QImage shot = View().viewport()->grab().toImage();
            const QPointF p = View().BitmapToView(QPointF(200 * fx, 50));
            return shot.pixel(int(p.x() * shot.devicePixelRatio()), int(p.y() * shot.devicePixelRatio()));
        };
        // Warnings start off, so white shows as white.
        QCOMPARE(at(0.25), qRgb(255, 255, 255));
        a->trigger();
        QVERIFY(View().ClippingWarnings());
        // With warnings on, the clipped white turns red while the grey half is untouched.
        QCOMPARE(at(0.25), qRgb(255, 0, 0));
        QCOMPARE(at(0.75), qRgb(120, 130, 140));
        a->trigger();
        QCOMPARE(at(0.25), qRgb(255, 255, 255));
    }
};

QTEST_MAIN(tst_Inspect)
#include "tst_Inspect.moc"
