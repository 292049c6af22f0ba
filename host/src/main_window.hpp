#pragma once
// The main window: its properties, how the units reach it, the close handler.

#include <functional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"
#include "tray.hpp"

namespace veilora {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// The window as created by the set-up hook, for a web view that paints in
// software or not. It stays hidden until the page's first report shows it
// (locked, it then comes up full screen at once), or for at most 3 s.
shell::WindowConfig main_window_config(bool paints_in_software = false);

inline constexpr int MAIN_WINDOW_HIDDEN_UNTIL_SHOWN_MS = 3000;

// Runs `step` on the main window, when there is one.
void on_main_window(shell::App& app, const std::function<void(shell::Window&)>& step);

// Written once on standard error when a close minimizes the window, until a
// notification area shows the icon again.
inline constexpr std::string_view NO_TRAY_CLOSE_LINE =
    "no notification area shows the tray icon: closing the window minimizes it";

// Keeps a window open on a close request: hides it while a notification area
// shows the tray icon (the way back), else minimizes it and says why once.
// While the page is locked the request is refused and the window stays as it
// is (the page's hide_to_tray still hides it). Ignores every other event.
void handle_window_event(shell::Window& window, shell::WindowEvent& event, TrayPresence& tray, bool locked);

}  // namespace veilora
