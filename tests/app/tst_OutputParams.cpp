// The output-parameter pages of the export: what each control writes into the
// parameter set, OK and Cancel, the stored set's round trip, the preview (its
// pictures, the file size and its estimate) and the captions' translations.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "AppTest.h"
#include "app/export/OutputParamsPages.h"
#include "app/export/OutputParamsTable.h"
#include "app/export/OutputPicture.h"
#include "app/export/OutputPreview.h"
#include "app/export/OutputPreviewEncoder.h"
#include "app/i18n/Translate.h"
#include "core/base/Stream.h"
#include "core/effects/ValueText.h"
#include "core/i18n/Translation.h"

using namespace tavelo;
using namespace tavelo::test;

// The shipped translation table. The file-size, caption and German layout tests load languages
// from it.
static const QString kShipped = QStringLiteral(TAVELO_SOURCE_DIR "/resources/transl.dt");

namespace {

// A photo with the kinds of content that compress differently: a smooth sky
// on top, fine texture in the middle, hard-edged shapes at the bottom.
std::unique_ptr<TIEBitmap> MakePhoto(int w, int h) {
    auto bmp = std::make_unique<TIEBitmap>(w, h);
    // A fixed seed makes every run draw the same noise. Each call applies three xorshift steps to
    // seed in place and returns a value from 0 to 47.
    uint32_t seed = 12345;
    auto noise = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return int(seed % 48);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            TRGB& p = bmp->Pixel(x, y);
            // Sky band: red rises from 90 to about 123 down the band, green from 140 to 199 across
            // it, and blue stays at 230.
            if (y < h / 3) {
                p = CreateRGB(uint8_t(90 + 100 * y / h), uint8_t(140 + 60 * x / w), 230);
            } else if (y < 2 * h / 3) {
                // base stays within 70 ± 40 (30 to 110). Adding at most 47 of noise, the largest
                // channel is 110 + 30 + 47 = 187, so the uint8_t casts never wrap.
                const int base = 70 + int(40 * std::sin(x * 0.05) * std::cos(y * 0.07));
                p = CreateRGB(uint8_t(base + noise()), uint8_t(base + 30 + noise()), uint8_t(base / 2 + noise()));
            } else {
                // a marks every third cell of a 37 x 23 grid. b is a disc centred on the middle of
                // the bottom edge with radius h/4; for h = 600 the radius is 150, since 150² =
                // 600²/16. The disc is drawn over the cells.
                const bool a = ((x / 37) + (y / 23)) % 3 == 0, b = (x - w / 2) * (x - w / 2) + (y - h) * (y - h) < h * h / 16;
                p = b ? CreateRGB(240, 200, 40) : a ? CreateRGB(200, 30, 30) : CreateRGB(30, 30, 40);
            }
        }
    return bmp;
}

// A check box ticks on any non-zero value. A list selects the item whose data equals value, not
// its index; with no match findData gives -1 and the list is left without a current item. A spin
// box takes value within its range. Other widget kinds are left alone.
void SetControl(QWidget* control, int value) {
    if (auto* check = qobject_cast<QCheckBox*>(control)) check->setChecked(value != 0);
    else if (auto* list = qobject_cast<QComboBox*>(control)) list->setCurrentIndex(list->findData(value));
    else if (auto* number = qobject_cast<QSpinBox*>(control)) number->setValue(value);
}

// Serialises the whole set, so two sets match only when every stored field does, including fields
// no control shows.
std::string Saved(const TIOParams& p) {
    TMemoryStream s;
    p.SaveToStream(s);
    return s.Data();
}

// One edit on a page: the controls set in turn, and what the set must look like after.
struct TEdit {
    const char* name;
    const char* ext;
    std::vector<std::pair<const char*, int>> steps;
    std::function<void(TIOParams&)> expect;
};

