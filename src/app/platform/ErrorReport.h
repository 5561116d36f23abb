#pragma once
#include <QString>

namespace tavelo {

// The general error report: a message box with the error's text over the active
// window. Every layer reports through it; the application object sends every
// exception that escapes an event handler here too.
void ShowGeneralError(const QString& text);

}  // namespace tavelo
