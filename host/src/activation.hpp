#pragma once
// The two ways the tray, the hotkey and a second start act on the main window.

#include <string_view>

#include "shell/shell.hpp"

namespace veilora {

// Clicks the page's lock button, if the page has one yet.
inline constexpr std::string_view LOCK_TRIGGER_SCRIPT =
    "(function(){var b=document.getElementById('btnLock'); if(b){b.click();}})();";

// Shows, restores from minimized and focuses the main window, in that order,
// dropping every error. From another thread each step is posted to the UI
// thread in order.
void show_main_window(shell::App& app);

// show_main_window, then evaluates LOCK_TRIGGER_SCRIPT in its page without
// waiting for it.
void lock_now(shell::App& app);

}  // namespace veilora
