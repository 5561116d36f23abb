// Re-captioning the main window in the current language, and the language menu.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "app/edit/AdjustmentColumn.h"
#include "app/edit/BeforeAfter.h"
#include "app/edit/CurrentPhoto.h"
#include "app/edit/EditHistory.h"
#include "app/edit/PasteAdjustments.h"
#include "app/edit/RawPanel.h"
#include "app/i18n/QtTranslations.h"
#include "app/i18n/Translate.h"
#include "app/platform/KnownFolders.h"
#include "app/shell/MainForm.h"
#include "app/widgets/CategoryPanel.h"
#include "core/i18n/LibraryMessages.h"

namespace tavelo {

namespace {

// Sets the caption of a control the window may or may not have yet: panels of the
// adjustment column get their controls from the editing code under these names.
void SetCaption(QWidget* root, const char* name, const QString& text) {
    // findChild searches all of root's descendants by object name. It finds QAction children too,
    // which is why the lookup is for QObject. A missing name is ignored.
    QObject* o = root->findChild<QObject*>(QString::fromLatin1(name));
    if (!o) return;
    // Category panels are tried first, with their own SetCaption; an object of any other type is
    // left unchanged.
    if (auto* p = qobject_cast<TCategoryPanel*>(o)) p->SetCaption(text);
    else if (auto* l = qobject_cast<QLabel*>(o)) l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(o)) b->setText(text);
    else if (auto* a = qobject_cast<QAction*>(o)) a->setText(text);
}

// Overwrites the items of a list in place, keeping its selection (item 0 when none).
void ReplaceItems(QComboBox* box, const QStringList& items) {
    // The signal blocker keeps the rewrite and the reselection from firing the box's change
    // signals. Items beyond the new list are kept as they are.
    const int selected = box->currentIndex();
    const QSignalBlocker block(box);
    for (int i = 0; i < items.size(); ++i) {
        if (i < box->count()) box->setItemText(i, items[i]);
        else box->addItem(items[i]);
    }
    // A selection of -1 (nothing selected) or one past the new count falls back to item 0.
    box->setCurrentIndex(selected >= 0 && selected < box->count() ? selected : 0);
}

// The text of library message n as a QString.
QString Lib(int n) { return QString::fromStdString(LibraryText(n)); }

}  // namespace

