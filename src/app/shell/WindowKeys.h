#pragma once
// The window's own keys: photo stepping and marking, seen before any control.
#include <QPointer>

class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

namespace tavelo {

class TBrowserPane;

class TWindowKeys {
public:
    explicit TWindowKeys(TBrowserPane* browser) : fBrowser(browser) {}
    // A key press for a control of the window (watched); true when the window took it.
    bool KeyPress(QObject* watched, QKeyEvent* key);

private:
    void FormKeyDown(QKeyEvent* e, QWidget* target, bool& handled);
    bool NavigationKey(QKeyEvent* e, QWidget* target);

    TBrowserPane* fBrowser;
    // The key press last handed to FormKeyDown and the control it was for.
    struct {
        const QEvent* event = nullptr;
        quint64 timestamp = 0;
        int key = 0;
        QPointer<QObject> target;
    } fKeySeen;
};

}  // namespace tavelo
