#pragma once
// The notification-area icon and its three-item menu.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace veilora {

inline constexpr std::string_view TRAY_TOOLTIP = "Veilora\uFF08Ctrl+Alt+L \u9501\u5B9A\uFF09";

inline constexpr std::string_view TRAY_ITEM_SHOW = "show";
inline constexpr std::string_view TRAY_ITEM_LOCK = "lock";
inline constexpr std::string_view TRAY_ITEM_QUIT = "quit";

struct TrayItemText {
  std::string_view id;
  std::string_view text;
};

// Top to bottom; plain, enabled items without accelerators.
inline constexpr std::array<TrayItemText, 3> TRAY_ITEMS = {{
    {TRAY_ITEM_SHOW, "\u663E\u793A\u7A97\u53E3"},
    {TRAY_ITEM_LOCK, "\u7ACB\u5373\u9501\u5B9A\u3000Ctrl+Alt+L"},
    {TRAY_ITEM_QUIT, "\u9000\u51FA"},
}};

inline constexpr std::string_view APP_ICON_MISSING = "app icon missing";

// Whether a notification area shows the tray icon, as the shell last said.
// Without one, a hidden window could be found again only by the hotkey or a
// second start.
struct TrayPresence {
  bool shown = false;
  bool said = false;  // the window's close was said to minimize since the icon was last shown
};

// Makes the menu and the icon with the two handlers below, and keeps
// `presence` up to date; the shell keeps the icon until the process ends.
// Any failure is returned as is.
// A choice of none of the three items goes to `on_other`; `options` (a
// submenu) sits between lock and quit when given.
Status build_tray(shell::App& app, std::shared_ptr<TrayPresence> presence,
                  std::optional<shell::MenuItem> options = std::nullopt,
                  std::function<void(shell::App&, const std::string&)> on_other = {});

// The three items, with `options` between lock and quit when given.
Result<shell::Menu> make_tray_menu(std::optional<shell::MenuItem> options);

// show → show_main_window, lock → lock_now, quit → exit(0); any other id: nothing.
void handle_tray_menu(shell::App& app, const std::string& item_id);

// Only the left button's release over the icon brings the main window forward.
void handle_tray_event(shell::App& app, const shell::TrayEvent& event);

}  // namespace veilora
