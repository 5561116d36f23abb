#pragma once
#include <QString>
#include <QStringList>

#include "core/i18n/Translation.h"

class QComboBox;
class QWidget;

namespace tavelo {

// Chooses the language (settings, else the system's) and loads "transl.dt".
void LoadTranslations();

// The lookup for Qt strings; a literal argument is a translation key that must
// be in "transl.dt" (a test checks every one).
QString TranslateText(const char* source);
QString TranslateText(const QString& source);

// Kinds and buttons of the translated message dialog, and its result codes.
enum TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3 };
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3,
    mbNoToAll = 1u << 4, mbYesToAll = 1u << 5,
};
using TMsgDlgButtons = unsigned;
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7, mrNoToAll = 13, mrYesToAll = 14 };

// Shows a modal message with a translated caption and translated standard buttons;
// returns the result code of the pressed button.
int ShowTranslatedMessage(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons = mbOK,
                          int helpContext = 0, QWidget* parent = nullptr);

// A question whose buttons have captions of their own (already translated),
// left to right; returns the index of the button pressed, or escapeIndex when
// the box was closed without one.
int AskTranslatedQuestion(const QString& text, TMsgDlgType kind, const QStringList& buttons, int escapeIndex,
                          QWidget* parent = nullptr);

// Text number n of the imaging library's messages, in the library's language.
QString LibraryCaption(int n);

// Re-captions a list's items in place (adding any missing), keeping its selection
// (item 0 when none) and raising no change signal.
void ReplaceItems(QComboBox* box, const QStringList& items);

}  // namespace tavelo
