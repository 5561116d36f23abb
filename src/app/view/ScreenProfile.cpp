/*
 * Reads a screen's ICC profile from X root-window properties. ReadScreenProfile picks an X
 * connection, either the one Qt already holds or a short-lived one opened from DISPLAY. ReadFrom
 * then finds the root window and tries the screen's numbered property before the plain one, and
 * RootProperty reads a property in bounded pieces. When TAVELO_HAVE_XCB is not defined the result
 * is always empty.
 */
#include "app/view/ScreenProfile.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#if defined(TAVELO_HAVE_XCB)
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

namespace tavelo {

#if defined(TAVELO_HAVE_XCB)
namespace {

// A property of the root window as bytes; empty when it is not set.
std::string RootProperty(xcb_connection_t* c, xcb_window_t root, const std::string& name) {
    // only_if_exists is 1, so a property name that was never interned yields no atom instead of
    // creating one.
    const xcb_intern_atom_cookie_t ac = xcb_intern_atom(c, 1, uint16_t(name.size()), name.c_str());
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(xcb_intern_atom_reply(c, ac, nullptr),
                                                                        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return {};
    std::string bytes;
    // Profiles of a few megabytes exist (LUT-based): read in pieces.
    constexpr uint32_t kPiece = 1u << 18;  // in 32-bit units
    // A profile above 64 MiB is dropped whole rather than returned cut short.
    constexpr size_t kMaxBytes = 64u << 20;
    for (uint32_t offset = 0;;) {
        const xcb_get_property_cookie_t pc =
            xcb_get_property(c, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, offset, kPiece);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, pc, nullptr),
                                                                              &std::free);
        // Only 8-bit-format properties are accepted; a missing reply or another format gives no
        // profile.
        if (!reply || reply->format != 8) return {};
        const int n = xcb_get_property_value_length(reply.get());
        if (n <= 0) break;
        bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), size_t(n));
        if (reply->bytes_after == 0 || bytes.size() > kMaxBytes) break;
        // Offsets count 32-bit units, so a full 1 MiB piece advances the offset by 262144.
        offset += uint32_t(n) / 4;
    }
    return bytes.size() > kMaxBytes ? std::string() : bytes;
}

std::string ReadFrom(xcb_connection_t* c, int screenNumber, int index) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // Walks to the requested screen; if screenNumber is past the last screen, rem reaches 0 and
    // there is no root to read.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return {};
    const xcb_window_t root = it.data->root;
    std::string icc;
    // Index 0 has no numbered property; other screens fall back to the plain property when theirs
    // is missing or empty.
    if (index > 0) icc = RootProperty(c, root, "_ICC_PROFILE_" + std::to_string(index));
    if (icc.empty()) icc = RootProperty(c, root, "_ICC_PROFILE");
    return icc;
}

}  // namespace
#endif

std::string ReadScreenProfile(const QScreen* screen) {
#if defined(TAVELO_HAVE_XCB)
    // A screen that is not in the list gives -1, which is raised to 0 below.
    const int index = screen ? int(QGuiApplication::screens().indexOf(const_cast<QScreen*>(screen))) : 0;
#if QT_CONFIG(xcb)
    // Qt's own connection is read with screen number 0. That connection belongs to Qt and is not
    // closed here.
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (xcb_connection_t* c = x11->connection()) return ReadFrom(c, 0, std::max(0, index));
#endif
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return {};
    int screenNumber = 0;
    // A new connection to DISPLAY also reports its default screen number, which selects the root
    // window; it is closed again right after the read.
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    std::string icc;
    if (c && !xcb_connection_has_error(c)) icc = ReadFrom(c, screenNumber, std::max(0, index));
    if (c) xcb_disconnect(c);
    return icc;
#else
    Q_UNUSED(screen);
    return {};
#endif
}

}  // namespace tavelo
