#pragma once

namespace tavelo {

class TMainForm;

// The update check of program start. The main window is shown already and stays
// usable; when the server names a newer version, the new-version window comes over
// it, and closing that window when the update is mandatory ends the program.
void StartUpdateCheckOver(TMainForm& form);

}  // namespace tavelo
