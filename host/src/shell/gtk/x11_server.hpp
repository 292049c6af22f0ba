#pragma once
// What the X server says of a window, read from it at the moment of asking.
// GTK's own idea of a window's states lags behind events not yet dispatched,
// and a tray click or a hot key can arrive in between, so the window asks
// the server. Every read traps X errors: a window gone meanwhile reads as
// having nothing set.

#include <gdk/gdk.h>

#include <optional>
#include <utility>
#include <vector>

#include "../shell.hpp"

namespace veilora::shell::gtk {

// The window's 32-bit property `name` of the type named `type` ("ATOM",
// "CARDINAL", "WM_STATE"), as unsigned 32-bit values; empty when unset or of
// another type.
std::vector<unsigned long> server_property(GdkWindow* gdk, const char* name, const char* type);

// The ICCCM state the window manager gives the window (WM_STATE).
bool server_says_iconic(GdkWindow* gdk);

// The window manager has taken the window on: it gave it a WM_STATE other
// than withdrawn.
bool server_says_managed(GdkWindow* gdk);

// Asks for the window to be mapped once more, past GDK, which takes it for
// mapped already.
void server_map_again(GdkWindow* gdk);

// Sets in `states` what the window manager's _NET_WM_STATE and
// _NET_WM_DESKTOP say (on top, full screen, off the taskbar, on every
// desktop); true when it calls the window hidden.
bool read_window_manager_states(GdkWindow* gdk, WindowStates& states);

// The input focus is on the window or on one of its children.
bool server_says_focused(GdkWindow* gdk);

// The frame the window manager will put around the not yet mapped window
// (_NET_REQUEST_FRAME_EXTENTS), as the width and height it adds. Nothing
// when the window manager does not offer it or does not answer within a few
// milliseconds.
std::optional<std::pair<int, int>> server_frame_size_before_mapping(GdkWindow* gdk);

}  // namespace veilora::shell::gtk