// Built once on first call and shared by the data function, the test and the coverage check. "j2k
// rate 50" shows the rate control works in percent (50 gives 0.5). Going from lossless back to
// rate writes 0.95. "j2k quality" changes only J2000_Quality in the stored set. PDF paper steps
// write width and height in points, and landscape swaps the default 595 x 842 to 842 x 595. An
// orientation chosen before the paper is kept.
const std::vector<TEdit>& Edits() {
    static const std::vector<TEdit> edits = {
        {"jpeg quality", ".jpg", {{"JPEG_Quality", 37}}, [](TIOParams& p) { p.JPEG_Quality = 37; }},
        {"jpeg smoothing", ".jpg", {{"JPEG_Smooth", 20}}, [](TIOParams& p) { p.JPEG_Smooth = 20; }},
        {"jpeg 4:4:4", ".jpg", {{"JPEG_CromaSubsampling", ioJPEG_NONE}}, [](TIOParams& p) { p.JPEG_CromaSubsampling = ioJPEG_NONE; }},
        {"jpeg 4:2:2", ".jpg", {{"JPEG_CromaSubsampling", ioJPEG_MEDIUM}}, [](TIOParams& p) { p.JPEG_CromaSubsampling = ioJPEG_MEDIUM; }},
        {"jpeg dct", ".jpg", {{"JPEG_DCTMethod", ioJPEG_FLOAT}}, [](TIOParams& p) { p.JPEG_DCTMethod = ioJPEG_FLOAT; }},
        {"jpeg progressive", ".jpg", {{"JPEG_Progressive", 1}}, [](TIOParams& p) { p.JPEG_Progressive = true; }},
        {"jpeg huffman", ".jpg", {{"JPEG_OptimalHuffman", 1}}, [](TIOParams& p) { p.JPEG_OptimalHuffman = true; }},
        {"tiff lzw", ".tif", {{"TIFF_Compression", ioTIFF_LZW}}, [](TIOParams& p) { p.TIFF_Compression = ioTIFF_LZW; }},
        {"tiff g4", ".tif", {{"TIFF_Compression", ioTIFF_G4FAX}}, [](TIOParams& p) { p.TIFF_Compression = ioTIFF_G4FAX; }},
        {"tiff jpeg quality", ".tif", {{"TIFF_Compression", ioTIFF_JPEG}, {"TIFF_JPEGQuality", 61}},
         [](TIOParams& p) { p.TIFF_Compression = ioTIFF_JPEG; p.TIFF_JPEGQuality = 61; }},
        {"tiff zip best", ".tif", {{"TIFF_Compression", ioTIFF_ZIP}, {"TIFF_ZIPCompression", 2}},
         [](TIOParams& p) { p.TIFF_Compression = ioTIFF_ZIP; p.TIFF_ZIPCompression = 2; }},
        {"tiff big-endian", ".tif", {{"TIFF_ByteOrder", ioBigEndian}}, [](TIOParams& p) { p.TIFF_ByteOrder = ioBigEndian; }},
        {"png level", ".png", {{"PNG_Compression", 9}}, [](TIOParams& p) { p.PNG_Compression = 9; }},
        {"png filter", ".png", {{"PNG_Filter", ioPNG_FILTER_PAETH}}, [](TIOParams& p) { p.PNG_Filter = ioPNG_FILTER_PAETH; }},
        {"png interlaced", ".png", {{"PNG_Interlaced", 1}}, [](TIOParams& p) { p.PNG_Interlaced = true; }},
        {"gif interlaced", ".gif", {{"GIF_Interlaced", 1}}, [](TIOParams& p) { p.GIF_Interlaced = true; }},
        {"bmp rle", ".bmp", {{"BMP_Compression", ioBMP_RLE}}, [](TIOParams& p) { p.BMP_Compression = ioBMP_RLE; }},
        {"pcx none", ".pcx", {{"PCX_Compression", ioPCX_UNCOMPRESSED}}, [](TIOParams& p) { p.PCX_Compression = ioPCX_UNCOMPRESSED; }},
        {"tga raw", ".tga", {{"TGA_Compressed", 0}}, [](TIOParams& p) { p.TGA_Compressed = false; }},
        {"j2k rate", ".j2k", {{"J2000_Rate", 50}}, [](TIOParams& p) { p.J2000_Rate = 0.5; }},
        {"j2k quality", ".j2k", {{"J2000_Mode", j2kQuality}, {"J2000_Quality", 35}}, [](TIOParams& p) { p.J2000_Quality = 35; }},
        {"j2k lossless", ".j2k", {{"J2000_Mode", j2kLossless}}, [](TIOParams& p) { p.J2000_Rate = 1; }},
        {"j2k lossless then rate", ".j2k", {{"J2000_Mode", j2kLossless}, {"J2000_Mode", j2kRate}},
         [](TIOParams& p) { p.J2000_Rate = 0.95; }},
        {"j2k grey", ".j2k", {{"J2000_ColorSpace", ioJ2000_GRAYLEV}}, [](TIOParams& p) { p.J2000_ColorSpace = ioJ2000_GRAYLEV; }},
        {"j2k subsampling", ".j2k", {{"J2000_SubSamplingH", 2}, {"J2000_SubSamplingV", 3}},
         [](TIOParams& p) { p.J2000_SubSamplingH = 2; p.J2000_SubSamplingV = 3; }},
        {"pdf letter", ".pdf", {{"PDF_PaperSize", 5}}, [](TIOParams& p) { p.PDF_PaperWidth = 612; p.PDF_PaperHeight = 792; }},
        {"pdf landscape", ".pdf", {{"PDF_Orientation", 1}}, [](TIOParams& p) { p.PDF_PaperWidth = 842; p.PDF_PaperHeight = 595; }},
        {"pdf landscape stays with paper", ".pdf", {{"PDF_Orientation", 1}, {"PDF_PaperSize", 1}},
         [](TIOParams& p) { p.PDF_PaperWidth = 1191; p.PDF_PaperHeight = 842; }},
        {"pdf photo size", ".pdf", {{"PDF_PaperSize", 0}}, [](TIOParams& p) { p.PDF_PaperWidth = p.PDF_PaperHeight = 0; }},
        {"pdf margin", ".pdf", {{"PDF_PageMargin", 36}}, [](TIOParams& p) { p.PDF_PageMargin = 36; }},
        {"pdf jpeg", ".pdf", {{"PDF_Compression", ioPDF_JPEG}, {"JPEG_Quality", 55}},
         [](TIOParams& p) { p.PDF_Compression = ioPDF_JPEG; p.JPEG_Quality = 55; }},
    };
    return edits;
}

// A set no page would make: values outside the controls' ranges and items.
TIOParams OddParams() {
    // Starts from defaults and sets fields past what any control offers: quality 0, smoothing 250,
    // PNG level 12, a negative margin, and a 600 x 800 paper matching no list entry. It also sets
    // TGA_Date, which is edited by no control since it is absent from Edits().
    TIOParams p;
    p.TGA_Date = 45000.5;
    p.JPEG_Quality = 0;
    p.JPEG_Smooth = 250;
    p.TIFF_Compression = ioTIFF_OLDJPEG;
    p.TIFF_ZIPCompression = 7;
    p.PNG_Compression = 12;
    p.J2000_Rate = 0.123;
    p.J2000_Quality = 100.5;
    p.J2000_SubSamplingH = 9;
    p.PDF_PaperWidth = 600;
    p.PDF_PaperHeight = 800;
    p.PDF_PageMargin = -3;
    return p;
}

}  // namespace

