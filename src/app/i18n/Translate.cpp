/*
 * Qt-facing side of the program's translation: it loads the table for the stored or system
 * language, translates strings into QString, and builds message boxes whose captions and buttons
 * go through the translation.
 */
#include "app/i18n/Translate.h"

#include <QComboBox>
#include <QStringList>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "app/platform/KnownFolders.h"
#include "core/i18n/LibraryMessages.h"
#include "app/platform/SettingsStore.h"

namespace tavelo {

void LoadTranslations() {
    // The stored CurrentLanguage setting replaces the system language only when the settings key
    // exists and holds that string.
    QString code = SystemLanguageCode();
    TSettingsKey key;
    if (key.OpenExisting())
        if (auto stored = key.ReadString(QStringLiteral("CurrentLanguage"))) code = *stored;
    LoadTranslationsFromFile(ProgramDataFile(QStringLiteral("transl.dt")).toStdString(), code.toStdString());
}

QString TranslateText(const char* source) {
    // The qualified call with a string_view picks the std::string_view overload, not this one.
    return QString::fromStdString(tavelo::TranslateText(std::string_view(source)));
}

QString TranslateText(const QString& source) {
    // The converted std::string is a temporary that lives until the end of the full expression, so
    // the view passed to the lookup stays valid for the call.
    return QString::fromStdString(tavelo::TranslateText(std::string_view(source.toStdString())));
}

int ShowTranslatedMessage(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, int helpContext,
                          QWidget* parent) {
    // Indexed directly by kind, so kind must be 0 to 3 in the order Warning, Error, Information,
    // Confirmation; the captions below follow the same kinds.
    static const QMessageBox::Icon kIcons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                               QMessageBox::Information, QMessageBox::Question};
    QString caption;
    switch (kind) {
        case mtWarning: caption = TranslateText("Warning"); break;
        case mtError: caption = TranslateText("Error"); break;
        case mtInformation: caption = TranslateText("Information"); break;
        case mtConfirmation: caption = TranslateText("Confirm"); break;
    }
    QString body = text;
    // Windows line breaks are turned into plain newlines before display.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(kIcons[kind], caption, body, QMessageBox::NoButton, parent ? parent : QApplication::activeWindow());
    // The help context is only kept as a property on the box.
    box.setProperty("helpContext", helpContext);

    struct Btn { unsigned flag; QMessageBox::StandardButton std; int result; };
    static const Btn kButtons[] = {
        {mbYes, QMessageBox::Yes, mrYes},           {mbNo, QMessageBox::No, mrNo},
        {mbOK, QMessageBox::Ok, mrOk},              {mbCancel, QMessageBox::Cancel, mrCancel},
        {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    };
    // No buttons asked for means a single OK button.
    if (buttons == 0) buttons = mbOK;
    for (const Btn& b : kButtons) {
        if (!(buttons & b.flag)) continue;
        QAbstractButton* button = box.addButton(b.std);
        // Buttons are added in table order with translated captions; Yes to All keeps Qt's
        // caption.
        switch (b.result) {
            case mrOk: button->setText(TranslateText("OK")); break;
            case mrCancel: button->setText(TranslateText("Cancel")); break;
            case mrYes: button->setText(TranslateText("Yes")); break;
            case mrNo: button->setText(TranslateText("No")); break;
            case mrNoToAll: button->setText(TranslateText("No to All")); break;
            default: break;  // Yes to All keeps the system's caption
        }
    }
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    // A box closed without a button counts as Cancel, as does a button not found in the table.
    if (!clicked) return mrCancel;
    const auto pressed = box.standardButton(const_cast<QAbstractButton*>(clicked));
    for (const Btn& b : kButtons)
        if (b.std == pressed) return b.result;
    return mrCancel;
}

int AskTranslatedQuestion(const QString& text, TMsgDlgType kind, const QStringList& buttons, int escapeIndex,
                          QWidget* parent) {
    static const QMessageBox::Icon kIcons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                               QMessageBox::Information, QMessageBox::Question};
    static const char* const kCaptions[] = {"Warning", "Error", "Information", "Confirm"};
    QMessageBox box(kIcons[kind], TranslateText(kCaptions[kind]), text, QMessageBox::NoButton,
                    parent ? parent : QApplication::activeWindow());
    QList<QAbstractButton*> made;
    for (int i = 0; i < buttons.size(); ++i) {
        // Only the button at escapeIndex gets the reject role. The first button is made the
        // default.
        made << box.addButton(buttons[i], i == escapeIndex ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    }
    if (!made.isEmpty()) box.setDefaultButton(static_cast<QPushButton*>(made.front()));
    if (escapeIndex >= 0 && escapeIndex < made.size()) box.setEscapeButton(made[escapeIndex]);
    box.exec();
    const int i = int(made.indexOf(box.clickedButton()));
    // Returns the index of the clicked caption in buttons. If no made button was clicked,
    // escapeIndex is returned, which may be -1.
    return i >= 0 ? i : escapeIndex;
}

// Rewrites the box's items in place with signals blocked. It keeps the current selection when it
// is still in range, and otherwise selects item 0.
void ReplaceItems(QComboBox* box, const QStringList& items) {
    const int selected = box->currentIndex();
    const QSignalBlocker block(box);
    for (int i = 0; i < items.size(); ++i) {
        if (i < box->count()) box->setItemText(i, items[i]);
        else box->addItem(items[i]);
    }
    box->setCurrentIndex(selected >= 0 && selected < box->count() ? selected : 0);
}

// The library's message number n, as a QString.
QString LibraryCaption(int n) { return QString::fromStdString(LibraryText(n)); }

}  // namespace tavelo
