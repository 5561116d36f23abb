// The export of the marked photos: the output dialog (formats, size link,
// units, validation, folders, Enter) and the export itself (marks, names,
// the overwrite question, cancel, RAW, metadata, stored parameters, failures,
// responsiveness).
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImageReader>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <exiv2/exiv2.hpp>

#include "PhotoFixtures.h"
#include "WindowTest.h"
#include "app/edit/EditHost.h"
#include "app/export/ExportController.h"
#include "app/export/FolderAndFormatSelection.h"
#include "app/export/ModernOptionsPage.h"
#include "app/i18n/Translate.h"
#include "app/widgets/FolderTree.h"
#include "core/base/AtomicFile.h"
#include "core/effects/EffectsList.h"
#include "core/effects/ImageEffect.h"
#include "core/export/ExportPhoto.h"
#include "core/i18n/Translation.h"
#include "core/io/IOParams.h"

using namespace tavelo;
using namespace tavelo::test;

// Lets the data-driven overwriteAnswers carry a list of message-box buttons as a column.
Q_DECLARE_METATYPE(std::vector<QMessageBox::StandardButton>)

namespace {

// The shipped translation file. Tests load other languages from it, and cleanup loads English from
// it again.
const QString kShipped = QStringLiteral(TAVELO_SOURCE_DIR "/resources/transl.dt");

// Sorted by name, with hidden files included, so a file left over by a write would show up in the
// lists the tests compare.
QStringList FilesIn(const QString& dir) {
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return names;
}

// Qt's reader gives the size from the file's header, or an invalid size for a file it cannot read.
QSize ImageSize(const QString& path) { return QImageReader(path).size(); }

// Read by the program's own loader (it reads WebP, AVIF and JPEG XL too).
std::unique_ptr<TIEBitmap> LoadBitmap(const QString& path) {
    auto bmp = std::make_unique<TIEBitmap>();
    TIEImageIO io;
    io.LoadFromFile(path.toStdString(), *bmp);
    return bmp;
}

// Fine detail, so that a lossy encoder's quality shows in the file size.
QImage Noisy(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    // The fixed seed 7 gives the same pixels on every run, so file sizes compare the same way each
    // time. Red and green are regular ramps and blue is random.
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 3) & 255, (y * 5) & 255, int(rng.bounded(256))));
    return img;
}

// What one export is told in its dialog.
struct Choice {
    QString folder;  // empty: the one the dialog opens on
    int format = 0;  // item of the format list
    // Ticks the dialog's keep-both box. When false, an existing file of the same name brings up
    // the overwrite question.
    bool keepBoth = false;
    // Runs on the dialog after folder, format and keepBoth are set and before the dialog is
    // closed, for any further change a test needs.
    std::function<void(TFormFolderAndFormatSelection*)> tweak;
    // Closes the dialog with Button3Click instead of Button2Click, the OK path.
    bool cancel = false;
};

// The modern formats' page answered with these values and OK.
std::function<void(TModernOptionsPage*)> SetModern(int quality, bool lossless, int effort) {
    // Sets the three controls and then presses OK, so the page closes with these values taken.
    return [=](TModernOptionsPage* page) {
        page->chLossless->setChecked(lossless);
        page->edQuality->setValue(quality);
        page->sldEffort->setValue(effort);
        page->btOK->click();
    };
}

// The overwrite answers given in order, and what the window showed at each question.
struct Question {
    // The question's text, the status line's text while the question was open, and the file name
    // of the photo selected in the strip at that moment (empty if none).
    QString text;
    QString status;
    QString selected;
};

}  // namespace

// The dialog tests build their own TFormFolderAndFormatSelection. The export tests run the real
// command on the window, with the watcher answering each modal dialog it opens.
class tst_Export : public QObject, WindowTest {
    Q_OBJECT

    TExportController* Export() { return form->Export(); }
    // The controller keeps this dialog from one export to the next, so options set on it before
    // RunExport are what the command shows.
    TFormFolderAndFormatSelection* Dialog() { return form->Export()->Dialog(); }

    QString Photo(const QString& name, int w = 80, int h = 60, int orientation = 0) {
        const QString path = dir + "/" + name;
        // orientation goes to the JPEG writer with the photo. It is 0 in most tests, and metadata
        // uses 6.
        WriteBytes(path, MakeJpeg(CornerMarked(w, h), orientation));
        return path;
    }

    // The strip on the photos' folder with these photos marked.
    void MarkInStrip(const QStringList& names) {
        // The folder is set only when it differs, so a second call does not start the listing
        // again.
        if (form->Browser()->FolderMView1->Folder() != dir) form->Browser()->FolderMView1->SetFolder(dir);
        const int n = int(FilesIn(dir).size());
        // Waits until the listing is done and the strip holds one image per file in dir, so every
        // row looked up below exists.
        QVERIFY(QTest::qWaitFor([&] {
            return !form->Browser()->FolderMView1->Listing() && form->Browser()->FolderMView1->ImageCount() == n;
        }, 20000));
        // By name, so that list order is known.
        form->Browser()->cmbSort->setCurrentIndex(1);
        // The handler is called right after the index is set, so the name order is in place before
        // the rows are looked up.
        form->Browser()->cmbSortChange();
        for (const QString& name : names) {
            // Rows are found by full path. A name missing from the strip fails the test, with that
            // name as the message.
            const int row = form->Browser()->FolderMView1->Model()->RowOf(dir + "/" + name);
            QVERIFY2(row >= 0, qPrintable(name));
            form->Browser()->FolderMView1->SetChecked(row, true);
        }
    }