// Each slot runs in a fresh home from StartHome. cleanup also drops loaded translations and
// restores the '.' decimal separator, because fileSizes and the German layout test change both.
class tst_OutputParams : public QObject, public HomeTest {
    Q_OBJECT
private slots:
    void init() { StartHome(); }
    void cleanup() {
        StopHome();
        ReleaseTranslations();
        SetDecimalSeparator('.');
    }

    void pagesWriteTheirFields_data() {
        QTest::addColumn<int>("edit");
        // One data row per entry of Edits(), carrying its index and named after it.
        for (size_t i = 0; i < Edits().size(); ++i) QTest::newRow(Edits()[i].name) << int(i);
    }
    void pagesWriteTheirFields() {
        QFETCH(int, edit);
        const TEdit& e = Edits()[size_t(edit)];
        const TIOParams original;
        // Built from default values with no photo, so the page makes no preview.
        TOutputParamsPage page(*OutputPageFor(e.ext), original, nullptr);
        for (auto [field, value] : e.steps) {
            QWidget* control = page.Control(field);
            // A field with no control fails here with the field's name.
            QVERIFY2(control, field);
            SetControl(control, value);
        }
        page.findChild<QPushButton*>("btnOK")->click();
        QCOMPARE(page.result(), int(QDialog::Accepted));
        TIOParams expected = original;
        e.expect(expected);
        // Nothing but the edited fields changed.
        QCOMPARE(Saved(page.Edited()), Saved(expected));
    }

    // The edits above reach every control of every page.
    void everyControlIsEdited() {
        // Keys join extension and field name, because one field can sit on two pages: JPEG_Quality
        // is on both the JPEG and the PDF page.
        std::set<std::string> edited;
        for (const TEdit& e : Edits())
            for (auto [field, value] : e.steps) edited.insert(std::string(e.ext) + field);
        for (const TOutputPage& page : OutputPages())
            for (const TOutputControl& c : page.controls)
                QVERIFY2(edited.count(std::string(page.extension) + c.field.name),
                         qPrintable(QString(page.extension) + " " + c.field.name));
        // Nine pages, matching the nine extensions entryPointOkAndCancel expects to have one.
        QCOMPARE(int(OutputPages().size()), 9);
    }

    void sliderAndBoxMoveTogether() {
        TOutputParamsPage page(*OutputPageFor(".jpg"), TIOParams(), nullptr);
        auto* slider = page.findChild<QSlider*>("JPEG_QualitySlider");
        auto* box = qobject_cast<QSpinBox*>(page.Control("JPEG_Quality"));
        QVERIFY(slider && box);
        // Both widgets start at the default quality of 80.
        QCOMPARE(slider->value(), 80);
        // Moving either widget updates the other and the edited set, in both directions.
        slider->setValue(64);
        QCOMPARE(box->value(), 64);
        QCOMPARE(page.Edited().JPEG_Quality, 64);
        box->setValue(12);
        QCOMPARE(slider->value(), 12);
        QCOMPARE(page.Edited().JPEG_Quality, 12);
    }

    void dependentControlsFollow() {
        TOutputParamsPage tiff(*OutputPageFor(".tif"), TIOParams(), nullptr);
        // With the default compression, both dependent TIFF controls start disabled.
        QVERIFY(!tiff.Control("TIFF_JPEGQuality")->isEnabled());
        QVERIFY(!tiff.Control("TIFF_ZIPCompression")->isEnabled());
        // JPEG compression enables the JPEG quality box and its slider. Deflate disables them
        // again and enables the ZIP level instead.
        SetControl(tiff.Control("TIFF_Compression"), ioTIFF_JPEG);
        QVERIFY(tiff.Control("TIFF_JPEGQuality")->isEnabled());
        QVERIFY(tiff.findChild<QSlider*>("TIFF_JPEGQualitySlider")->isEnabled());
        SetControl(tiff.Control("TIFF_Compression"), ioTIFF_DEFLATE);
        QVERIFY(!tiff.Control("TIFF_JPEGQuality")->isEnabled());
        QVERIFY(tiff.Control("TIFF_ZIPCompression")->isEnabled());

        TOutputParamsPage j2k(*OutputPageFor(".j2k"), TIOParams(), nullptr);
        // J2K starts in rate mode. Quality mode swaps which of the two controls is enabled, and
        // the quality box shows 40.
        QVERIFY(j2k.Control("J2000_Rate")->isEnabled());
        QVERIFY(!j2k.Control("J2000_Quality")->isEnabled());
        SetControl(j2k.Control("J2000_Mode"), j2kQuality);
        QVERIFY(!j2k.Control("J2000_Rate")->isEnabled());
        QVERIFY(j2k.Control("J2000_Quality")->isEnabled());
        QCOMPARE(qobject_cast<QSpinBox*>(j2k.Control("J2000_Quality"))->value(), 40);

        TOutputParamsPage pdf(*OutputPageFor(".pdf"), TIOParams(), nullptr);
        auto* orientation = qobject_cast<QComboBox*>(pdf.Control("PDF_Orientation"));
        QCOMPARE(orientation->currentData().toInt(), 0);
        SetControl(orientation, 1);
        QCOMPARE(qobject_cast<QComboBox*>(pdf.Control("PDF_PaperSize"))->currentData().toInt(), 2);  // still A4
        // Paper data 0 is the photo's own size, which disables orientation. JPEG quality stays
        // disabled on the PDF page while the compression is not JPEG.
        SetControl(pdf.Control("PDF_PaperSize"), 0);
        QVERIFY(!orientation->isEnabled());
        QVERIFY(!pdf.Control("JPEG_Quality")->isEnabled());
    }

