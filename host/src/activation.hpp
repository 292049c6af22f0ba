#pragma once
// The two ways the tray, the hotkey and a second start act on the main window.

#include "shell/shell.hpp"

namespace veilora {

// Brings the main window to the desktop in view, shows, restores from
// minimized and focuses it, in that order; a failed step is written down
// (window_failures) and the next one runs.
void show_main_window(shell::App& app);

// show_main_window, then answers a dialog the page has open as cancelled, then
// evaluates LOCK_TRIGGER_SCRIPT in its page without waiting for it.
void lock_now(shell::App& app);

}  // namespace veilora