void TMainForm::TranslateInterface() {
    TMsgLanguage libLanguage;
    // The library's messages change language only when the program's code maps to a library
    // language; otherwise they keep the last one set.
    if (LibraryLanguageOfCode(CurrentLanguageCode(), libLanguage)) SetLibraryMessageLanguage(libLanguage);
    // Qt's own dialogs (printing) follow the chosen language too.
    InstallQtTranslations(CurrentLanguageCode());

    MenuFile->setTitle(TranslateText("File"));
    MenuImage->setTitle(TranslateText("Image"));
    MenuView->setTitle(TranslateText("View"));
    MenuHelp->setTitle(TranslateText("Help"));
    // The current photo and its RAW panel may not exist yet, so both are checked.
    if (Photo && Photo->RawPanel()) Photo->RawPanel()->TranslatePanel();
    // The default text for new text layers is stored as a window property in the current language.
    setProperty("DefaultLayerText", TranslateText("Double-click to edit text"));

    ActionSetAsWallpaper->setText(TranslateText("Set As Wallpaper"));
    ActionSelectScanner->setText(TranslateText("Select Scanner") + "...");
    ActionAcquire->setText(TranslateText("Acquire") + "...");
    ActionPrinterSetup->setText(TranslateText("Printer Setup") + "...");
    ActionPrinterPreview->setText(TranslateText("Printer Preview") + "...");
    ActionExit->setText(TranslateText("Exit"));
    ActionTurnRight->setText(TranslateText("Rotate Right"));
    ActionTurnLeft->setText(TranslateText("Rotate Left"));
    ActionShowChannels->setText(TranslateText("Show Channels") + "...");
    ActionHistogram->setText(TranslateText("Show Histogram") + "...");
    ActionGeneralEXIFIPTCInfo->setText(TranslateText("General/EXIF/IPTC Info"));
    ActionExportAllToFolder->setText(TranslateText("Export Marked Photos") + "...");
    ActionTutorial->setText(TranslateText("Watch Tutorial"));
    ActionZoomToFit->setText(TranslateText("Zoom to Fit"));
    ActionFullScreen->setText(TranslateText("Full Screen"));
    ActionZoomFilter_None->setText(TranslateText("None"));
    ActionZoomFilter->setText(TranslateText("Zoom Filter"));
    ActionAlwaysOnTop->setText(TranslateText("Always on Top"));
    ActionCheckForUpdates->setText(TranslateText("Check Updates"));
    ActionContactUs->setText(TranslateText("Contact Us"));
    ActionVisitWebsite->setText(TranslateText("Visit Website"));
    ActionAbout->setText(TranslateText("About..."));
    ActionLanguage0->setText(TranslateText("Language"));
    ActionExportAdjustments->setText(TranslateText("Backup All Adjustments..."));

    lblNoFiles2->setText(TranslateText("There are no photos here"));
    // SkipChangeEvent is raised while controls are re-captioned and lowered again before
    // UpdateCommandState runs.
    SkipChangeEvent = true;
    btPrevious_->setToolTip(TranslateText("Previous Image"));
    btNext_->setToolTip(TranslateText("Next Image"));
    SpeedButton5_->setToolTip(TranslateText("Mark/Unmark [Space]"));
    SpeedButton6_->setToolTip(TranslateText("Mark/Unmark All"));
    btTurnLeft->setToolTip(TranslateText("Rotate Left"));
    btTurnRight->setToolTip(TranslateText("Rotate Right"));
    ActionTurnNone->setText(TranslateText("None"));
    ActionRotate0->setText(TranslateText("Rotate"));
    ActionCrop->setText(TranslateText("Crop") + "...");
    btCrop->setToolTip(TranslateText("Crop") + "...");
    SpeedButton3_->setToolTip(TranslateText("Zoom"));
    SpeedButton4_->setToolTip(TranslateText("Scroll"));
    Label89->setText(TranslateText("Filter:"));
    // Six sort entries in a fixed order. The current index is kept, so the chosen sort stays
    // selected under the new captions.
    ReplaceItems(cmbSort, {TranslateText("None"), TranslateText("File Name"), TranslateText("File Extension"),
                           TranslateText("File Size"), TranslateText("Date of Creation"),
                           TranslateText("Date of Modification")});
    Label73->setText(TranslateText("Sort:"));
    // The three tool tips share one library message and differ by the message in brackets, joined
    // as "A (B)".
    btAutoEnhance1->setToolTip(Lib(241) + " (" + Lib(243) + ")");
    btAutoEnhance2->setToolTip(Lib(241) + " (" + Lib(244) + ")");
    btAutoEnhance3->setToolTip(Lib(241) + " (" + Lib(219) + ")");
    btResetAllAdjustments->setToolTip(TranslateText("Reset All Adjustments"));

    // Adjustment panels; the RAW panel's controls were captioned by its TranslatePanel above.
    SetCaption(this, "catpanRAW", TranslateText("RAW"));
    // The panels below RAW re-caption themselves from their control table.
    AdjustmentColumn->TranslatePanels();
    MenuEdit->setTitle(TranslateText("Edit"));
    // EditHistory is called without a check, while BeforeAfter and AdjustmentClipboard may be
    // null.
    EditHistory->Retranslate();
    if (BeforeAfter) BeforeAfter->Retranslate();
    if (AdjustmentClipboard) AdjustmentClipboard->Retranslate();

    SkipChangeEvent = false;
    // Command states are refreshed only after SkipChangeEvent is lowered.
    UpdateCommandState();
    // Texts changed width: centre the "no photos" label again.
    FormResize();
}

