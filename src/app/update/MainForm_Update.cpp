#include "app/i18n/Translate.h"
#include "app/shell/MainForm.h"
#include "app/update/NewVersionForm.h"
#include "app/update/UpdateCheck.h"

namespace tavelo {

void TMainForm::ActionCheckForUpdatesExecute() {
    if (CheckForNewVersion()) {
        TfrmNewVersion form(this);
        form.exec();  // from the menu the program goes on whatever the window's Tag
    } else {
        ShowTranslatedMessage(TranslateText("There are no available updates."), mtInformation, mbOK, 0, this);
    }
}

}  // namespace tavelo