    // Runs the export command, answering its dialog with choice and each
    // overwrite question with the next of answers; returns the questions seen.
    std::vector<Question> RunExport(const Choice& choice, std::vector<QMessageBox::StandardButton> answers = {}) {
        // questions and next live in this frame and are captured by reference. The handler is
        // cleared once the command returns, so it never runs after they are gone.
        std::vector<Question> questions;
        size_t next = 0;
        watcher->answer = [&](QDialog* d) {
            // The folder and format dialog is answered from choice. With an empty choice.folder,
            // the tree stays where the dialog opened.
            if (auto* f = qobject_cast<TFormFolderAndFormatSelection*>(d)) {
                if (!choice.folder.isEmpty()) f->IEFolderTree1->SetFolder(choice.folder);
                f->cmbImageFormats->setCurrentIndex(choice.format);
                f->CheckBox1->setChecked(choice.keepBoth);
                if (choice.tweak) choice.tweak(f);
                if (choice.cancel) f->Button3Click();
                else f->Button2Click();
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(d);
            // The overwrite question is told apart from other boxes by its Yes to All button. It
            // is recorded together with the status text and the strip's selection at that moment.
            if (box && box->button(QMessageBox::YesToAll)) {
                const int row = form->Browser()->FolderMView1->SelectedImage();
                questions.push_back({box->text(), form->StatusBar()->lblImageInfo->text(),
                                     row >= 0 ? QFileInfo(form->Browser()->FileAt(row)).fileName() : QString()});
                // Answers are used in order, and once they run out every later question gets No.
                // For example, answers {Yes} with three clashes give Yes, No, No.
                box->button(next < answers.size() ? answers[next++] : QMessageBox::No)->click();
                return;
            }
            // Any other box, such as the final message, gets its first button. A dialog without
            // buttons is rejected.
            if (box && !box->buttons().isEmpty()) box->buttons().first()->click();
            else d->reject();
        };
        // The checks after RunExport read files and messages at once, so the command has finished
        // by the time this call returns.
        Export()->ActionExportAllToFolderExecute();
        watcher->answer = nullptr;
        return questions;
    }

    // The texts of every dialog the watcher has seen since seen was last cleared, with empty texts
    // left out.
    QStringList Messages() const {
        QStringList out;
        for (const SeenDialog& s : watcher->seen)
            if (!s.text.isEmpty()) out << s.text;
        return out;
    }

    // Folders under the test home, created if needed so the dialog's tree can select them.
    QString OutFolder(const QString& name = "out") {
        const QString out = home->Path(name);
        QDir().mkpath(out);
        return out;
    }

    // Gives the dialog a 4000 x 3000 photo size, shows it with No Change ticked and selects
    // folder. Tests untick No Change to reach the size fields. Every linked size in sizeLink is
    // worked out from this 4000 x 3000.
    static TFormFolderAndFormatSelection* ShownDialog(TFormFolderAndFormatSelection& d, const QString& folder) {
        d.ActualBitmapWidth = 4000;
        d.ActualBitmapHeight = 3000;
        d.chSizeDontChange->setChecked(true);
        d.chSizeDontChangeClick();
        d.show();
        d.IEFolderTree1->SetFolder(folder);
        return &d;
    }

private slots:
    void init() {
        StartWindow();
        // formatparams.dt is looked for and written under the test home.
        AppDataFolder = home->Path(".local/share/Tavelo");
        QDir().mkpath(AppDataFolder);
    }
    void cleanup() {
        // English is loaded before the window stops, so a German, French or Polish test leaves no
        // language behind for the next slot.
        LoadTranslationsFromFile(kShipped.toStdString(), "en");
        StopWindow();
    }

    // ------------------------------------------------------------ the dialog

    void formatListAndParameterPages() {
        TFormFolderAndFormatSelection d;
        // Nineteen formats. The first, JPEG, is selected in a new dialog.
        QCOMPARE(d.cmbImageFormats->count(), 19);
        QCOMPARE(d.cmbImageFormats->currentIndex(), 0);
        QCOMPARE(d.cmbImageFormats->itemText(0), QString("JPG - JPG/JPEG Format(*.jpg)"));
        QCOMPARE(d.cmbImageFormats->itemText(15), QString("DICOM - Medical Image (*.dicom)"));
        QCOMPARE(d.cmbImageFormats->itemText(16), QString("WEBP - WebP (*.webp)"));
        QCOMPARE(d.cmbImageFormats->itemText(17), QString("AVIF - AV1 Image (*.avif)"));
        QCOMPARE(d.cmbImageFormats->itemText(18), QString("JXL - JPEG XL (*.jxl)"));
        const QStringList extensions = {".jpg", ".png", ".bmp", ".tif", ".gif", ".tga", ".psd",
                                        ".ico", ".pdf", ".jp2", ".j2k", ".hdp", ".pcx", ".ppm",
                                        ".pgm", ".dicom", ".webp", ".avif", ".jxl"};
        // The Parameters button is enabled for these nine, which go through EditParameters, and
        // for the three modern ones, which open their own page. Others such as .psd and .ico have
        // it disabled.
        const QStringList withPage = {".jpg", ".tif", ".gif", ".bmp", ".pcx", ".png", ".tga", ".j2k", ".pdf"};
        const QStringList modern = {".webp", ".avif", ".jxl"};
        QStringList asked, pages;
        // Replaces the parameter pages: records each extension asked for, sets quality 33, and
        // returns true only if the dialog passed itself as the parent.
        d.EditParameters = [&](QWidget* parent, const QString& ext, TIOParams& params) {
            asked << ext;
            params.JPEG_Quality = 33;
            return parent == &d;
        };
        // The modern formats open a page of their own, which edits the dialog's options.
        watcher->answer = [&](QDialog* dlg) {
            auto* page = qobject_cast<TModernOptionsPage*>(dlg);
            if (!page) return dlg->reject();
            pages << page->windowTitle();
            // Page n gets quality 40 + n and effort n, all lossy. After the third page (JXL),
            // ModernOptions holds {43, false, 3}.
            SetModern(40 + int(pages.size()), false, int(pages.size()))(page);
        };
        for (int i = 0; i < 19; ++i) {
            d.cmbImageFormats->setCurrentIndex(i);
            QCOMPARE(d.Extension(), extensions[i]);
            QCOMPARE(d.btParameters->isEnabled(), withPage.contains(extensions[i]) || modern.contains(extensions[i]));
            d.btParametersClick();  // a format without a page opens nothing
        }
        watcher->answer = nullptr;
        // Asked in item order, not in the order of the withPage list.
        QCOMPARE(asked, (QStringList{".jpg", ".png", ".bmp", ".tif", ".gif", ".tga", ".pdf", ".j2k", ".pcx"}));
        QCOMPARE(d.ImageIO1.Params.JPEG_Quality, 33);
        QCOMPARE(pages, (QStringList{"Parameters - WEBP", "Parameters - AVIF", "Parameters - JXL"}));
        QCOMPARE(d.ModernOptions, (TModernFormatOptions{43, false, 3}));
        d.EditParameters = nullptr;
        d.cmbImageFormats->setCurrentIndex(0);
        // With EditParameters cleared, a click on the JPG item must do nothing at all.
        d.btParameters->click();  // no page yet: nothing happens

        // ExtensionOfItem takes the text after '*' up to the following ')' and lowercases it, so
        // "X (*.ABC)" gives ".abc". Without both marks, as in "star only *.x", it gives an empty
        // string, and in "(x) then *.y)" it finds the ')' after the star.
        QCOMPARE(TFormFolderAndFormatSelection::ExtensionOfItem("X (*.ABC)"), QString(".abc"));
        QCOMPARE(TFormFolderAndFormatSelection::ExtensionOfItem("no marks"), QString());
        QCOMPARE(TFormFolderAndFormatSelection::ExtensionOfItem("star only *.x"), QString());
        QCOMPARE(TFormFolderAndFormatSelection::ExtensionOfItem("(x) then *.y)"), QString(".y"));

        // The items stay as they are in another language.
        LoadTranslationsFromFile(kShipped.toStdString(), "de");
        d.Retranslate();
        // Format names stay as they are while other captions, such as No Change, are translated.
        QCOMPARE(d.cmbImageFormats->itemText(1), QString("PNG - Portable Network Graphics (*.png)"));
        QCOMPARE(d.chSizeDontChange->text(), QString("Unverändert"));
    }

    // Cases on a 4000 x 3000 photo, with unit 0 for px, 1 for % and 2 for fit within. Linked
    // pixels scale by 3/4 and round half to even: 1001 gives 750.75, so 751; 2 gives 1.5, so 2; 6
    // gives 4.5, so 4. The height scales by 4/3. Non-numbers and unlinked pairs leave the other
    // field at 3000, and percentages copy the value typed.
    void sizeLink_data() {
        QTest::addColumn<int>("unit");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("typeWidth");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("other");
        QTest::newRow("px 1000 -> 750") << 0 << true << true << "1000" << "750";
        QTest::newRow("px 1001 -> 751 (750.75)") << 0 << true << true << "1001" << "751";
        QTest::newRow("px 2 -> 2 (1.5 to even)") << 0 << true << true << "2" << "2";
        QTest::newRow("px 6 -> 4 (4.5 to even)") << 0 << true << true << "6" << "4";
        QTest::newRow("px height 750 -> 1000") << 0 << true << false << "750" << "1000";
        QTest::newRow("px height 1 -> 1") << 0 << true << false << "1" << "1";
        QTest::newRow("px not a number leaves the other") << 0 << true << true << "12a" << "3000";
        QTest::newRow("% width copies") << 1 << true << true << "50" << "50";
        QTest::newRow("% height copies") << 1 << true << false << "37" << "37";
        QTest::newRow("unlinked px") << 0 << false << true << "1000" << "3000";
        QTest::newRow("fit 1001 -> 751 as px") << 2 << true << true << "1001" << "751";
        QTest::newRow("fit height 750 -> 1000") << 2 << true << false << "750" << "1000";
        QTest::newRow("unlinked fit") << 2 << false << true << "1000" << "3000";
    }
    void sizeLink() {
        QFETCH(int, unit);
        QFETCH(bool, link);
        QFETCH(bool, typeWidth);
        QFETCH(QString, typed);
        QFETCH(QString, other);
        TFormFolderAndFormatSelection d;
        ShownDialog(d, OutFolder());
        d.chSizeDontChange->setChecked(false);
        d.chSizeDontChangeClick();
        d.cmbSizeType->setCurrentIndex(unit);
        {
            // Both fields are filled with their signals blocked, so neither rewrites the other
            // before the case starts.
            const QSignalBlocker a(d.EdWidth), b(d.EdHeight);
            d.EdWidth->setText("4000");
            d.EdHeight->setText("3000");
        }
        // The case's typed value is then the only change the link can react to.
        d.btnLink->setChecked(link);
        (typeWidth ? d.EdWidth : d.EdHeight)->setText(typed);
        QCOMPARE((typeWidth ? d.EdHeight : d.EdWidth)->text(), other);
        // The dialog must not be left with SkipChanges set once the linked change is done.
        QCOMPARE(d.SkipChanges, false);
    }

    void linkButtonAndUnits() {
        TFormFolderAndFormatSelection d;
        ShownDialog(d, OutFolder());
        d.chSizeDontChange->setChecked(false);
        d.chSizeDontChangeClick();
        // With the link up, typing a width leaves the height empty.
        d.EdWidth->setText("2000");
        QCOMPARE(d.EdHeight->text(), QString(""));
        d.EdHeight->setText("3000");
        // Pressing the link makes the height follow the width.
        QTest::mouseClick(d.btnLink, Qt::LeftButton);
        QVERIFY(d.btnLink->isChecked());
        QCOMPARE(d.EdHeight->text(), QString("1500"));
        QTest::mouseClick(d.btnLink, Qt::LeftButton);
        QVERIFY(!d.btnLink->isChecked());

        // Each unit change both sets the index and emits activated, which Qt sends only for a
        // user's choice. Going to % shows 100 in both fields, and going back to px shows the
        // photo's 4000 x 3000.
        d.cmbSizeType->setCurrentIndex(1);
        emit d.cmbSizeType->activated(1);
        QCOMPARE(d.EdWidth->text(), QString("100"));
        QCOMPARE(d.EdHeight->text(), QString("100"));
        d.cmbSizeType->setCurrentIndex(0);
        emit d.cmbSizeType->activated(0);
        QCOMPARE(d.EdWidth->text(), QString("4000"));
        QCOMPARE(d.EdHeight->text(), QString("3000"));
        // The same with the link down: both fields still come back whole.
        d.btnLink->setChecked(true);
        d.cmbSizeType->setCurrentIndex(1);
        emit d.cmbSizeType->activated(1);
        QCOMPARE(d.EdHeight->text(), QString("100"));
        d.cmbSizeType->setCurrentIndex(0);
        emit d.cmbSizeType->activated(0);
        QCOMPARE(d.EdWidth->text() + "x" + d.EdHeight->text(), QString("4000x3000"));
        // "fit within" starts from the photo's size, as pixels do.
        QCOMPARE(d.cmbSizeType->count(), 3);
        QCOMPARE(d.cmbSizeType->itemText(2), QString("fit within"));
        d.cmbSizeType->setCurrentIndex(1);
        emit d.cmbSizeType->activated(1);
        // Fit within, reached from %, shows the photo's pixel size as px does, not 100 x 100.
        d.cmbSizeType->setCurrentIndex(2);
        emit d.cmbSizeType->activated(2);
        QCOMPARE(d.EdWidth->text() + "x" + d.EdHeight->text(), QString("4000x3000"));
        LoadTranslationsFromFile(kShipped.toStdString(), "de");
        d.Retranslate();
        // In German the fit item is translated while px stays as it is.
        QCOMPARE(d.cmbSizeType->itemText(2), QString("einpassen"));
        QCOMPARE(d.cmbSizeType->itemText(0), QString("px"));

        // "No Change" switches the size controls off.
        d.chSizeDontChange->setChecked(true);
        d.chSizeDontChangeClick();
        // All six size controls, labels included, are off under No Change.
        for (QWidget* w : std::initializer_list<QWidget*>{d.Label4, d.Label5, d.EdWidth, d.EdHeight, d.btnLink,
                                                          d.cmbSizeType})
            QVERIFY(!w->isEnabled());
    }

    // OK (Button2) needs an existing folder and, unless No Change is ticked, two whole positive
    // numbers. Spaces around a number are accepted; 0, -8, an empty field, "8px" and 12.5 are not.
    void okValidation_data() {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("noChange");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<bool>("ok");
        QTest::newRow("no change") << true << true << "0" << "" << true;
        QTest::newRow("both numbers") << true << false << "12" << "8" << true;
        QTest::newRow("spaces around") << true << false << " 12 " << "8" << true;
        QTest::newRow("zero") << true << false << "0" << "8" << false;
        QTest::newRow("negative") << true << false << "12" << "-8" << false;
        QTest::newRow("empty") << true << false << "" << "8" << false;
        QTest::newRow("not a number") << true << false << "12" << "8px" << false;
        QTest::newRow("fraction") << true << false << "12.5" << "8" << false;
        QTest::newRow("folder gone") << false << true << "12" << "8" << false;
    }
    void okValidation() {
        QFETCH(bool, folderExists);
        QFETCH(bool, noChange);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(bool, ok);
        TFormFolderAndFormatSelection d;
        const QString folder = OutFolder("target");
        ShownDialog(d, folder);
        // Edit1 shows the selected folder with native separators.
        QCOMPARE(d.Edit1->text(), QDir::toNativeSeparators(folder));
        d.chSizeDontChange->setChecked(noChange);
        d.chSizeDontChangeClick();
        d.EdWidth->setText(width);
        d.EdHeight->setText(height);
        if (!folderExists) {
            // The folder is removed after the dialog is shown, so ValidateControls is called by
            // hand for the dialog to take it in.
            QVERIFY(QDir(folder).removeRecursively());
            d.ValidateControls();
        }
        QCOMPARE(d.Button2->isEnabled(), ok);
        // New folder and Rename depend only on whether the folder exists, whatever the size fields
        // hold.
        QCOMPARE(d.btNewFolder->isEnabled(), folderExists);
        QCOMPARE(d.btRenameFolder->isEnabled(), folderExists);
        // Without the size block (or not shown) the size does not matter.
        if (folderExists && !ok) {
            d.PanParameters->hide();
            d.ValidateControls();
            QVERIFY(d.Button2->isEnabled());
        }
    }

    void newFolderAndRename() {
        TFormFolderAndFormatSelection d;
        const QString base = OutFolder("base");
        QDir().mkpath(base + "/other");
        ShownDialog(d, base);
        QString typed;
        QStringList captions, defaults;
        // Input boxes get typed, or are cancelled when typed is a null QString, and each one's
        // caption and default text are recorded. Any other dialog, here the warnings, is closed
        // with OK.
        watcher->answer = [&](QDialog* dlg) {
            if (auto* in = qobject_cast<QInputDialog*>(dlg)) {
                captions << in->windowTitle() + "|" + in->labelText();
                defaults << in->textValue();
                if (typed.isNull()) return in->reject();
                in->setTextValue(typed);
                return in->accept();
            }
            ModalWatcher::Press(dlg, "OK");
        };
        // The exact clash warning, shown by both New Folder and Rename.
        const QString warning = "Folder with the same name already exists. Please enter another name.";
        auto seenTexts = [&] { return Messages(); };

        typed = "sub";
        // A new folder is selected at once, in the tree and in Edit1, and the name box opens
        // empty.
        d.btNewFolderClick();
        QVERIFY(QFileInfo(base + "/sub").isDir());
        QCOMPARE(d.SelectedFolder(), base + "/sub");
        QCOMPARE(d.Edit1->text(), QDir::toNativeSeparators(base + "/sub"));
        QCOMPARE(captions.last(), QString("New Folder|New folder name:"));
        QCOMPARE(defaults.last(), QString());

        d.IEFolderTree1->SetFolder(base);
        // The selection moved into sub, so the tree is set back to base for the same name to
        // clash.
        d.btNewFolderClick();  // "sub" again
        QCOMPARE(seenTexts(), QStringList{warning});

        // A name the file system refuses is said, and the tree stays where it was.
        typed = "a/b";
        // The file system refuses a slash. The message starts with the fixed text and the
        // selection stays on base.
        d.btNewFolderClick();
        QCOMPARE(seenTexts().size(), 2);
        QVERIFY(seenTexts().last().startsWith("Unable to create directory:"));
        QCOMPARE(d.SelectedFolder(), base);

        typed = QString();  // the box cancelled
        d.btNewFolderClick();
        QCOMPARE(seenTexts().size(), 2);

        d.IEFolderTree1->SetFolder(base + "/sub");
        QVERIFY(WriteFile(base + "/sub/inside.txt", "kept"));
        typed = "sub";  // its own name: nothing
        // Rename offers the folder's current name as the default.
        d.btRenameFolderClick();
        QCOMPARE(captions.last(), QString("Rename|New folder name:"));
        QCOMPARE(defaults.last(), QString("sub"));
        QCOMPARE(seenTexts().size(), 2);
        QVERIFY(QFileInfo(base + "/sub").isDir());

        typed = "other";  // a sibling's name
        d.btRenameFolderClick();
        QCOMPARE(seenTexts().size(), 3);
        QCOMPARE(seenTexts().last(), warning);
        // After the clash warning, the folder still holds its file.
        QVERIFY(QFileInfo(base + "/sub/inside.txt").isFile());

        typed = "renamed";
        // A free name renames the folder with its content, selects it and leaves OK enabled.
        d.btRenameFolderClick();
        QCOMPARE(seenTexts().size(), 3);
        QVERIFY(!QFileInfo::exists(base + "/sub"));
        QCOMPARE(ReadBytes(base + "/renamed/inside.txt"), QByteArray("kept"));
        QCOMPARE(d.SelectedFolder(), base + "/renamed");
        QVERIFY(d.Button2->isEnabled());
    }

    // Tag holds the answer: 0 while open or not accepted, 1 after OK. Enter or Return from the
    // tree or a size field acts as OK, but only while OK is enabled.
    void enterActsAsOk() {
        TFormFolderAndFormatSelection d;
        ShownDialog(d, OutFolder());
        d.chSizeDontChange->setChecked(false);
        d.chSizeDontChangeClick();
        d.EdWidth->setText("0");
        d.IEFolderTree1->setFocus();
        QTest::keyClick(d.IEFolderTree1, Qt::Key_Return);
        QVERIFY(d.isVisible());  // OK is disabled: Enter does nothing
        QCOMPARE(d.Tag, 0);
        d.EdWidth->setText("10");
        d.EdHeight->setText("10");
        QTest::keyClick(d.IEFolderTree1, Qt::Key_Enter);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.Tag, 1);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The next showing starts without an answer.
        d.show();
        // Showing the dialog again sets Tag back to 0.
        QCOMPARE(d.Tag, 0);
        QTest::keyClick(d.EdHeight, Qt::Key_Return);
        QCOMPARE(d.Tag, 1);
    }

