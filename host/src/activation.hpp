#pragma once
// The two ways the tray, the hotkey and a second start act on the main window.

#include "shell/shell.hpp"

namespace veilora {

// Covers the main window if it is out of view (in the mask's colour while
// the page is locked, else the page's background) until its page has drawn,
// then brings it to the desktop in view, shows, restores from minimized and
// focuses it, in that order; a failed step is written down (window_failures)
// and the next one runs.
void show_main_window(shell::App& app);

// Answers a dialog the page has open as cancelled, covers the window in the
// mask's colour if it is out of view, evaluates LOCK_TRIGGER_SCRIPT in its
// page where the window is, and once the page has run it (and its report of
// the lock has put the window full screen and on top) brings the window
// forward as show_main_window does. Every lock from outside the page goes
// through here.
void lock_now(shell::App& app);

}  // namespace veilora
