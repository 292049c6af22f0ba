#include "tray.hpp"

#include <utility>
#include <vector>

#include "activation.hpp"

namespace veilora {

Result<shell::Menu> make_tray_menu(std::optional<shell::MenuItem> options) {
  std::vector<shell::MenuItem> items;
  for (const auto& [id, text] : TRAY_ITEMS) {
    if (id == TRAY_ITEM_QUIT && options) items.push_back(std::move(*options));
    auto item = shell::make_menu_item(std::string(id), std::string(text), /*enabled=*/true);
    if (!item) return item.error();
    items.push_back(std::move(*item));
  }
  return shell::make_menu(std::move(items));
}

Status build_tray(shell::App& app, std::shared_ptr<TrayPresence> presence,
                  std::optional<shell::MenuItem> options,
                  std::function<void(shell::App&, const std::string&)> on_other) {
  auto menu = make_tray_menu(std::move(options));
  if (!menu) return menu.error();

  const shell::Icon& icon = app.default_icon();
  if (icon.empty()) return make_error(std::string(APP_ICON_MISSING));

  shell::TrayConfig config;
  config.icon = icon;
  config.menu = std::move(*menu);
  config.tooltip = std::string(TRAY_TOOLTIP);
  config.menu_on_left_click = false;
  config.on_menu = [on_other = std::move(on_other)](shell::App& a, const std::string& id) {
    handle_tray_menu(a, id);
    const bool own = id == TRAY_ITEM_SHOW || id == TRAY_ITEM_LOCK || id == TRAY_ITEM_QUIT;
    if (!own && on_other) on_other(a, id);
  };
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
