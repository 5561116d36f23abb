#pragma once
// Before/after: while the backslash key is held, or while the tool bar's
// toggle is down, the viewer shows the photo without its adjustments.
#include <QObject>
#include <QPointer>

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
};

}  // namespace tavelo