    // A set whose values no control can show is written back as it came when
    // nothing is touched, and a custom paper shows as "Custom".
    void untouchedPagesKeepEveryByte() {
        const TIOParams odd = OddParams();
        const std::string before = Saved(odd);
        // On every page, OK without touching anything must give back the odd set byte for byte,
        // with no clamping of out-of-range values and no rewrite of the custom paper.
        for (const TOutputPage& decl : OutputPages()) {
            TOutputParamsPage page(decl, odd, nullptr);
            page.findChild<QPushButton*>("btnOK")->click();
            QVERIFY2(Saved(page.Edited()) == before, decl.extension);
        }
        TOutputParamsPage pdf(*OutputPageFor(".pdf"), odd, nullptr);
        // A paper matching no listed size shows as "Custom", and orientation reads as data 0.
        QCOMPARE(qobject_cast<QComboBox*>(pdf.Control("PDF_PaperSize"))->currentText(), QString("Custom"));
        QCOMPARE(qobject_cast<QComboBox*>(pdf.Control("PDF_Orientation"))->currentData().toInt(), 0);
    }

    // What the pages write survives the stored file ("formatparams.dt").
    void editedSetsLoadBackEqual() {
        // Each edit is saved to the same file, overwriting the previous one, and loaded into a
        // fresh set. Starting from OddParams also sends the odd untouched values through the file.
        const QString file = home->Path("formatparams.dt");
        for (const TEdit& e : Edits()) {
            TOutputParamsPage page(*OutputPageFor(e.ext), OddParams(), nullptr);
            for (auto [field, value] : e.steps) SetControl(page.Control(field), value);
            page.accept();
            page.Edited().SaveToFile(file.toStdString());
            TIOParams loaded;
            loaded.LoadFromFile(file.toStdString());
            // The loaded set must agree with the edited one both by operator== and by its
            // serialised bytes.
            QVERIFY2(loaded == page.Edited(), e.name);
            QCOMPARE(Saved(loaded), Saved(page.Edited()));
        }
    }

    void entryPointOkAndCancel() {
        TIOParams params;
        params.JPEG_Quality = 70;
        const TIOParams original = params;
        // watcher->answer runs on each dialog the call opens, and watcher->seen records each one.
        auto setQuality = [](QDialog* d, const char* button) {
            auto* page = qobject_cast<TOutputParamsPage*>(d);
            QVERIFY(page);
            SetControl(page->Control("JPEG_Quality"), 15);
            SetControl(page->Control("JPEG_Progressive"), 1);
            page->findChild<QPushButton*>(button)->click();
        };
        watcher->answer = [&](QDialog* d) { setQuality(d, "btnCancel"); };
        // Cancel returns false and leaves params at quality 70 without progressive, even though
        // the controls were changed.
        QVERIFY(!EditOutputParams(nullptr, ".jpg", params, nullptr));
        QCOMPARE(watcher->seen.size(), size_t(1));
        QVERIFY(params == original);

        watcher->answer = [&](QDialog* d) { setQuality(d, "btnOK"); };
        // The upper-case ".JPG" still finds the JPEG page. OK copies the changed controls into
        // params and returns true.
        QVERIFY(EditOutputParams(nullptr, ".JPG", params, nullptr));
        QCOMPARE(watcher->seen.size(), size_t(2));
        QCOMPARE(watcher->seen.back().title, QString("JPEG Options"));
        QCOMPARE(params.JPEG_Quality, 15);
        QVERIFY(params.JPEG_Progressive);

        // Formats without a page open nothing.
        for (const char* ext : {".psd", ".ico", ".jp2", ".hdp", ".ppm", ".pgm", ".dicom", ""}) {
            QVERIFY(!HasOutputParamsPage(ext));
            QVERIFY(!EditOutputParams(nullptr, ext, params, nullptr));
        }
        QCOMPARE(watcher->seen.size(), size_t(2));
        for (const char* ext : {".jpg", ".tif", ".gif", ".bmp", ".pcx", ".png", ".tga", ".j2k", ".pdf"})
            QVERIFY(HasOutputParamsPage(ext));
    }

    void noPhotoNoPreview() {
        TIEBitmap empty;
        // A null photo and an empty bitmap both count as no photo.
        for (const TIEBitmap* photo : {static_cast<const TIEBitmap*>(nullptr), static_cast<const TIEBitmap*>(&empty)}) {
            TOutputParamsPage page(*OutputPageFor(".jpg"), TIOParams(), photo);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            QVERIFY(!page.Preview()->HasPhoto());
            // A control change with no photo starts no preview. After 50 ms the crop still shows
            // only its message, the whole picture stays hidden, no size is given and no picture is
            // counted.
            SetControl(page.Control("JPEG_Quality"), 20);
            QTest::qWait(50);
            auto* crop = page.findChild<TOutputPicture*>("CropPreview");
            QCOMPARE(crop->Text(), QString("No photo to preview"));
            QVERIFY(crop->Image().isNull());
            QVERIFY(!page.findChild<TOutputPicture*>("WholePreview")->isVisible());
            QVERIFY(page.SizeText().isEmpty());
            QCOMPARE(page.PicturesShown(), 0);
            // Accepting still writes the changed quality into the edited set.
            page.accept();
            QCOMPARE(page.Edited().JPEG_Quality, 20);
        }
    }

