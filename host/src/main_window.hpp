#pragma once
// The main window: its properties, the set-up hook and the close handler.

#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace veilora {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// The window as created by the set-up hook.
shell::WindowConfig main_window_config();

// The set-up hook: data folder, main window, tray, hotkey, in that order.
shell::SetupHook make_setup_hook(std::string data_folder);

// Hides a window instead of closing it; ignores every other event.
void handle_window_event(shell::Window& window, shell::WindowEvent& event);

}  // namespace veilora
