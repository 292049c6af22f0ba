#pragma once
// The main window: its properties, how the units reach it, the close handler.

#include <functional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace veilora {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// The window as created by the set-up hook.
shell::WindowConfig main_window_config();

// Runs `step` on the main window, when there is one.
void on_main_window(shell::App& app, std::function<void(shell::Window&)> step);

// Hides a window instead of closing it; ignores every other event.
void handle_window_event(shell::Window& window, shell::WindowEvent& event);

}  // namespace veilora
