#pragma once
// The colour profile a desktop publishes for a screen, for the display
// transform: on X11 the root window's _ICC_PROFILE property (the n-th screen's
// _ICC_PROFILE_n, else the first screen's), empty where none is published
// (the screen then counts as sRGB).
#include <string>

class QScreen;

namespace tavelo {

// Read through the X connection the window system uses; when Qt runs on
// another platform, through the X display of DISPLAY if there is one.
std::string ReadScreenProfile(const QScreen* screen);

}  // namespace tavelo
