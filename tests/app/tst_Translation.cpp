// Translated message dialog, interface translation, language menu and the
// completeness of the shipped translation table.
#include <QSplitter>
#include <QScrollArea>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <set>

#include "AppTest.h"
#include "app/i18n/Translate.h"
#include "app/platform/KnownFolders.h"
#include "app/browse/BrowserPane.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/ViewerPane.h"
#include "app/shell/Actions.h"
#include "app/shell/StatusBar.h"
#include "app/shell/TitleBar.h"
#include "app/shell/MainForm.h"
#include "app/update/NewVersionForm.h"
#include "app/update/UpdateCheck.h"
#include "app/widgets/CategoryPanel.h"
#include "core/i18n/LibraryMessages.h"

using namespace tavelo;
using namespace tavelo::test;

// Loads translation tables, switches the interface language and checks the results: message dialog
// captions and the value each button returns, menu and widget texts after a switch, list
// selections kept across it, translated texts that fit their controls, and a shipped table that
// covers every text the sources look up. kShipped is the table in the source tree and kTemplate
// its copy with an empty column for a new language. The helpers read a file whole, find a language
// menu entry by its text, list visible buttons and labels whose text is wider than they are, and
// return the title of the dialog an action opens. Each test gets a new home and watcher, and
// English library messages.
static const QString kShipped = QStringLiteral(TAVELO_SOURCE_DIR "/resources/transl.dt");
static const QString kTemplate = QStringLiteral(TAVELO_SOURCE_DIR "/resources/~transl.dt");

static QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a parse or comparison on it fails
    // instead of reading anything.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

static QAction* LanguageEntry(TMainForm& form, const QString& name) {
    // The match is on the exact displayed text; nullptr comes back when no entry has it.
    for (QAction* a : form.Actions()->Menu(TMenuId::MenuLanguage)->actions())
        if (a->text() == name) return a;
    return nullptr;
}

// Buttons and labels of a window whose text does not fit them, as "name: text".
static QStringList ClippedTexts(QWidget* window) {
    QStringList clipped;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (!b->isVisible() || b->text().isEmpty()) continue;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        // The width the style leaves for text inside the button's frame and margins is what the
        // text must fit into.
        const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        // The & before a mnemonic letter is not drawn, so "&Yes" is measured as "Yes" and "&&" as
        // a single "&".
        const QString shown = QString(b->text()).replace(QRegularExpression("&(.)"), "\\1");  // mnemonics are not drawn
        if (b->fontMetrics().horizontalAdvance(shown) > contents.width())
            clipped << b->objectName() + ": " + b->text();
    }
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty()) continue;
        const QRect r = l->contentsRect();
        // A wrapped label fits when its height for the available width is no greater than its
        // height; an unwrapped label only needs its text to be no wider than the contents rect.
        const bool fits = l->wordWrap() ? l->heightForWidth(r.width()) <= r.height()
                                        : l->fontMetrics().size(0, l->text()).width() <= r.width();
        if (!fits) clipped << l->objectName() + ": " + l->text();
    }
    return clipped;
}

static QString DialogTitle(std::function<void()> open, ModalWatcher& watcher) {
    const size_t before = watcher.seen.size();
    open();
    // A title comes back only when the call added a new entry to seen; otherwise the result is an
    // empty string, and the comparison that uses it fails.
    return watcher.seen.size() > before ? watcher.seen.back().title : QString();
}

class tst_Translation : public QObject {
    Q_OBJECT
    std::unique_ptr<FreshHome> home;
    std::unique_ptr<ModalWatcher> watcher;
private slots:
    void init() {
        home = std::make_unique<FreshHome>();
        watcher = std::make_unique<ModalWatcher>();
        // Switching languages can change the library message language, so each test starts again
        // from English.
        SetLibraryMessageLanguage(msEnglish);
    }
    void cleanup() {
        watcher.reset();
        home.reset();
        // The loaded table is dropped, so the next test's load starts from none.
        ReleaseTranslations();
    }

