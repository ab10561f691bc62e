/*
 * Makes a window show on every desktop by writing two of its properties over the application's xcb
 * connection. The property and state names are first resolved to atoms, and nothing is written
 * unless all three resolve. The state list is then read, extended and written back whole, while
 * the desktop index is simply overwritten.
 */
#include "Platform/X11WindowState.h"

#include "Platform/X11Connection.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The 0 lets the server create an unknown atom, so XCB_ATOM_NONE here means that the request
// itself failed. The caller owns xcb replies, hence the free.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    auto* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

bool X11WindowState::setOnAllDesktops(QWindow* window)
{
    xcb_connection_t* connection = applicationConnection();
    if (!connection || !window)
        return false;
    const xcb_window_t id = xcb_window_t(window->winId());
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = internAtom(connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
    if (state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE)
        return false;

    // The states already there stay.
    std::vector<xcb_atom_t> states;
    auto* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    // A window without the property answers with format 0 and type none, which leaves the list
    // empty.
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length counts bytes: 8 bytes make two atoms of 4.
        states.assign(values, values + xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)));
    }
    std::free(reply);
    if (std::find(states.begin(), states.end(), sticky) == states.end())
        states.push_back(sticky);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, quint32(states.size()),
                        states.data());
    const quint32 allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    // xcb only queues requests, so without the flush the changes could wait in its buffer. True
    // means sent, not accepted by the window manager.
    xcb_flush(connection);
    return true;
}
