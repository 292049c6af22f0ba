#pragma once
// The global lock hotkey: Ctrl+Alt+L anywhere runs lock_now.

#include <string_view>

#include "shell/shell.hpp"

namespace veilora {

inline constexpr std::string_view LOCK_HOTKEY = "ctrl+alt+l";
// How a desktop that binds shortcuts itself knows it, and shows it to the user.
inline constexpr std::string_view LOCK_SHORTCUT_NAME = "lock";
inline constexpr std::string_view LOCK_SHORTCUT_DESCRIPTION = "Lock the screen";

// Starts the one line written when the hotkey cannot be registered; the
// facility's error text follows.
inline constexpr std::string_view SHORTCUT_UNAVAILABLE_PREFIX = "global shortcut unavailable: ";

// Registers LOCK_HOTKEY with a handler of its own. A failed registration is
// reported as one line on standard error and is not tried again; the program
// goes on without the hotkey. A shortcut the desktop reports unavailable
// later leaves the same line.
void register_lock_hotkey(shell::App& app);

}  // namespace veilora