    void messageDialog_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        // Each row pairs a German button caption with the value ShowTranslatedMessage returns when
        // that button is pressed: yes 6, no 7, cancel 2, no to all 13, ok 1.
        QTest::newRow("yes") << "Ja" << 6;
        QTest::newRow("no") << "Nein" << 7;
        QTest::newRow("cancel") << "Abbrechen" << 2;
        QTest::newRow("no to all") << "Nein für alle" << 13;
        QTest::newRow("ok") << "OK" << 1;
    }
    void messageDialog() {
        QFETCH(QString, press);
        QFETCH(int, result);
        LoadTranslationsFromFile(kShipped.toStdString(), "de");
        // The watcher answers the dialog by pressing the button whose text is this row's caption.
        watcher->answer = [&](QDialog* d) { ModalWatcher::Press(d, press); };
        // All five buttons are asked for at once, so each row checks both that every caption is
        // translated and that the pressed one maps to its own value.
        const int r = ShowTranslatedMessage("Text", mtConfirmation, mbYes | mbNo | mbCancel | mbNoToAll | mbOK);
        QCOMPARE(r, result);
        QCOMPARE(watcher->seen.size(), size_t(1));
        QCOMPARE(watcher->seen[0].title, QString("Bestätigen"));
        QCOMPARE(watcher->seen[0].text, QString("Text"));
        for (const char* b : {"Ja", "Nein", "Abbrechen", "Nein für alle", "OK"}) QVERIFY(watcher->seen[0].buttons.contains(b));
    }

    void messageDialogKinds() {
        LoadTranslationsFromFile(kShipped.toStdString(), "fr");
        const std::pair<TMsgDlgType, const char*> kinds[] = {
            {mtWarning, "Avertissement"}, {mtError, "Erreur"}, {mtInformation, "Information"}, {mtConfirmation, "Confirmer"}};
        // One dialog for each kind, each captioned in French, in the same order as the pairs.
        for (auto [kind, caption] : kinds) ShowTranslatedMessage("x", kind);
        QCOMPARE(watcher->seen.size(), size_t(4));
        for (int i = 0; i < 4; ++i) QCOMPARE(watcher->seen[i].title, QString::fromUtf8(kinds[i].second));
        // Yes to All keeps the system's caption; it still answers 14.
        watcher->answer = [](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            // The button is found by its standard role because its caption is not translated.
            box->button(QMessageBox::YesToAll)->click();
        };
        QCOMPARE(ShowTranslatedMessage("x", mtConfirmation, mbYesToAll | mbNo), 14);
        QVERIFY(!watcher->seen.back().buttons.contains("Oui à tout"));
        QVERIFY(watcher->seen.back().buttons.contains("Non"));
    }

    void languageSwitchRecaptionsAndKeepsSelections() {
        LoadTranslationsFromFile(kShipped.toStdString(), "en");
        TMainForm form;
        // The adjustment column's own lists and label, found by name.
        auto* rgb = form.findChild<QComboBox*>("cmbRGB_Range");
        auto* hsl = form.findChild<QComboBox*>("cmbHSL_Range");
        auto* channel = form.findChild<QComboBox*>("cmbChannel");
        auto* label11 = form.findChild<QLabel*>("Label11");
        QVERIFY(rgb && hsl && channel && label11);
        // Non-zero indexes are chosen in each list, so a refill that reset a list to its first
        // entry would show up.
        rgb->setCurrentIndex(2);
        hsl->setCurrentIndex(5);
        channel->setCurrentIndex(3);
        form.Browser()->cmbSort->setCurrentIndex(4);

        QStringList entries;
        // Separators are written as "-", so the comparison also checks where the menu is divided.
        for (QAction* a : form.Actions()->Menu(TMenuId::MenuLanguage)->actions()) entries << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(entries, (QStringList{"English", "Deutsch", "Français", "Español", "Italiano", "Português",
                                       "Nederlands", "Polski", "-", "Add Language..."}));
        QVERIFY(LanguageEntry(form, "English")->isChecked());

        LanguageEntry(form, "Deutsch")->trigger();
        // Triggering an entry sets both the current code and its index in the table, 1 for the
        // second language.
        QCOMPARE(QString::fromStdString(CurrentLanguageCode()), QString("de"));
        QCOMPARE(CurrentLanguageIndex(), 1);
        int checked = 0;
        // The language actions are exclusive: after the switch exactly one is checked.
        for (QAction* a : form.Actions()->LanguageActions()) checked += a->isChecked();
        QCOMPARE(checked, 1);
        QVERIFY(LanguageEntry(form, "Deutsch")->isChecked());
        QCOMPARE(form.Actions()->Menu(TMenuId::MenuFile)->title(), QString("Datei"));
        QCOMPARE(form.Actions()->Menu(TMenuId::MenuView)->title(), QString("Ansicht"));
        QCOMPARE(form.Actions()->Get(TActionId::ActionPrinterSetup)->text(), QString("Druckereinrichtung..."));
        QCOMPARE(form.Adjustments()->catpanBrightnessContrastExposure->Caption(), QString("Licht"));
        QCOMPARE(form.Browser()->lblNoFiles2->text(), QString("Hier sind keine Fotos"));
        QCOMPARE(label11->text(), QString("Stärke:"));
        QCOMPARE(form.Viewer()->btAutoEnhance1->toolTip(), QString("Auto-Verbesserung (Allgemein)"));
        QCOMPARE(rgb->currentIndex(), 2);
        QCOMPARE(rgb->currentText(), QString("Mitteltöne"));
        QCOMPARE(hsl->currentIndex(), 5);
        QCOMPARE(hsl->currentText(), QString("Blau"));
        QCOMPARE(channel->currentIndex(), 3);
        QCOMPARE(channel->currentText(), QString("Blau"));  // the library's own text
        QCOMPARE(form.Browser()->cmbSort->currentIndex(), 4);
        // The sort list is refilled in German and stays at index 4.
        QCOMPARE(form.Browser()->cmbSort->currentText(), QString("Erstellungsdatum"));

        // Back to the source language.
        LanguageEntry(form, "English")->trigger();
        QCOMPARE(form.Actions()->Menu(TMenuId::MenuFile)->title(), QString("File"));
        QCOMPARE(rgb->currentText(), QString("Midtones"));
        QCOMPARE(form.Browser()->cmbSort->currentIndex(), 4);
        // FormCloseQuery saves the settings, so the code chosen last is the one written as
        // CurrentLanguage.
        form.FormCloseQuery();
        QSettings s(home->Config(), QSettings::IniFormat);
        QCOMPARE(s.value("CurrentLanguage").toString(), QString("en"));
    }

    // After a switch the "no photos" label takes the new text's width and stays centred.
    void noPhotosLabelFollowsTheLanguage() {
        LoadTranslationsFromFile(kShipped.toStdString(), "en");
        TMainForm form;
        // A fixed size, not maximised, keeps the centring check independent of the screen.
        form.setWindowState(Qt::WindowNoState);
        form.setGeometry(0, 0, 780, 580);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (const char* language : {"Polski", "Deutsch", "Français", "English"}) {
            LanguageEntry(form, QString::fromUtf8(language))->trigger();
            QLabel* label = form.Browser()->lblNoFiles2;
            QVERIFY2(label->width() >= label->sizeHint().width(), language);
            const int centre = label->mapTo(&form, label->rect().center()).x();
            // The one-pixel tolerance allows for rounding when an odd width is halved.
            QVERIFY2(std::abs(centre - form.rect().center().x()) <= 1, language);
        }
    }

    // Qt's own dialogs (the printer dialogs) follow the chosen language.
    void printerDialogsFollowTheLanguage() {
        LoadTranslationsFromFile(kShipped.toStdString(), "de");
        TMainForm form;
        auto titles = [&] {
            // The dialog titles for setup and then preview, read from what the watcher saw each
            // action open.
            return QStringList{DialogTitle([&] { form.Actions()->Get(TActionId::ActionPrinterSetup)->trigger(); }, *watcher),
                               DialogTitle([&] { form.Actions()->Get(TActionId::ActionPrinterPreview)->trigger(); }, *watcher)};
        };
        QCOMPARE(titles(), (QStringList{"Drucken", "Druckvorschau"}));
        LanguageEntry(form, "Français")->trigger();
        QCOMPARE(titles(), (QStringList{"Imprimer", "Aperçu avant impression"}));
        LanguageEntry(form, "English")->trigger();
        QCOMPARE(titles(), (QStringList{"Print", "Print Preview"}));
    }

    // Every dialog of the shell, in every shipped language: no text wider than its control.
    void dialogTextsFitInEveryLanguage() {
        // The languages are read from the table itself, so a language added to it is checked
        // without changing the test.
        TTranslationTable table;
        QVERIFY(ParseTranslationTable(ReadAll(kShipped).toStdString(), table));
        QStringList clipped;
        for (int i = 0; i < table.LanguageCount(); ++i) {
            const QString code = QString::fromStdString(table.LanguageCode(i));
            LoadTranslationsFromFile(kShipped.toStdString(), code.toStdString());
            auto check = [&](QWidget* w, const QString& what) {
                for (const QString& c : ClippedTexts(w)) clipped << code + " " + what + " " + c;
            };
            for (bool mandatory : {false, true}) {
                // Both settings of MandatoryUpdate are checked, each with a freshly built form.
                MandatoryUpdate = mandatory;
                // The message is built from translated pieces, with a sample version number and
                // notes, so its text follows the language being checked.
                UpdateMessage = TranslateText("The new version %s is available").replace("%s", "2.6") + "\n\n" +
                                TranslateText("What's new:") + "\nFaster export\n";
                TfrmNewVersion form;
                form.show();
                QVERIFY(QTest::qWaitForWindowExposed(&form));
                check(&form, mandatory ? "new version (mandatory)" : "new version");
                // The downloading state: "Abort" and the progress bar.
                form.btCancel->setText(TranslateText("Abort"));
                form.ProgressBar1->show();
                // Events are processed so the layout can react to the new button text and the
                // shown bar before anything is measured.
                QCoreApplication::processEvents();
                check(&form, "downloading");
                // The progress bar must sit wholly above the cancel button.
                QCOMPARE(form.ProgressBar1->geometry().bottom() < form.btCancel->geometry().top(), true);
            }
            MandatoryUpdate = false;
            // Every message box opened below is checked for clipped text and then closed with
            // reject.
            watcher->answer = [&](QDialog* d) {
                check(d, "message");
                d->reject();
            };
            // All six buttons are requested, so every translated button caption is measured in
            // this language.
            ShowTranslatedMessage(TranslateText("There are no available updates."), mtConfirmation,
                                  mbYes | mbNo | mbOK | mbCancel | mbNoToAll | mbYesToAll);
            {
                // The About and Add Language actions both open message boxes that the answer hook
                // checks; the block destroys this form before the next language is loaded.
                TMainForm main;
                main.Actions()->Get(TActionId::ActionAbout)->trigger();
                main.findChild<QAction*>("ActionAddLanguage")->trigger();
            }
            // The hook is cleared once the language is done, so later dialogs are no longer
            // checked and closed.
            watcher->answer = nullptr;
        }
        // Clipped texts from all languages are reported together, each line giving the code, the
        // dialog and "name: text".
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
    }

    void untranslatedTextsStayEnglishAndLibraryLanguage() {
        const QString path = home->Path("transl.dt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A three-language table written by hand: the count, the names, the codes, then one row
        // per text with a cell per language. The Swedish cell for View is empty, so View stays
        // English in Swedish while Xx shows Xview.
        f.write("3\r\nEnglish\r\nSvenska\r\nXx\r\nen\r\nsv\r\nxx\r\nFile\r\nArkiv\r\nXfile\r\nView\r\n\r\nXview\r\n");
        f.close();
        LoadTranslationsFromFile(path.toStdString(), "sv");
        TMainForm form;
        QCOMPARE(form.Actions()->Menu(TMenuId::MenuFile)->title(), QString("Arkiv"));
        QCOMPARE(form.Actions()->Menu(TMenuId::MenuView)->title(), QString("View"));
        // Loading sv also switches the library messages to Swedish.
        QCOMPARE(LibraryMessageLanguage(), msSwedish);
        // Switching to xx leaves the library language at its previous value.
        LanguageEntry(form, "Xx")->trigger();
        QCOMPARE(form.Actions()->Menu(TMenuId::MenuView)->title(), QString("Xview"));
        QCOMPARE(LibraryMessageLanguage(), msSwedish);  // "xx" has no library language
    }

    void noTableMeansNoLanguages() {
        // A table path with no file behind it loads nothing, so the menu keeps only its fixed
        // entries and texts stay English.
        LoadTranslationsFromFile(home->Path("missing.dt").toStdString(), "de");
        TMainForm form;
        QStringList entries;
        for (QAction* a : form.Actions()->Menu(TMenuId::MenuLanguage)->actions()) entries << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(entries, (QStringList{"-", "Add Language..."}));
        QCOMPARE(form.Actions()->Menu(TMenuId::MenuFile)->title(), QString("File"));
    }

    void addLanguageText() {
        LoadTranslationsFromFile(kShipped.toStdString(), "en");
        TMainForm form;
        form.findChild<QAction*>("ActionAddLanguage")->trigger();
        QCOMPARE(watcher->seen.size(), size_t(1));
        const QString t = watcher->seen[0].text;
        // Only fixed pieces of the long instruction text are matched, at its start, in its middle
        // and at its end.
        QVERIFY(t.startsWith("Do you want to help us to translate Tavelo to your language?\n\n"));
        QVERIFY(t.contains("\n\nReplace the line [NEW_LANGUAGE_NAME]  with the name of your language, for example: Italiano\n\n"));
        QVERIFY(t.contains("kr (Korean).\n\nSave the file as transl.dt"));
        QVERIFY(t.contains("Restart Tavelo, and select newly added language in menu -> View -> Language."));
        QVERIFY(t.endsWith("next version of the software.\nTHANK YOU!"));
    }

    // Every literal the code passes to the lookup must be a row of the shipped table,
    // so no text can be added without its translations.
    void everyLookedUpTextIsInTheTable() {
        TTranslationTable table;
        QVERIFY(ParseTranslationTable(ReadAll(kShipped).toStdString(), table));
        // The shipped table has eight languages in this order; column 0 is the source language,
        // and its cells are the lookup keys.
        QCOMPARE(table.LanguageCount(), 8);
        QStringList codes;
        for (int i = 0; i < table.LanguageCount(); ++i) codes << QString::fromStdString(table.LanguageCode(i));
        QCOMPARE(codes, (QStringList{"en", "de", "fr", "es", "it", "pt", "nl", "pl"}));

        std::set<std::string> keys;
        // Rows 0 and 1 hold the language names and codes, so texts start at row 2. Each key must
        // be unique, and each other language needs a non-empty cell for it.
        for (int j = 2; j < table.RowCount(); ++j) {
            QVERIFY2(keys.insert(table.Columns[0][j]).second, table.Columns[0][j].c_str());
            for (int i = 1; i < table.LanguageCount(); ++i)
                QVERIFY2(!table.Columns[i][j].empty(), (table.Columns[0][j] + " / " + table.LanguageCode(i)).c_str());
        }

        // A C string literal: quotes around any run of characters that are not a quote, backslash
        // or newline, or of backslash escapes; "a\"b" matches as one literal.
        const QString lit = QStringLiteral("\"(?:[^\"\\\\\\n]|\\\\.)*\"");
        // A call whose argument is one or more adjacent literals, so a text split as "ab" "cd"
        // becomes the single key "abcd"; calls with any other argument do not match.
        const QRegularExpression call("\\bTranslateText\\(\\s*((?:" + lit + "\\s*)+)\\)");
        const QRegularExpression piece(lit);
        int found = 0;
        QStringList missing;
        QDirIterator it(TAVELO_SOURCE_DIR "/src", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString code = QString::fromUtf8(ReadAll(file));
            for (auto m = call.globalMatch(code); m.hasNext();) {
                QString key;
                for (auto p = piece.globalMatch(m.next().captured(1)); p.hasNext();) {
                    // The surrounding quotes are cut off, and only the escaped quote and the
                    // escaped backslash are turned back into single characters.
                    QString s = p.next().captured(0).mid(1);
                    s.chop(1);
                    s.replace("\\\"", "\"").replace("\\\\", "\\");
                    key += s;
                }
                ++found;
                // A key the table lacks is listed together with the file it was found in.
                if (!keys.count(key.toStdString()) && !missing.contains(key)) missing << key + "  (" + file + ")";
            }
        }
        // More than 100 matches shows the scan really reached the sources, so an empty scan cannot
        // pass by finding nothing missing.
        QVERIFY(found > 100);
        QVERIFY2(missing.isEmpty(), qPrintable("not in transl.dt:\n" + missing.join('\n')));
    }

    void templateHasOneEmptyLanguageMore() {
        TTranslationTable table, tmpl;
        QVERIFY(ParseTranslationTable(ReadAll(kShipped).toStdString(), table));
        QVERIFY(ParseTranslationTable(ReadAll(kTemplate).toStdString(), tmpl));
        // The template is the shipped table plus one extra language column, with the same number
        // of rows.
        QCOMPARE(tmpl.LanguageCount(), table.LanguageCount() + 1);
        QCOMPARE(tmpl.RowCount(), table.RowCount());
        // Every shipped column, including names, codes and texts, must be identical in the
        // template.
        for (int i = 0; i < table.LanguageCount(); ++i) QVERIFY(tmpl.Columns[i] == table.Columns[i]);
        const auto& added = tmpl.Columns.back();
        QCOMPARE(QString::fromStdString(added[0]), QString("[NEW_LANGUAGE_NAME]"));
        QCOMPARE(QString::fromStdString(added[1]), QString("[NEW_LANGUAGE_CODE]"));
        // The new column has placeholders for name and code, and all its text cells are empty.
        for (size_t j = 2; j < added.size(); ++j) QVERIFY(added[j].empty());
    }

    void systemLanguageCodes() {
        const std::pair<const char*, const char*> cases[] = {
            {"pt_BR", "pt"}, {"en_GB", "en"}, {"de_AT", "de"}, {"zh_CN", "cn"}, {"ja_JP", "jp"},
            {"ko_KR", "kr"}, {"nl_BE", "nl"}, {"fi_FI", "en"}, {"sv_SE", "sv"}};
        // The region part is ignored, and some languages get codes of their own: zh gives cn, ja
        // gives jp, ko gives kr. fi_FI falls back to en, while sv_SE gives sv.
        for (auto [locale, code] : cases) QCOMPARE(LanguageCodeOfLocale(QLocale(locale)), QString(code));
    }

    void tableIsFoundBesideTheProgram() {
        // Both tables must sit beside the built program, and the main one must be byte-identical
        // to the source copy.
        QVERIFY(QFileInfo::exists(TAVELO_BIN_DIR "/transl.dt"));
        QVERIFY(QFileInfo::exists(TAVELO_BIN_DIR "/~transl.dt"));
        QCOMPARE(ReadAll(TAVELO_BIN_DIR "/transl.dt"), ReadAll(kShipped));
    }
};

TAVELO_APP_TEST_MAIN(tst_Translation)
#include "tst_Translation.moc"
