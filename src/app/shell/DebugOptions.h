#pragma once
#include <QString>

namespace tavelo {

class TMainForm;

// Debug aid of --open-menu NAME (with --screenshot): opens the menu of that object
// name the way a user would. False when the window has no such menu.
bool OpenMenuByName(TMainForm& form, const QString& name);

}  // namespace tavelo