    // A change of settings brings new pictures and a new size, made off the
    // window thread; the crop is the photo's centre at its own pixels.
    void previewFollowsTheSettings_data() {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("samePixels");  // a lossless change keeps the pictures
        QTest::newRow("jpeg quality") << ".jpg" << "JPEG_Quality" << 3 << false;
        QTest::newRow("tiff to fax") << ".tif" << "TIFF_Compression" << int(ioTIFF_G4FAX) << false;
        // PNG level 0 changes only the file size, so the crop must stay equal; the other rows
        // change the pixels.
        QTest::newRow("png level") << ".png" << "PNG_Compression" << 0 << true;
        QTest::newRow("j2k grey") << ".j2k" << "J2000_ColorSpace" << int(ioJ2000_GRAYLEV) << false;
        QTest::newRow("pdf jpeg") << ".pdf" << "PDF_Compression" << int(ioPDF_JPEG) << false;
    }
    void previewFollowsTheSettings() {
        QFETCH(QString, ext);
        QFETCH(QString, field);
        QFETCH(int, value);
        QFETCH(bool, samePixels);
        auto photo = MakePhoto(900, 600);
        TOutputParamsPage page(*OutputPageFor(ext.toStdString()), TIOParams(), photo.get());
        page.resize(800, 480);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The first two pictures and a size containing a digit may take up to 30 s, because they
        // are made off the window thread.
        QTRY_VERIFY_WITH_TIMEOUT(page.PicturesShown() >= 2 && page.SizeText().contains(QRegularExpression("\\d")), 30000);
        // Let a request for boxes that settled after showing come and go.
        QTest::qWait(300);
        // Flushing after the wait lets any late request finish, so the pictures and text read next
        // stay put.
        page.Preview()->Flush();
        QTest::qWait(50);
        const QImage crop = page.CropPicture(), whole = page.WholePicture();
        const QString size = page.SizeText();
        const QSize box = page.findChild<TOutputPicture*>("CropPreview")->DeviceSize();
        // The crop uses the photo's own pixels: it fills the crop box's device size, cut down to
        // 900 x 600 when the box is larger.
        QCOMPARE(crop.size(), box.boundedTo(QSize(900, 600)));
        QVERIFY(whole.width() <= 900 && whole.height() <= 600 && !whole.isNull());
        // The count is taken before the change so the wait below can require two further pictures.
        const int shown = page.PicturesShown();

        SetControl(page.Control(field.toLatin1().constData()), value);
        QTRY_VERIFY_WITH_TIMEOUT(page.PicturesShown() >= shown + 2 && page.SizeText() != size &&
                                     page.SizeText().contains(QRegularExpression("\\d")),
                                 30000);
        // The new crop equals the old one exactly when the row says the change is lossless.
        QCOMPARE(page.CropPicture() == crop, samePixels);
        if (field == "TIFF_Compression") {
            // Fax compressions store black and white only.
            const QImage c = page.CropPicture().convertToFormat(QImage::Format_RGB32);
            // Checks every seventh pixel in both directions; each must be pure black or pure
            // white.
            for (int y = 0; y < c.height(); y += 7)
                for (int x = 0; x < c.width(); x += 7) {
                    const QRgb px = c.pixel(x, y);
                    QVERIFY(px == qRgb(0, 0, 0) || px == qRgb(255, 255, 255));
                }
        }
    }

    // Settings that keep every pixel: the preview shows the photo itself for these.
    void losslessSettingsGiveBackThePixels_data() {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("set");
        const std::pair<const char*, const char*> cases[] = {
            {".png", ""}, {".png", "PNG_Compression=9;PNG_Interlaced=1;PNG_Filter=5"}, {".bmp", ""},
            {".bmp", "BMP_Compression=1"}, {".pcx", ""}, {".pcx", "PCX_Compression=0"}, {".tga", ""},
            {".tga", "TGA_Compressed=0"}, {".tif", ""}, {".tif", "TIFF_Compression=5"}, {".tif", "TIFF_Compression=9"},
            {".tif", "TIFF_Compression=10;TIFF_ByteOrder=0"}, {".tif", "TIFF_Compression=8"},
            {".j2k", "J2000_Rate=1"}, {".j2k", "J2000_Rate=0;J2000_ColorSpace=2"},
        };
        // Each row is an extension plus a "field=value;..." list; an empty list means default
        // values.
        for (auto [ext, set] : cases) QTest::newRow(qPrintable(QString(ext) + " " + set)) << ext << set;
    }
    void losslessSettingsGiveBackThePixels() {
        QFETCH(QString, ext);
        QFETCH(QString, set);
        TIOParams p;
        // Each pair is split at its first '='. section('=', 1) keeps the rest, and SetFieldText
        // takes the value as text.
        for (const QString& kv : set.split(';', Qt::SkipEmptyParts))
            p.SetFieldText(kv.section('=', 0, 0).toStdString(), kv.section('=', 1).toStdString());
        // The set must be recognised as lossless before anything is encoded.
        QVERIFY(IsLosslessOutput(ext.toStdString(), p));
        auto photo = MakePhoto(203, 117);
        TOutputEncoder encoder(ext.toStdString());
        TIEBitmap back;
        // Encode returns the file size in bytes and decodes the file into back, which must match
        // the 203 x 117 photo pixel for pixel.
        QVERIFY(encoder.Encode(*photo, p, &back) > 0);
        QVERIFY(back.SamePixels(*photo));
    }

