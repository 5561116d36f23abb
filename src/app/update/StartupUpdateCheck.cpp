#include "app/update/StartupUpdateCheck.h"

#include "app/shell/MainForm.h"
#include "app/update/NewVersionForm.h"
#include "app/update/UpdateCheck.h"

namespace tavelo {

void StartUpdateCheckOver(TMainForm& form) {
    auto* check = new TUpdateCheck(&form);
    QObject::connect(check, &TUpdateCheck::finished, &form, [&form, check](bool show) {
        check->deleteLater();
        if (!show) return;
        TfrmNewVersion window(&form);
        window.exec();
        // A mandatory update, or one the user started, ends the program.
        if (window.Tag == 0) form.close();
    });
    check->Start();
}

}  // namespace tavelo
