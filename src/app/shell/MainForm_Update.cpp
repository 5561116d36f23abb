#include <QApplication>

#include "app/i18n/Translate.h"
#include "app/shell/MainForm.h"
#include "app/update/NewVersionForm.h"
#include "app/update/UpdateCheck.h"

namespace tavelo {

void TMainForm::ActionCheckForUpdatesExecute() {
    // The check runs while the window stays usable, under a busy cursor; one at a time.
    static const QString kName = QStringLiteral("HelpUpdateCheck");
    if (findChild<TUpdateCheck*>(kName, Qt::FindDirectChildrenOnly)) return;
    auto* check = new TUpdateCheck(this);
    check->setObjectName(kName);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    connect(check, &TUpdateCheck::finished, this, [this, check](bool show) {
        check->setObjectName(QString());
        check->deleteLater();
        QApplication::restoreOverrideCursor();
        if (show) {
            TfrmNewVersion form(this);
            form.exec();  // from the menu the program goes on whatever the window's Tag
        } else {
            ShowTranslatedMessage(TranslateText("There are no available updates."), mtInformation, mbOK, 0, this);
        }
    });
    check->Start();
}

}  // namespace tavelo