    void lossySettingsAreNotTakenForLossless() {
        TIOParams p;
        QVERIFY(!IsLosslessOutput(".jpg", p));
        QVERIFY(!IsLosslessOutput(".gif", p));
        QVERIFY(!IsLosslessOutput(".j2k", p));  // rate 0.95
        p.J2000_Rate = 1;
        // Full rate with a grey colour space still drops colour, so it is not lossless.
        p.J2000_ColorSpace = ioJ2000_GRAYLEV;
        QVERIFY(!IsLosslessOutput(".j2k", p));
        // Each TIFF JPEG and fax compression counts as lossy.
        for (auto c : {ioTIFF_JPEG, ioTIFF_G4FAX, ioTIFF_G3FAX1D, ioTIFF_G3FAX2D, ioTIFF_CCITT1D}) {
            p.TIFF_Compression = c;
            QVERIFY(!IsLosslessOutput(".tif", p));
        }
        p.PDF_Compression = ioPDF_JPEG;
        QVERIFY(!IsLosslessOutput(".pdf", p));
    }

    // The crop decodes to the very pixels the whole file shows there.
    void cropIsThePartOfTheWholeFile_data() {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("set");
        QTest::newRow("jpeg") << ".jpg" << "JPEG_Quality=40";
        QTest::newRow("jpeg smooth") << ".jpg" << "JPEG_Quality=60;JPEG_Smooth=40";
        QTest::newRow("jpeg 4:2:2") << ".jpg" << "JPEG_Quality=70;JPEG_CromaSubsampling=0";
        QTest::newRow("jpeg 4:4:4 fast") << ".jpg" << "JPEG_CromaSubsampling=2;JPEG_DCTMethod=1";
        QTest::newRow("tiff jpeg") << ".tif" << "TIFF_Compression=7;TIFF_JPEGQuality=30";
        QTest::newRow("tiff fax") << ".tif" << "TIFF_Compression=4";
        QTest::newRow("pdf jpeg") << ".pdf" << "PDF_Compression=4;JPEG_Quality=25";
    }
    void cropIsThePartOfTheWholeFile() {
        QFETCH(QString, ext);
        QFETCH(QString, set);
        TIOParams p;
        for (const QString& kv : set.split(';', Qt::SkipEmptyParts))
            p.SetFieldText(kv.section('=', 0, 0).toStdString(), kv.section('=', 1).toStdString());
        auto photo = MakePhoto(419, 301);
        TOutputEncoder encoder(ext.toStdString());
        TIEBitmap whole, crop, expected;
        encoder.Encode(*photo, p, &whole);
        // The 150 x 97 rectangle is placed about the centre of the 419 x 301 photo with its origin
        // on multiples of 16. This makes the crop's coding blocks line up with those of the whole
        // image.
        const TPixelRect r = CentreCrop(419, 301, 150, 97);
        QCOMPARE(r.x % 16, 0);
        QCOMPARE(r.y % 16, 0);
        // EncodeCrop must give exactly the pixels CopyRect cuts at r from the decoded whole file.
        encoder.EncodeCrop(*photo, r, p, crop);
        CopyRect(whole, r, expected);
        QVERIFY(crop.SamePixels(expected));
        TIEBitmap original;
        CopyRect(*photo, r, original);
        // The crop must also differ from the original pixels, showing each row is lossy and the
        // match above is not trivial.
        QVERIFY(!crop.SamePixels(original));
    }

    // Fields that only lay the file out differently decode to the same pixels,
    // so the preview may show the pictures it already made; a field that
    // changes the pixels is never among them.
    void layoutFieldsKeepThePictures_data() {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("same");
        QTest::newRow("jpeg progressive, Huffman") << ".jpg" << "JPEG_Quality=40"
                                                   << "JPEG_Progressive=1;JPEG_OptimalHuffman=1" << true;
        QTest::newRow("pdf jpeg progressive") << ".pdf" << "PDF_Compression=4;JPEG_Quality=30"
                                              << "JPEG_Progressive=1" << true;
        QTest::newRow("tiff jpeg byte order") << ".tif" << "TIFF_Compression=7;TIFF_JPEGQuality=30"
                                              << "TIFF_ByteOrder=0" << true;
        QTest::newRow("gif interlaced") << ".gif" << "" << "GIF_Interlaced=1" << true;
        QTest::newRow("jpeg quality") << ".jpg" << "JPEG_Quality=40" << "JPEG_Quality=41" << false;
        QTest::newRow("jpeg subsampling") << ".jpg" << "" << "JPEG_CromaSubsampling=2" << false;
        QTest::newRow("tiff jpeg quality") << ".tif" << "TIFF_Compression=7" << "TIFF_JPEGQuality=20" << false;
    }
    void layoutFieldsKeepThePictures() {
        QFETCH(QString, ext);
        QFETCH(QString, base);
        QFETCH(QString, change);
        QFETCH(bool, same);
        auto set = [](TIOParams& p, const QString& fields) {
            for (const QString& kv : fields.split(';', Qt::SkipEmptyParts))
                p.SetFieldText(kv.section('=', 0, 0).toStdString(), kv.section('=', 1).toStdString());
        };
        // a and b share the base fields; b also gets the change, and the two sets must differ.
        TIOParams a, b;
        set(a, base);
        set(b, base);
        set(b, change);
        QVERIFY(!(a == b));
        const std::string e = ext.toStdString();
        // Equal PictureSettings must predict equal decoded pixels, and decoding both sets confirms
        // it.
        QCOMPARE(PictureSettings(e, a) == PictureSettings(e, b), same);
        auto photo = MakePhoto(257, 181);
        TOutputEncoder encoder(e);
        TIEBitmap backA, backB;
        encoder.Encode(*photo, a, &backA);
        encoder.Encode(*photo, b, &backB);
        QCOMPARE(backA.SamePixels(backB), same);
    }

