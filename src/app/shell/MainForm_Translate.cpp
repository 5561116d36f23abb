// Re-captioning the main window in the current language (each pane its own), and the language menu.
#include "app/browse/BrowserPane.h"
#include "app/edit/AdjustmentColumn.h"
#include "app/edit/CurrentPhoto.h"
#include "app/edit/RawPanel.h"
#include "app/edit/EditHistory.h"
#include "app/edit/PasteAdjustments.h"
#include "app/edit/ViewerPane.h"
#include "app/export/ExportController.h"
#include "app/i18n/QtTranslations.h"
#include "app/i18n/Translate.h"
#include "app/platform/KnownFolders.h"
#include "app/shell/Actions.h"
#include "app/shell/MainForm.h"
#include "core/i18n/LibraryMessages.h"

namespace tavelo {

// The library's message language changes only when the code maps to one of its languages;
// otherwise it keeps its previous language.
void TMainForm::TranslateInterface() {
    TMsgLanguage libLanguage;
    if (LibraryLanguageOfCode(CurrentLanguageCode(), libLanguage)) SetLibraryMessageLanguage(libLanguage);
    // Qt's own dialogs (printing) follow the chosen language too.
    InstallQtTranslations(CurrentLanguageCode());
    setProperty("DefaultLayerText", TranslateText("Double-click to edit text"));

    // SkipChangeEvent stays true while every pane re-captions itself and is cleared before the
    // command states are recomputed.
    SkipChangeEvent = true;
    fActions->Retranslate();
    fBrowser->Retranslate();
    fViewer->Retranslate();
    fPhoto->RawPanel()->TranslatePanel();
    fAdjustments->Retranslate();
    fPhoto->History()->Retranslate();
    fClipboard->Retranslate();
    fExport->Retranslate();
    SkipChangeEvent = false;

    UpdateCommandState();
    // Texts changed width: centre the "no photos" label again.
    FormResize();
}

// Menu entries follow the table's order, so menu position i is language index i, which
// LanguageMenuItemClick relies on. The current index goes with the list.
void TMainForm::UpdateLanguageMenu() {
    const TTranslationTable& table = TranslationTable();
    QStringList names;
    for (int i = 0; i < table.LanguageCount(); ++i) names << QString::fromStdString(table.LanguageName(i));
    fActions->RebuildLanguageMenu(names, CurrentLanguageIndex());
}

// The index comes from the menu built by UpdateLanguageMenu. Both the index and the code taken
// from the table are updated before the whole interface is re-captioned.
void TMainForm::LanguageMenuItemClick(int index) {
    CurrentLanguageIndex() = index;
    CurrentLanguageCode() = TranslationTable().LanguageCode(index);
    TranslateInterface();
}

void TMainForm::AddLanguageClick() {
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
    // Replacement happens after the parts are joined, because the translated texts carry the
    // placeholder. It fills every "%s", both the opening question and the "Restart %s" line.
    text.replace(QStringLiteral("%s"), kAppTitle);
    ShowTranslatedMessage(text, mtInformation, mbOK, 0, this);
}

}  // namespace tavelo
