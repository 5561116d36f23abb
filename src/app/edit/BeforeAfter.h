#pragma once
// Before/after: while the backslash key is held, or while the tool bar's
// toggle is down, the viewer shows the photo without its adjustments.
#include <QObject>
#include <QPointer>
#include <QTimer>

class QAbstractButton;
class QWidget;

namespace tavelo {

class TImageEnView;

class TBeforeAfter : public QObject {
    Q_OBJECT
public:
    TBeforeAfter(QAbstractButton* toggle, TImageEnView* view, QWidget* window);
    void Retranslate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply();

    QPointer<QAbstractButton> fToggle;
    QPointer<TImageEnView> fView;
    QWidget* fWindow;
    bool fKeyHeld = false;
    // A release is only believed when no press follows at once: a held
    // key's repeat may arrive as release and press pairs.
    QTimer fRelease;
};

}  // namespace tavelo