    // GIF pictures share one palette, as the file has one for the whole photo.
    void gifPicturesShareOnePalette() {
        auto photo = MakePhoto(300, 200);
        TIEBitmap crop, reduced, cropBack, reducedBack;
        CopyRect(*photo, CentreCrop(300, 200, 120, 80), crop);
        // The top 66 of 200 rows are exactly the sky band (200 / 3 = 66).
        CopyRect(*photo, {0, 0, 300, 66}, reduced);  // the sky and little else
        TOutputEncoder encoder(".gif");
        // Encodes the two pictures together and gives each back at its own size.
        encoder.EncodeStacked(crop, reduced, TIOParams(), cropBack, reducedBack);
        QCOMPARE(cropBack.Width(), 120);
        QCOMPARE(cropBack.Height(), 80);
        QCOMPARE(reducedBack.Width(), 300);
        QCOMPARE(reducedBack.Height(), 66);
        std::set<uint32_t> colours;
        for (const TIEBitmap* b : {&cropBack, &reducedBack})
            for (int y = 0; y < b->Height(); ++y)
                for (int x = 0; x < b->Width(); ++x) {
                    const TRGB c = b->Pixel(x, y);
                    // Colours from both pictures are packed as 0xRRGGBB. At most 256 means one
                    // palette covers both; more than 16 shows the pictures kept a real range of
                    // colours.
                    colours.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
                }
        QVERIFY(colours.size() <= 256);
        QVERIFY(colours.size() > 16);
    }

    // Scaled up from a few percent of the photo, the size comes close to the file's.
    void sizeEstimateComesCloseToTheFile_data() {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("set");
        QTest::newRow("jpeg") << ".jpg" << "";
        QTest::newRow("jpeg 95 4:4:4") << ".jpg" << "JPEG_Quality=95;JPEG_CromaSubsampling=2";
        QTest::newRow("png") << ".png" << "";
        QTest::newRow("tiff lzw") << ".tif" << "TIFF_Compression=5";
        QTest::newRow("tiff fax") << ".tif" << "TIFF_Compression=4";
        QTest::newRow("gif") << ".gif" << "";
        QTest::newRow("bmp") << ".bmp" << "";
        QTest::newRow("pcx") << ".pcx" << "";
        QTest::newRow("tga") << ".tga" << "";
        QTest::newRow("j2k") << ".j2k" << "J2000_Rate=0.2";
        QTest::newRow("pdf jpeg") << ".pdf" << "PDF_Compression=4";
    }
    void sizeEstimateComesCloseToTheFile() {
        QFETCH(QString, ext);
        QFETCH(QString, set);
        TIOParams p;
        for (const QString& kv : set.split(';', Qt::SkipEmptyParts))
            p.SetFieldText(kv.section('=', 0, 0).toStdString(), kv.section('=', 1).toStdString());
        // 1600 x 1200 = 1,920,000 pixels, the total the sample sizes are scaled to.
        auto photo = MakePhoto(1600, 1200);
        TOutputEncoder encoder(ext.toStdString());
        // Encode without an output bitmap just returns the file size, which serves as the exact
        // figure.
        const int64_t exact = encoder.Encode(*photo, p);
        TSizeEstimator estimator(*photo);
        for (int step = TSizeEstimator::FirstStep(ext.toStdString()); step <= 1; ++step) {
            const TIEBitmap& sample = estimator.Sample(step);
            const int64_t samplePixels = int64_t(sample.Width()) * sample.Height();
            // Each sample's pixel count must lie within a quarter of its step's target; a target
            // of 100,000 allows 75,000 to 125,000.
            QVERIFY(std::abs(samplePixels - TSizeEstimator::StepPixels(step)) <= TSizeEstimator::StepPixels(step) / 4);
            TIEBitmap tiny;
            // A 16 x 16 centre crop is encoded too. ScaleSampleSize takes both encoded sizes with
            // the sample's pixel count and the photo's to produce the estimate.
            CopyRect(*photo, CentreCrop(1600, 1200, 16, 16), tiny);
            const int64_t estimate = ScaleSampleSize(encoder.Encode(sample, p), encoder.Encode(tiny, p), samplePixels,
                                                     1600 * 1200);
            // The relative error must stay under 15%: an estimate of 1,150,000 bytes for a
            // 1,000,000-byte file fails.
            const double error = double(estimate - exact) / double(exact);
            QVERIFY2(std::abs(error) < 0.15, qPrintable(QString("step %1: estimate %2, file %3").arg(step).arg(estimate).arg(exact)));
        }
    }

    void estimatorReports() {
        // A small photo is encoded whole: one exact figure.
        auto small = MakePhoto(300, 200);
        TOutputEncoder encoder(".png");
        TSizeEstimator smallEstimator(*small);
        std::vector<TSizeFigure> figures;
        // Run passes each figure to the callback and continues while it returns true. A 300 x 200
        // photo gives one exact figure equal to the full encode.
        smallEstimator.Run(encoder, TIOParams(), [&](const TSizeFigure& f) { figures.push_back(f); return true; });
        QCOMPARE(figures.size(), size_t(1));
        QVERIFY(figures[0].exact);
        QCOMPARE(figures[0].bytes, encoder.Encode(*small, TIOParams()));

        // A larger one gives an estimate first; stopping after it ends the run.
        auto large = MakePhoto(1200, 900);
        TSizeEstimator largeEstimator(*large);
        figures.clear();
        // Returning false after the first figure ends the run there.
        largeEstimator.Run(encoder, TIOParams(), [&](const TSizeFigure& f) { figures.push_back(f); return false; });
        QCOMPARE(figures.size(), size_t(1));
        QVERIFY(!figures[0].exact);
        // The first figure of the larger photo is an estimate from a sample between 1 and 50
        // percent.
        QVERIFY(figures[0].samplePercent > 1 && figures[0].samplePercent < 50);
        // Run to the end, the figures grow in sample until the whole photo or the time limit.
        figures.clear();
        largeEstimator.Run(encoder, TIOParams(), [&](const TSizeFigure& f) { figures.push_back(f); return true; });
        QVERIFY(!figures.empty());
        // Sample percentages must rise strictly from figure to figure.
        for (size_t i = 1; i < figures.size(); ++i) QVERIFY(figures[i].samplePercent > figures[i - 1].samplePercent);
        // Only a run that reached the whole photo has to end with the exact file size; a run
        // stopped by the time limit does not.
        if (figures.back().exact) QCOMPARE(figures.back().bytes, encoder.Encode(*large, TIOParams()));
    }

