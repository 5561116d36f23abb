#include "app/edit/BeforeAfter.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/i18n/Translate.h"
#include "app/widgets/ImageView.h"

namespace tavelo {

namespace {

// How long a release waits for the press of a key repeat.
constexpr int kReleaseDelayMs = 90;

// A backslash typed into a text field is text, not a command.
bool TypingInto(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QTextEdit*>(w) ||
           qobject_cast<QPlainTextEdit*>(w) || (qobject_cast<QComboBox*>(w) && static_cast<QComboBox*>(w)->isEditable());
}

}  // namespace

TBeforeAfter::TBeforeAfter(QAbstractButton* toggle, TImageEnView* view, QWidget* window)
    : QObject(window), fToggle(toggle), fView(view), fWindow(window) {
    setObjectName(QStringLiteral("BeforeAfter"));
    if (fToggle) {
        fToggle->setCheckable(true);
        Retranslate();
        connect(fToggle, &QAbstractButton::toggled, this, [this] { Apply(); });
    }
    fRelease.setSingleShot(true);
    fRelease.setInterval(kReleaseDelayMs);
    connect(&fRelease, &QTimer::timeout, this, [this] {
        fKeyHeld = false;
        Apply();
    });
    qApp->installEventFilter(this);
}

void TBeforeAfter::Retranslate() {
    if (fToggle) fToggle->setToolTip(TranslateText("Show the photo without its adjustments") + QStringLiteral(" (\\)"));
}

void TBeforeAfter::Apply() {
    if (fView) fView->SetShowBefore(fKeyHeld || (fToggle && fToggle->isChecked()));
}

bool TBeforeAfter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Every key event passes the filter once per receiver on its way up:
        // only the one sent to the focus widget (or the window) counts.
        QWidget* target = qobject_cast<QWidget*>(watched);
        if (key->key() == Qt::Key_Backslash && target && target->window() == fWindow &&
            (target == QApplication::focusWidget() || target == fWindow) && !TypingInto(target)) {
            if (type == QEvent::KeyPress) {
                fRelease.stop();
                if (!fKeyHeld) {
                    fKeyHeld = true;
                    Apply();
                }
            } else if (!key->isAutoRepeat() && fKeyHeld) {
                fRelease.start();
            }
            return true;
        }
    } else if (type == QEvent::WindowDeactivate && watched == fWindow && fKeyHeld) {
        // The release may go to another window: the photo is not left showing its before.
        fRelease.stop();
        fKeyHeld = false;
        Apply();
    }
    return false;
}

}  // namespace tavelo