    void layoutFitsItsCaptions() {
        // Lists each visible label or button that is smaller than its minimum size hint, and each
        // one reaching outside the dialog, with " outside" added.
        auto clipped = [](TFormFolderAndFormatSelection& d) {
            QStringList out;
            for (QWidget* w : d.findChildren<QWidget*>()) {
                if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) continue;
                if (w->width() < w->minimumSizeHint().width() || w->height() < w->minimumSizeHint().height())
                    out << w->objectName();
                if (!d.rect().contains(QRect(w->mapTo(&d, QPoint(0, 0)), w->size()))) out << w->objectName() + " outside";
            }
            return out;
        };
        {
            // With the main window as parent, the dialog opens at its fixed client size and
            // centred on the window, within 2 pixels.
            TFormFolderAndFormatSelection d(form.get());
            d.show();
            QCOMPARE(d.size(), QSize(TFormFolderAndFormatSelection::kClientWidth,
                                     TFormFolderAndFormatSelection::kClientHeight));
            QCOMPARE(clipped(d), QStringList());
            QVERIFY(d.findChild<QWidget*>("RightColumn")->width() >= 324);
            QVERIFY(d.PanFormat->height() >= 80);
            QVERIFY(d.Panel3->height() >= 53);
            QVERIFY(d.IEFolderTree1->width() > d.findChild<QWidget*>("RightColumn")->width());
            // Centred on the window.
            QVERIFY((d.frameGeometry().center() - form->frameGeometry().center()).manhattanLength() <= 2);
        }
        // In German, French and Polish the dialog may grow but never shrink below its client size,
        // and nothing may be clipped. The keep-both caption may wrap, so its line breaks are taken
        // out before it is compared with the translation.
        for (const char* code : {"de", "fr", "pl"}) {
            LoadTranslationsFromFile(kShipped.toStdString(), code);
            TFormFolderAndFormatSelection d;
            d.show();
            QVERIFY(d.width() >= TFormFolderAndFormatSelection::kClientWidth);
            QVERIFY(d.height() >= TFormFolderAndFormatSelection::kClientHeight);
            QVERIFY2(clipped(d).isEmpty(), qPrintable(QString(code) + ": " + clipped(d).join(", ")));
            QCOMPARE(d.CheckBox1->text().replace('\n', ' '),
                     TranslateText("If a file with the same name exists, keep both files"));
        }
    }

    // ------------------------------------------------------------ the export

    void noMarkedPhotoWarns() {
        // With nothing marked, the command gives one warning and opens no dialog, so seen holds
        // exactly one entry and out stays empty.
        Photo("a.jpg");
        MarkInStrip({});
        watcher->seen.clear();
        RunExport({OutFolder()});
        QCOMPARE(Messages(), QStringList{"Please mark at least one photo"});
        QCOMPARE(watcher->seen.size(), size_t(1));  // no dialog
        QVERIFY(FilesIn(home->Path("out")).isEmpty());
    }

    void exportsTheMarkedPhotosInListOrder() {
        // Four photos, with b and d marked, so only those two are written, b first.
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) Photo(n, 64, 48);
        MarkInStrip({"b.jpg", "d.jpg"});
        const QString out = OutFolder();
        bool runningAsSeen = false;
        connect(Export(), &TExportController::started, this, [&] {
            // While the export runs, the adjustment column and the folder tree are off, the stop
            // button is on and the progress bar runs to 2, one step per marked photo. Enabling the
            // column from here must not stay in effect.
            runningAsSeen = !form->Adjustments()->panelRight->isEnabled() &&
                            !form->Browser()->IEFolderTree1->isEnabled() &&
                            form->StatusBar()->SpeedButton62->isEnabled() &&
                            form->StatusBar()->ProgressBar2->maximum() == 2;
            // Enabling the column while the export runs does not stick.
            form->Adjustments()->panelRight->setEnabled(true);
            runningAsSeen = runningAsSeen && !form->Adjustments()->panelRight->isEnabled();
        });
        // Format 1 is PNG. The size is typed as 32 x 20 with the link up, so both values land as
        // typed.
        Choice c{out, 1};
        c.tweak = [](TFormFolderAndFormatSelection* d) {
            d->chSizeDontChange->setChecked(false);
            d->chSizeDontChangeClick();
            d->EdWidth->setText("32");
            d->EdHeight->setText("20");
        };
        QCOMPARE(RunExport(c).size(), size_t(0));
        QVERIFY(runningAsSeen);
        QCOMPARE(FilesIn(out), (QStringList{"b.png", "d.png"}));
        QCOMPARE(ImageSize(out + "/b.png"), QSize(32, 20));
        QCOMPARE(Messages(), QStringList{"Operation ended successfully"});
        QCOMPARE(form->StatusBar()->lblImageInfo->text(), QString("Operation ended successfully"));
        // Afterwards the progress bar is back at 0, the stop button is off and the tree can be
        // used again.
        QCOMPARE(form->StatusBar()->ProgressBar2->value(), 0);
        QVERIFY(!form->StatusBar()->SpeedButton62->isEnabled());
        QVERIFY(form->Browser()->IEFolderTree1->isEnabled());
        QCOMPARE(Export()->LastSummary().written, 2);
        // The last photo exported is chosen and shown.
        QCOMPARE(form->Browser()->FileAt(form->Browser()->Selected()), dir + "/d.jpg");
        QVERIFY(QTest::qWaitFor([&] { return View().TheFileName == dir + "/d.jpg" && form->Photo()->ImageIsLoadedAndUpdated; }, 20000));
        QVERIFY(form->Adjustments()->panelRight->isEnabled());
        // Folder and format are remembered in the settings at once.
        QSettings s(home->Config(), QSettings::IniFormat);
        QCOMPARE(s.value("SaveFile_RecentFolder").toString(), out);
        QCOMPARE(s.value("SaveFile_RecentExtension").toString(), QString(".png"));
        QVERIFY(QFileInfo::exists(AppDataFolder + "/formatparams.dt"));

        // The next export opens on that folder, with "No Change" and the photo's size.
        QSize seenSize;
        QString seenFolder;
        Choice again{out, 1};
        again.cancel = true;
        again.tweak = [&](TFormFolderAndFormatSelection* d) {
            seenFolder = d->SelectedFolder();
            seenSize = QSize(d->EdWidth->text().toInt(), d->EdHeight->text().toInt());
            QVERIFY(d->chSizeDontChange->isChecked() && !d->EdWidth->isEnabled() && !d->btnLink->isChecked());
            QCOMPARE(d->cmbSizeType->currentIndex(), 0);
            QCOMPARE(d->cmbImageFormats->currentIndex(), 1);  // kept from the last time
        };
        // The folder is cleared so RunExport leaves the tree where the dialog opened it, which the
        // tweak then reads.
        again.folder.clear();
        RunExport(again);
        QCOMPARE(seenFolder, out);
        QCOMPARE(seenSize, QSize(64, 48));
        QCOMPARE(Export()->fSaveFile_RecentFolder, out);  // cancelled: nothing taken
    }

    void keepBothAddsNew() {
        // Three photos named a are all written as .jpg into a folder that already holds a.jpg.
        // Each further clash with keep-both adds one more " New", and the old a.jpg stays
        // untouched.
        WriteBytes(dir + "/a.png", MakeJpeg(CornerMarked(80, 60)));  // a JPEG named .png: read by its content
        Photo("a.jpg");
        Photo("a.JPEG");
        MarkInStrip({"a.png", "a.jpg", "a.JPEG"});
        const QString out = OutFolder();
        QVERIFY(WriteFile(out + "/a.jpg", "existing"));
        QCOMPARE(RunExport({out, 0, true}).size(), size_t(0));
        QCOMPARE(FilesIn(out), (QStringList{"a New New New.jpg", "a New New.jpg", "a New.jpg", "a.jpg"}));
        QCOMPARE(ReadBytes(out + "/a.jpg"), QByteArray("existing"));

        // Without "keep both" the second photo of the same name asks.
        const QString out2 = OutFolder("out2");
        // Into an empty out2, the first photo writes a.jpg and the other two ask. Both are
        // answered No, so only a.jpg is there.
        const auto questions = RunExport({out2, 0, false}, {QMessageBox::No, QMessageBox::No});
        QCOMPARE(questions.size(), size_t(2));
        QCOMPARE(questions[0].text, QString("File \"a.jpg\" already exists. Rewrite?"));
        QCOMPARE(FilesIn(out2), QStringList{"a.jpg"});
    }

    // rewritten has one digit for each of p1, p2 and p3, with '1' meaning the file was replaced.
    // Yes to All and No to All settle the rest without asking, so "no, then yes to all" asks twice
    // and replaces p2 and p3.
    void overwriteAnswers_data() {
        using B = QMessageBox::StandardButton;
        QTest::addColumn<std::vector<B>>("answers");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("rewritten");  // which of p1 p2 p3 get new content
        QTest::newRow("yes no yes") << std::vector<B>{B::Yes, B::No, B::Yes} << 3 << "101";
        QTest::newRow("no to all") << std::vector<B>{B::NoToAll} << 1 << "000";
        QTest::newRow("yes to all") << std::vector<B>{B::YesToAll} << 1 << "111";
        QTest::newRow("no, then yes to all") << std::vector<B>{B::No, B::YesToAll} << 2 << "011";
        QTest::newRow("yes, then no to all") << std::vector<B>{B::Yes, B::NoToAll} << 2 << "100";
    }
    void overwriteAnswers() {
        QFETCH(std::vector<QMessageBox::StandardButton>, answers);
        QFETCH(int, asked);
        QFETCH(QString, rewritten);
        const QStringList names = {"p1", "p2", "p3"};
        for (const QString& n : names) Photo(n + ".jpg");
        // An unmarked photo in the same folder, so the count of 3 shows that only the marked
        // photos are taken.
        Photo("unmarked.jpg");
        MarkInStrip({"p1.jpg", "p2.jpg", "p3.jpg"});
        const QString out = OutFolder();
        // Each target already holds "old", so every photo meets the question.
        for (const QString& n : names) QVERIFY(WriteFile(out + "/" + n + ".jpg", "old"));
        const auto questions = RunExport({out}, answers);
        QCOMPARE(int(questions.size()), asked);
        for (int i = 0; i < asked; ++i) {
            // Asked in list order, with the window showing that photo.
            QCOMPARE(questions[size_t(i)].text, QString("File \"p%1.jpg\" already exists. Rewrite?").arg(i + 1));
            QCOMPARE(questions[size_t(i)].status, QString("Processing Image %1 of 3").arg(i + 1));
            QCOMPARE(questions[size_t(i)].selected, QString("p%1.jpg").arg(i + 1));
        }
        for (int i = 0; i < 3; ++i) {
            const QByteArray bytes = ReadBytes(out + "/" + names[i] + ".jpg");
            // A file still reading "old" must be one that was not replaced. A replaced one is a
            // real 80 x 60 image.
            QCOMPARE(bytes == "old", rewritten[i] == '0');
            if (rewritten[i] == '1') QCOMPARE(ImageSize(out + "/" + names[i] + ".jpg"), QSize(80, 60));
        }
        // Skipped files are counted apart from written ones, and no extra file appears.
        QCOMPARE(FilesIn(out).size(), 3);
        QCOMPARE(Export()->LastSummary().written, int(rewritten.count('1')));
        QCOMPARE(Export()->LastSummary().skipped, int(rewritten.count('0')));
        QCOMPARE(Messages().last(), QString("Operation ended successfully"));
    }

    // Closing the question without a button (done(0)) stops the whole export. The final message is
    // Cancelled!, and p2 is not written either.
    void closingTheQuestionStops() {
        Photo("p1.jpg");
        Photo("p2.jpg");
        MarkInStrip({"p1.jpg", "p2.jpg"});
        const QString out = OutFolder();
        QVERIFY(WriteFile(out + "/p1.jpg", "old"));
        watcher->answer = [&](QDialog* d) {
            if (auto* f = qobject_cast<TFormFolderAndFormatSelection*>(d)) {
                f->IEFolderTree1->SetFolder(out);
                f->cmbImageFormats->setCurrentIndex(0);
                f->CheckBox1->setChecked(false);
                return f->Button2Click();
            }
            auto* box = qobject_cast<QMessageBox*>(d);
            if (box && box->button(QMessageBox::YesToAll)) return box->done(0);  // closed, no answer
            ModalWatcher::Press(d, "OK");
        };
        Export()->ActionExportAllToFolderExecute();
        QCOMPARE(Messages().last(), QString("Cancelled!"));
        QCOMPARE(FilesIn(out), QStringList{"p1.jpg"});
        QCOMPARE(ReadBytes(out + "/p1.jpg"), QByteArray("old"));
    }

    void cancelInTheMiddle() {
        QStringList names;
        for (int i = 0; i < 16; ++i) {
            // Two-digit numbers make name order match number order.
            names << QString("photo%1.jpg").arg(i, 2, 10, QChar('0'));
            Photo(names.last(), 1600, 1200);
        }
        MarkInStrip(names);
        const QString out = OutFolder();
        // With one worker, the files appear one after another, so a cancel can land between them.
        Export()->Workers = 1;
        // Cancel once the first file is there.
        QTimer poll;
        poll.setInterval(2);
        // Every 2 ms, the stop button is clicked as soon as out holds a file without a temporary
        // name. The poll starts with the export's started signal.
        connect(&poll, &QTimer::timeout, this, [&] {
            for (const QString& f : FilesIn(out))
                if (!IsTemporaryName(f.toStdString())) {
                    form->StatusBar()->SpeedButton62->click();
                    poll.stop();
                }
        });
        // qOverload picks QTimer's start without arguments, since start is overloaded.
        connect(Export(), &TExportController::started, &poll, qOverload<>(&QTimer::start));
        Choice c{out, 1};
        c.tweak = [](TFormFolderAndFormatSelection* d) {
            d->chSizeDontChange->setChecked(false);
            d->chSizeDontChangeClick();
            d->cmbSizeType->setCurrentIndex(1);
            emit d->cmbSizeType->activated(1);
            d->EdWidth->setText("150");
            d->EdHeight->setText("150");
        };
        RunExport(c);
        QCOMPARE(Messages().last(), QString("Cancelled!"));
        QCOMPARE(form->StatusBar()->lblImageInfo->text(), QString("Cancelled!"));
        QCOMPARE(form->StatusBar()->ProgressBar2->value(), 0);
        QVERIFY(!form->StatusBar()->SpeedButton62->isEnabled());
        QVERIFY(Export()->LastSummary().cancelled);
        const QStringList written = FilesIn(out);
        // Some files but not all are written. Each has its final name, reads back whole and is at
        // 150%: 1600 * 1.5 = 2400 and 1200 * 1.5 = 1800.
        QVERIFY2(!written.isEmpty() && written.size() < names.size(), qPrintable(written.join(",")));
        for (const QString& f : written) {
            QVERIFY2(!IsTemporaryName(f.toStdString()), qPrintable(f));
            QImage img;
            QVERIFY2(img.load(out + "/" + f), qPrintable(f));  // whole files only
            QCOMPARE(img.size(), QSize(2400, 1800));
        }
        QCOMPARE(Export()->LastSummary().written, int(written.size()));
    }

    void rawPhotoWithItsSettings() {
        const QString raw = dir + "/cam.dng";
        WriteBytes(raw, MakeDngBytes(96, 64));
        // The stored settings are named by the file's MD5 hex. key.nder holds the input
        // parameters, here with half-size developing, and key.ndeg holds the effect chain with a
        // 90 degree turn.
        const std::string key = FileMD5Hex(raw.toStdString());
        QDir().mkpath(AdjustmentFolder);
        TIOParams rawParams = DefaultInputParams();
        rawParams.RAW_HalfSize = true;
        rawParams.SaveToFile((AdjustmentFolder + "/").toStdString() + key + ".nder");
        // The chain as the window stores it: twelve slots, the quarter turn on.
        TIEImageEffectsList chain;
        AddNeutralSlots(chain);
        chain.Items(slotTurn).Enabled = true;
        chain.Items(slotTurn).Rotate_Angle = 90;
        chain.SaveToFile((AdjustmentFolder + "/").toStdString() + key + ".ndeg");

        // What the viewer shows of it.
        QVERIFY2(Open(raw), qPrintable(Messages().join("|") + View().TheFileName));
        const QImage shown = View().Image().convertToFormat(QImage::Format_RGB32);
        // 96 x 64 halved is 48 x 32, and the quarter turn makes it 32 x 48.
        QCOMPARE(shown.size(), QSize(32, 48));  // developed at half size, then turned

        MarkInStrip({"cam.dng"});
        const QString out = OutFolder();
        RunExport({out, 1});
        QCOMPARE(Messages().last(), QString("Operation ended successfully"));
        QImage written(out + "/cam.png");
        // The PNG must match the viewer's pixels exactly, so the export develops and turns the
        // photo with the same stored settings.
        QCOMPARE(written.convertToFormat(QImage::Format_RGB32), shown);
    }

    void metadata_data() {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("removeLocation");
        QTest::newRow("kept") << true << false;
        QTest::newRow("kept without location") << true << true;
        QTest::newRow("stripped") << false << true;
    }
    // The photo carries orientation tag 6. The export writes upright pixels, 40 x 60 from 60 x 40,
    // and at most an orientation of 1.
    void metadata() {
        QFETCH(bool, keep);
        QFETCH(bool, removeLocation);
        const QString path = Photo("tagged.jpg", 60, 40, 6);
        // A 132-byte profile buffer is written into the photo. When metadata is kept, it must come
        // back byte for byte.
        QByteArray icc(132, '\0');
        icc[3] = char(132);
        icc.replace(36, 4, "acsp");
        icc.replace(12, 4, "mntr");
        icc.replace(16, 4, "RGB ");
        icc.replace(20, 4, "XYZ ");
        {
            // Exiv2 adds a camera make, a GPS latitude and the profile to the photo file itself
            // before it is marked.
            auto image = Exiv2::ImageFactory::open(path.toStdString());
            image->readMetadata();
            image->exifData()["Exif.Image.Make"] = "Tavelo Test Camera";
            image->exifData()["Exif.GPSInfo.GPSLatitudeRef"] = "N";
            image->exifData()["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 0/1";
            Exiv2::DataBuf buf(reinterpret_cast<const Exiv2::byte*>(icc.constData()), long(icc.size()));
            image->setIccProfile(buf, true);
            image->writeMetadata();
        }
        MarkInStrip({"tagged.jpg"});
        const QString out = OutFolder();
        Choice c{out, 0};
        c.tweak = [&](TFormFolderAndFormatSelection* d) {
            d->chKeepMetadata->setChecked(keep);
            d->chRemoveLocation->setChecked(removeLocation);
            // Remove location is enabled only while keep metadata is ticked.
            QCOMPARE(d->chRemoveLocation->isEnabled(), keep);
        };
        RunExport(c);
        QCOMPARE(Messages().last(), QString("Operation ended successfully"));
        const std::string written = (out + "/tagged.jpg").toStdString();
        auto image = Exiv2::ImageFactory::open(written);
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        auto has = [&](const char* k) { return exif.findKey(Exiv2::ExifKey(k)) != exif.end(); };
        // Upright pixels, and a tag that says so.
        QCOMPARE(ImageSize(out + "/tagged.jpg"), QSize(40, 60));
        const QImage img(out + "/tagged.jpg");
        QVERIFY(img.pixelColor(img.width() - 3, 3).red() > 200);  // the marked corner turned to the right
        QVERIFY(img.pixelColor(2, 2).red() < 120);
        if (has("Exif.Image.Orientation")) QCOMPARE(exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"))->toLong(), 1L);
        QCOMPARE(has("Exif.Image.Make"), keep);
        // The location survives only when metadata is kept and its removal was not asked for.
        QCOMPARE(has("Exif.GPSInfo.GPSLatitude"), keep && !removeLocation);
        QCOMPARE(image->iccProfileDefined(), keep);
        if (keep) QCOMPARE(QByteArray(reinterpret_cast<const char*>(image->iccProfile()->pData_), int(image->iccProfile()->size_)), icc);
        // Both boxes are remembered.
        QSettings s(home->Config(), QSettings::IniFormat);
        QCOMPARE(s.value("Export_KeepMetadata").toInt(), keep ? 1 : 0);
        QCOMPARE(s.value("Export_RemoveLocation").toInt(), removeLocation ? 1 : 0);
    }

    void formatParamsAfterOkOnly() {
        Photo("a.jpg");
        MarkInStrip({"a.jpg"});
        const QString out = OutFolder();
        const QString stored = AppDataFolder + "/formatparams.dt";
        int seenQuality = -1;
        // EditParameters is set on the controller's own dialog, so btParameters changes the JPEG
        // quality without a page. formatparams.dt takes the value when the dialog closes with OK.
        Dialog()->EditParameters = [](QWidget*, const QString&, TIOParams& p) {
            p.JPEG_Quality = 42;
            return true;
        };
        Choice ok{out, 0, true};
        ok.tweak = [](TFormFolderAndFormatSelection* d) { d->btParameters->click(); };
        RunExport(ok);
        TIOParams p;
        p.LoadFromFile(stored.toStdString(), true);
        QCOMPARE(p.JPEG_Quality, 42);

        // Another set on disk is what the next showing starts from; Cancel leaves the file alone.
        p.JPEG_Quality = 55;
        p.SaveToFile(stored.toStdString());
        const QByteArray before = ReadBytes(stored);
        Dialog()->EditParameters = [](QWidget*, const QString&, TIOParams& q) {
            q.JPEG_Quality = 13;
            return true;
        };
        Choice cancel{out};
        cancel.cancel = true;
        cancel.tweak = [&](TFormFolderAndFormatSelection* d) {
            seenQuality = d->ImageIO1.Params.JPEG_Quality;
            d->btParameters->click();
        };
        // Counting the files first shows that the cancelled run writes nothing.
        const int filesBefore = int(FilesIn(out).size());
        RunExport(cancel);
        QCOMPARE(seenQuality, 55);
        QCOMPARE(ReadBytes(stored), before);
        QCOMPARE(int(FilesIn(out).size()), filesBefore);

        // A damaged file is said once and replaced by the set chosen now.
        QVERIFY(WriteFile(stored, "not a parameter stream"));
        // seen is cleared so the two messages counted below are this run's only.
        watcher->seen.clear();
        Choice again{out, 0, true};
        again.tweak = [&](TFormFolderAndFormatSelection* d) { seenQuality = d->ImageIO1.Params.JPEG_Quality; };
        RunExport(again);
        QCOMPARE(Messages().size(), 2);
        QVERIFY(Messages()[0].startsWith("The stored output parameters could not be read; the defaults are used."));
        QCOMPARE(seenQuality, TIOParams().JPEG_Quality);
        QCOMPARE(Messages()[1], QString("Operation ended successfully"));
        p.LoadFromFile(stored.toStdString(), true);  // readable again
    }

    // The modern page's values reach the written file and are kept in the settings.
    void modernOptionsReachTheFile() {
        WriteBytes(dir + "/n.jpg", MakeJpeg(Noisy(160, 120)));
        MarkInStrip({"n.jpg"});
        // The same photo losslessly as PNG, for the pixels a lossless WebP must hold.
        RunExport({OutFolder("png"), 1});
        const auto reference = LoadBitmap(home->Path("png") + "/n.png");

        struct Case {
            const char* folder;
            int format, quality;
            bool lossless;
            int effort;
        };
        // Items 16, 17 and 18 are WebP, AVIF and JPEG XL, as the format list test shows. Each case
        // writes into a folder of its own.
        const Case cases[] = {
            {"webp-lossless", 16, 50, true, 9}, {"webp-q5", 16, 5, false, 4}, {"webp-q95", 16, 95, false, 4},
            {"avif", 17, 60, false, 9},         {"jxl", 18, 70, true, 5},
        };
        for (const Case& c : cases) {
            // The page edits the options the dialog keeps from one export to the next.
            Dialog()->cmbImageFormats->setCurrentIndex(c.format);
            // c is captured by reference. The handler is cleared right after the page closes,
            // within the same pass of the loop.
            watcher->answer = [&](QDialog* dlg) {
                if (auto* page = qobject_cast<TModernOptionsPage*>(dlg)) return SetModern(c.quality, c.lossless, c.effort)(page);
                dlg->reject();
            };
            Dialog()->btParametersClick();
            watcher->answer = nullptr;
            RunExport({OutFolder(c.folder), c.format, true});
            QCOMPARE(Messages().last(), QString("Operation ended successfully"));
            // The options stay on the dialog after the export has used them.
            QCOMPARE(Dialog()->ModernOptions, (TModernFormatOptions{c.quality, c.lossless, c.effort}));
        }
        const auto lossless = LoadBitmap(home->Path("webp-lossless") + "/n.webp");
        // Lossless WebP and JXL must hold exactly the PNG's pixels, while WebP at quality 95 must
        // differ. On the noisy image, quality 5 must come out at less than half the size of
        // quality 95.
        QVERIFY(lossless->SamePixels(*reference));
        QVERIFY(!LoadBitmap(home->Path("webp-q95") + "/n.webp")->SamePixels(*reference));
        const qint64 small = QFileInfo(home->Path("webp-q5") + "/n.webp").size();
        const qint64 large = QFileInfo(home->Path("webp-q95") + "/n.webp").size();
        QVERIFY2(small * 2 < large, qPrintable(QString("%1 vs %2").arg(small).arg(large)));
        QCOMPARE(LoadBitmap(home->Path("avif") + "/n.avif")->Width(), 160);
        QVERIFY(LoadBitmap(home->Path("jxl") + "/n.jxl")->SamePixels(*reference));
        // The parameter file stays as it was: the options are not in it.
        QVERIFY(QFileInfo::exists(AppDataFolder + "/formatparams.dt"));

        // The last values are there after a restart, and so on the page.
        {
            QSettings s(home->Config(), QSettings::IniFormat);
            // The settings hold the last case, JXL: quality 70, lossless, effort 5.
            QCOMPARE(s.value("Export_ModernQuality").toInt(), 70);
            QCOMPARE(s.value("Export_ModernLossless").toInt(), 1);
            QCOMPARE(s.value("Export_ModernEffort").toInt(), 5);
        }
        // Destroying the window and building a new one reads the settings again, as a restart
        // does.
        auto restart = [&] {
            form.reset();
            form = std::make_unique<TMainForm>();
        };
        restart();
        QCOMPARE(Dialog()->ModernOptions, (TModernFormatOptions{70, true, 5}));
        Dialog()->cmbImageFormats->setCurrentIndex(16);
        TModernFormatOptions shown;
        bool qualityOn = true;
        watcher->answer = [&](QDialog* dlg) {
            auto* page = qobject_cast<TModernOptionsPage*>(dlg);
            if (!page) return dlg->reject();
            // The page shows the kept values on its slider, check box and effort field. With
            // lossless on, the quality box is disabled.
            shown = {page->sldQuality->value(), page->chLossless->isChecked(), page->edEffort->value()};
            qualityOn = page->edQuality->isEnabled();
            page->btCancel->click();
        };
        Dialog()->btParametersClick();
        watcher->answer = nullptr;
        QCOMPARE(shown, (TModernFormatOptions{70, true, 5}));
        QVERIFY(!qualityOn);  // lossless has no quality to choose
        QCOMPARE(Dialog()->ModernOptions, (TModernFormatOptions{70, true, 5}));  // Cancel keeps them

        // Values out of range in the file are brought into it.
        form.reset();
        {
            // The values are written while no window is open and are read by the next one.
            QSettings s(home->Config(), QSettings::IniFormat);
            s.setValue("Export_ModernQuality", 500);
            s.setValue("Export_ModernEffort", -3);
        }
        form = std::make_unique<TMainForm>();
        // Quality 500 is brought down to 100 and effort -3 up to 0, while lossless stays on.
        QCOMPARE(Dialog()->ModernOptions, (TModernFormatOptions{100, true, 0}));
    }

    // "fit within": each photo inside the box with its proportions, never enlarged.
    void fitWithin() {
        // Box 80 x 60. 200 x 100 scales by 0.4 to 80 x 40, 90 x 180 by 1/3 to 30 x 60, and 40 x 30
        // already fits and is kept. 301 x 200 scales by 80/301 to 80 x 53.
        Photo("land.jpg", 200, 100);
        Photo("port.jpg", 90, 180);
        Photo("small.jpg", 40, 30);
        Photo("odd.jpg", 301, 200);
        MarkInStrip({"land.jpg", "port.jpg", "small.jpg", "odd.jpg"});
        const QString out = OutFolder();
        Choice c{out, 1};
        c.tweak = [](TFormFolderAndFormatSelection* d) {
            d->chSizeDontChange->setChecked(false);
            d->chSizeDontChangeClick();
            d->cmbSizeType->setCurrentIndex(2);
            emit d->cmbSizeType->activated(2);
            d->EdWidth->setText("80");
            d->EdHeight->setText("60");
        };
        RunExport(c);
        QCOMPARE(Messages().last(), QString("Operation ended successfully"));
        QCOMPARE(ImageSize(out + "/land.png"), QSize(80, 40));
        QCOMPARE(ImageSize(out + "/port.png"), QSize(30, 60));
        QCOMPARE(ImageSize(out + "/small.png"), QSize(40, 30));
        QCOMPARE(ImageSize(out + "/odd.png"), QSize(80, 53));  // 53.16
    }

    void damagedChainAmongFive() {
        QStringList names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
        // Widths 80 to 84 make the five files differ, so each has its own key.
        for (int i = 0; i < 5; ++i) Photo(names[i], 80 + i);  // five keys
        QDir().mkpath(AdjustmentFolder);
        // c.jpg gets a short byte string as its stored chain, which the loader refuses. The other
        // four are written, and the final message lists only c, with the reader's error.
        QVERIFY(WriteFile(StoredChainPath(dir + "/c.jpg"), QByteArray("\x07\0\0\0IECHAIN", 11)));
        MarkInStrip(names);
        const QString out = OutFolder();
        RunExport({out, 0});
        QVERIFY2(FilesIn(out).size() == 4, qPrintable(Messages().join("|")));
        QCOMPARE(FilesIn(out), (QStringList{"a.jpg", "b.jpg", "d.jpg", "e.jpg"}));
        const QString last = Messages().last();
        QVERIFY2(last.startsWith("These photos could not be exported:\n\nc.jpg: "), qPrintable(last));
        QVERIFY2(last.contains("File stream is corrupt"), qPrintable(last));
        QCOMPARE(last.count('\n'), 2);  // one photo listed
        QCOMPARE(form->StatusBar()->lblImageInfo->text(), QString("The export ended with errors"));
        QCOMPARE(Export()->LastSummary().failed, 1);
        QCOMPARE(Export()->LastSummary().written, 4);
        // The photo shown at the end is the last one written.
        QCOMPARE(form->Browser()->FileAt(form->Browser()->Selected()), dir + "/e.jpg");
    }

    // The window's thread never waits on the photos: a 1 ms timer keeps turning
    // while 20 photos are built. Its longest gap is printed (the aim is under
    // 50 ms on a quiet machine); the check only asks that no gap comes near the
    // length of the run, which a build on this thread would cause, so a busy
    // machine does not fail it.
    void windowStaysResponsive() {
        QStringList names;
        for (int i = 0; i < 20; ++i) {
            names << QString("p%1.jpg").arg(i, 2, 10, QChar('0'));
            Photo(names.last(), 1200, 900);
        }
        MarkInStrip(names);
        const QString out = OutFolder();
        QElapsedTimer gap;
        double maxGap = 0;
        bool measuring = false;
        QTimer tick;
        tick.setInterval(1);
        // Each tick records the time since the previous one, but only while measuring. The gap
        // clock restarts on every tick.
        connect(&tick, &QTimer::timeout, this, [&] {
            if (measuring) maxGap = std::max(maxGap, gap.nsecsElapsed() / 1e6);
            gap.start();
        });
        // From the first photo to the last one written (the final message is a dialog of its own).
        connect(Export(), &TExportController::started, this, [&] {
            gap.start();
            measuring = true;
            tick.start();
        });
        QElapsedTimer run;
        double runMs = 0;
        connect(Export(), &TExportController::started, this, [&] { run.start(); });
        connect(Export(), &TExportController::finished, this, [&] {
            measuring = false;
            runMs = run.nsecsElapsed() / 1e6;
        });
        Choice c{out, 0};
        QElapsedTimer total;
        total.start();
        RunExport(c);
        tick.stop();
        QCOMPARE(FilesIn(out).size(), 20);
        qInfo("20 photos of 1200 x 900 exported in %lld ms; longest event-loop stall %.1f ms", total.elapsed(), maxGap);
        QVERIFY(runMs > 0);
        // The longest gap must stay under 50 ms or a quarter of the run, whichever is larger. For
        // example, an 800 ms run allows up to 200 ms.
        QVERIFY2(maxGap < std::max(50.0, runMs / 4), qPrintable(QString("%1 ms of a %2 ms run").arg(maxGap).arg(runMs)));
    }
};

TAVELO_APP_TEST_MAIN(tst_Export)
#include "tst_Export.moc"