void TMainForm::UpdateLanguageMenu() {
    // actions() returns a list, so each action can be removed from ActionList4 while that list is
    // walked.
    for (QAction* a : ActionList4->actions()) ActionList4->removeAction(a);
    for (QAction* a : MenuLanguage->actions()) {
        MenuLanguage->removeAction(a);
        // Only actions owned by the menu or by ActionList4 are deleted, and deleteLater waits for
        // the event loop. Actions owned by anything else are only detached.
        if (a->parent() == MenuLanguage || a->parent() == ActionList4) a->deleteLater();
    }
    const TTranslationTable& table = TranslationTable();
    for (int i = 0; i < table.LanguageCount(); ++i) {
        auto* a = new QAction(QString::fromStdString(table.LanguageName(i)), MenuLanguage);
        // The action's data holds the language's index in the translation table, which
        // LanguageMenuItemClick reads back.
        a->setObjectName(QStringLiteral("ActionLanguage_%1").arg(i));
        a->setProperty("Category", QStringLiteral("Languages"));
        a->setData(i);  // Tag
        a->setCheckable(true);
        // Only the current language's entry is checked when the menu is rebuilt.
        a->setChecked(i == CurrentLanguageIndex());
        ActionList4->addAction(a);
        MenuLanguage->addAction(a);
        // The action is captured, so the handler knows which language was chosen.
        connect(a, &QAction::triggered, this, [this, a] { LanguageMenuItemClick(a); });
    }
    MenuLanguage->addSeparator();
    auto* add = new QAction(TranslateText("Add Language..."), MenuLanguage);
    add->setObjectName(QStringLiteral("ActionAddLanguage"));
    add->setProperty("Category", QStringLiteral("Languages"));
    add->setData(10000);
    MenuLanguage->addAction(add);
    // The Add Language entry is not added to ActionList4, so it is not among the language actions.
    connect(add, &QAction::triggered, this, [this] { AddLanguageClick(); });
}

void TMainForm::LanguageMenuItemClick(QAction* item) {
    // Both the index and the code are set before TranslateInterface runs, because it reads
    // CurrentLanguageCode.
    const int index = item->data().toInt();
    CurrentLanguageIndex() = index;
    CurrentLanguageCode() = TranslationTable().LanguageCode(index);
    item->setChecked(true);
    TranslateInterface();
    // The "Add Language..." entry follows the language too.
    if (QAction* add = MenuLanguage->findChild<QAction*>(QStringLiteral("ActionAddLanguage")))
        add->setText(TranslateText("Add Language..."));
}

void TMainForm::AddLanguageClick() {
    // Each sentence is translated on its own, so it matches its own entry in the table. The %s
    // placeholders stay in the translated text and are filled with kAppTitle afterwards.
    QString text =
        TranslateText("Do you want to help us to translate %s to your language?") + "\n\n" +
        TranslateText("Please find the file ~transl.dt in the installation folder. Open it with Notepad, and fill "
                      "the empty lines with translated strings.") +
        "\n\n" +
        TranslateText("Replace the line [NEW_LANGUAGE_NAME]  with the name of your language, for example: Italiano") +
        "\n\n" +
        TranslateText("Replace the line [NEW_LANGUAGE_CODE]  with the two-character language code, for example: it") +
        "\n" +
        TranslateText("The following language codes are currently supported: en (English), de (German), es "
                      "(Spanish), it (Italian), fr (French), pt (Portuguese), nl (Dutch), tr (Turkish), pl "
                      "(Polish), ar (Arabic), cn (Chinese), jp (Japanese), kr (Korean).") +
        "\n\n" + TranslateText("Save the file as transl.dt by rewriting the existing file (UTF-8 encoding).") + "\n\n" +
        TranslateText("Restart %s, and select newly added language in menu -> View -> Language.") + "\n\n" +
        TranslateText("Send us the transl.dt if you want to see your translation in the next version of the "
                      "software.") +
        "\n" + TranslateText("THANK YOU!");
    text.replace(QStringLiteral("%s"), kAppTitle);
    // Shown as an information box with only an OK button and help context 0.
    ShowTranslatedMessage(text, mtInformation, mbOK, 0, this);
}

}  // namespace tavelo
