#include "tray.hpp"

#include <utility>
#include <vector>

#include "activation.hpp"

namespace veilora {

Status build_tray(shell::App& app, std::shared_ptr<TrayPresence> presence) {
  std::vector<shell::MenuItem> items;
  for (const auto& [id, text] : TRAY_ITEMS) {
    auto item = shell::make_menu_item(std::string(id), std::string(text), /*enabled=*/true);
    if (!item) return item.error();
    items.push_back(std::move(*item));
  }
  auto menu = shell::make_menu(std::move(items));
  if (!menu) return menu.error();

  const shell::Icon& icon = app.default_icon();
  if (icon.empty()) return make_error(std::string(APP_ICON_MISSING));

  shell::TrayConfig config;
  config.icon = icon;
  config.menu = std::move(*menu);
  config.tooltip = std::string(TRAY_TOOLTIP);
  config.menu_on_left_click = false;
  config.on_menu = handle_tray_menu;
  config.on_tray = handle_tray_event;
  config.on_shown = [presence = std::move(presence)](shell::App&, bool shown) {
    presence->shown = shown;
    if (shown) presence->said = false;
  };
  return app.build_tray(std::move(config));
}

void handle_tray_menu(shell::App& app, const std::string& item_id) {
  if (item_id == TRAY_ITEM_SHOW) {
    show_main_window(app);
  } else if (item_id == TRAY_ITEM_LOCK) {
    lock_now(app);
  } else if (item_id == TRAY_ITEM_QUIT) {
    app.exit(0);
  }
}

void handle_tray_event(shell::App& app, const shell::TrayEvent& event) {
  using Kind = shell::TrayEvent::Kind;
  if (event.kind == Kind::Click && event.button == shell::MouseButton::Left &&
      event.state == shell::ButtonState::Up) {
    show_main_window(app);
  }
}

}  // namespace veilora
