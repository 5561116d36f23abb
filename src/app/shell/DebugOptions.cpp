#include "app/shell/DebugOptions.h"

#include <QMenu>
#include <QTimer>

#include "app/shell/MainForm.h"
#include "app/shell/TitleBar.h"

namespace tavelo {

bool OpenMenuByName(TMainForm& form, const QString& name) {
    auto* menu = name.isEmpty() ? nullptr : form.findChild<QMenu*>(name);
    if (!menu) return false;
    // The chain from the menu bar down to the named menu.
    QList<QMenu*> chain{menu};
    for (bool found = true; found;) {
        found = false;
        for (QMenu* m : form.findChildren<QMenu*>())
            if (m != chain.front() && m->actions().contains(chain.front()->menuAction())) {
                chain.prepend(m);
                found = true;
                break;
            }
    }
    // Once the window has settled (a first start maximises it just after showing).
    TActionMainMenuBar* bar = form.TitleBar()->MenuBar();
    QMenu* top = chain.front();
    QTimer::singleShot(150, bar, [bar, top] { bar->setActiveAction(top->menuAction()); });
    // Each submenu opens once its parent is up, as under the mouse.
    for (int i = 1; i < chain.size(); ++i) {
        QMenu* parent = chain[i - 1];
        QMenu* sub = chain[i];
        QTimer::singleShot(150 + 300 * i, &form, [parent, sub] {
            parent->setActiveAction(sub->menuAction());
            sub->popup(parent->mapToGlobal(parent->actionGeometry(sub->menuAction()).topRight()));
        });
    }
    return true;
}

}  // namespace tavelo
