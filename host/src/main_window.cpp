#include "main_window.hpp"

#include "activation.hpp"
#include "data_folder.hpp"
#include "hotkey.hpp"
#include "tray.hpp"

namespace veilora {

shell::WindowConfig main_window_config() {
  shell::WindowConfig config;
  config.label = std::string(MAIN_WINDOW_LABEL);
  config.title = "Veilora";
  config.url = "index.html";
  config.width = 760.0;
  config.height = 620.0;
  config.min_width = 420.0;
  config.min_height = 420.0;
  config.center = true;
  config.init_scripts = {std::string(LOCK_BRIDGE_SCRIPT)};
  return config;
}

void on_main_window(shell::App& app, std::function<void(shell::Window&)> step) {
  app.run_on_ui_thread([&app, step = std::move(step)] {
    if (shell::Window* window = app.find_window(MAIN_WINDOW_LABEL)) step(*window);
  });
}

shell::SetupHook make_setup_hook(std::string data_folder) {
  return [data_folder = std::move(data_folder)](shell::App& app) -> Status {
    // Start-up made it already; a failure here changes nothing.
    (void)create_data_folder(data_folder);

    if (auto window = app.create_window(main_window_config()); !window) return window.error();

    if (Status tray = build_tray(app); !tray) return tray;

    register_lock_hotkey(app);
    return {};
  };
}

void handle_window_event(shell::Window& window, shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEventKind::CloseRequested) return;
  event.prevent_close();
  (void)window.hide();
}

}  // namespace veilora