    void fileSizes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "en" << "0 bytes";
        QTest::newRow("bytes") << qint64(1023) << "en" << "1023 bytes";
        QTest::newRow("1 KB") << qint64(1024) << "en" << "1.0 KB";
        // 86323 / 1024 = 84.30, shown as "84.3 KB".
        QTest::newRow("KB") << qint64(86323) << "en" << "84.3 KB";
        // 860000 / 1024 = 839.8; at three digits no decimal is shown, so "840 KB".
        QTest::newRow("hundreds of KB") << qint64(860000) << "en" << "840 KB";
        // 1023 * 1024 = 1,047,552 bytes is 1023 KB, or 0.999 MB, which rounds up to "1.0 MB".
        QTest::newRow("under 1 MB") << qint64(1023 * 1024) << "en" << "1.0 MB";
        QTest::newRow("MB") << qint64(2516582) << "en" << "2.4 MB";
        // 153092096 / 1048576 = 146.0, shown without a decimal as "146 MB".
        QTest::newRow("hundreds of MB") << qint64(153092096) << "en" << "146 MB";
        QTest::newRow("GB") << qint64(1288490189) << "en" << "1.2 GB";
        // German and French take the comma separator and their units from the table: French uses
        // "Ko" and "octets".
        QTest::newRow("German") << qint64(2516582) << "de" << "2,4 MB";
        QTest::newRow("French") << qint64(86323) << "fr" << "84,3 Ko";
        QTest::newRow("French bytes") << qint64(12) << "fr" << "12 octets";
    }
    void fileSizes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, lang);
        QFETCH(QString, text);
        // Each row loads its language and separator; cleanup puts both back to English and '.'.
        LoadTranslationsFromFile(kShipped.toStdString(), lang.toStdString());
        SetDecimalSeparator(lang == "en" ? '.' : ',');
        QCOMPARE(FormatFileSize(bytes), text);
    }

    // Every text of the page declarations is a row of the shipped table.
    void everyCaptionIsInTheTable() {
        TTranslationTable table;
        QFile f(kShipped);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(ParseTranslationTable(f.readAll().toStdString(), table));
        // The keys are the first column without its first two entries.
        const std::set<std::string> keys(table.Columns[0].begin() + 2, table.Columns[0].end());
        QStringList missing;
        // Null texts, such as a control without a suffix, are skipped.
        auto need = [&](const char* key) {
            if (key && !keys.count(key)) missing << key;
        };
        for (const TOutputPage& page : OutputPages()) {
            need(page.title);
            for (const TOutputControl& c : page.controls) {
                need(c.caption);
                need(c.suffix);
                for (const TOutputItem& item : c.items) need(item.caption);
            }
        }
        for (const TPaperSize& paper : PaperSizes()) need(paper.caption);
        for (const char* unit : {"KB", "MB", "GB", "TB"}) need(unit);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    }

    // In German, the longest language shipped, every page fits a 1600 x 1000
    // screen at twice the scale (800 x 500) and shows its texts whole.
    void germanPagesFitAndShowTheirTexts() {
        LoadTranslationsFromFile(kShipped.toStdString(), "de");
        auto photo = MakePhoto(64, 48);
        for (const TOutputPage& decl : OutputPages()) {
            TOutputParamsPage page(decl, TIOParams(), photo.get());
            // The minimum size must fit within 780 x 450, inside the 800 x 500 half-scale screen.
            QVERIFY2(page.minimumSizeHint().width() <= 780 && page.minimumSizeHint().height() <= 450,
                     qPrintable(QString("%1: %2 x %3").arg(decl.extension).arg(page.minimumSizeHint().width()).arg(page.minimumSizeHint().height())));
            // Shown at that minimum, so the checks below test the tightest layout.
            page.resize(page.minimumSizeHint());
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            QCOMPARE(page.windowTitle(), TranslateText(decl.title));
            // A visible label that does not wrap must show its whole text. Check boxes and lists
            // must be at least as wide as their size hints.
            for (QLabel* l : page.findChildren<QLabel*>())
                if (l->isVisible() && !l->wordWrap())
                    QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width(), qPrintable(l->text()));
            for (QCheckBox* c : page.findChildren<QCheckBox*>())
                QVERIFY2(c->sizeHint().width() <= c->width(), qPrintable(c->text()));
            for (QComboBox* c : page.findChildren<QComboBox*>())
                QVERIFY2(c->minimumSizeHint().width() <= c->width(), qPrintable(c->currentText()));
        }
    }
};

TAVELO_APP_TEST_MAIN(tst_OutputParams)
#include "tst_OutputParams.moc"
