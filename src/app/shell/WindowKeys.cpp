// The window's own keys. The window filters every key press of its controls
// before they see it (TMainForm::eventFilter) and hands it here with the
// control it is meant for: the keys below belong to the window wherever the
// focus is, with the exceptions each rule names.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/browse/BrowserPane.h"
#include "app/shell/WindowKeys.h"

namespace tavelo {

namespace {

// A control that takes typed text: it keeps the keys that move its cursor.
bool IsTextBox(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           (qobject_cast<const QComboBox*>(w) && static_cast<const QComboBox*>(w)->isEditable());
}

bool Plain(const QKeyEvent* e) { return (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier; }

}  // namespace

bool TWindowKeys::KeyPress(QObject* watched, QKeyEvent* key) {
    // A key no control took travels up to the parents, passing here
    // again: only its first receiver counts.
    const auto* seenWidget = qobject_cast<const QWidget*>(fKeySeen.target.data());
    const bool again = key == fKeySeen.event && key->timestamp() == fKeySeen.timestamp &&
                       key->key() == fKeySeen.key && seenWidget && watched != seenWidget &&
                       static_cast<QWidget*>(watched)->isAncestorOf(seenWidget);
    if (again) return false;
    fKeySeen = {key, key->timestamp(), key->key(), watched};
    bool handled = false;
    FormKeyDown(key, static_cast<QWidget*>(watched), handled);
    return handled;
}

void TWindowKeys::FormKeyDown(QKeyEvent* e, QWidget* target, bool& handled) {
    handled = NavigationKey(e, target);
    if (handled || e->key() != Qt::Key_Space || !Plain(e)) return;
    // Space marks the selection, except in the folder path box, where it is
    // part of a folder's name.
    if (target == fBrowser->edPath_) return;
    // A held key marks once, not on and off at the key's repeat rate.
    if (!e->isAutoRepeat()) fBrowser->MarkKey();
    handled = true;
}

// Left and Right step through the photos, Home and End go to the first and
// the last, unless a text box has the focus (sliders take none: they are
// moved with the mouse, their boxes take typed values).
bool TWindowKeys::NavigationKey(QKeyEvent* e, QWidget* target) {
    const int key = e->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Home && key != Qt::Key_End) return false;
    if (!Plain(e) || IsTextBox(target)) return false;
    switch (key) {
        case Qt::Key_Left: fBrowser->btPrevious_Click(); break;
        case Qt::Key_Right: fBrowser->btNext_Click(); break;
        case Qt::Key_Home: fBrowser->GoToFirst(); break;
        default: fBrowser->GoToLast(); break;
    }
    return true;
}

}  // namespace tavelo
