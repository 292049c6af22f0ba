#include "main_window.hpp"

#include "page_bridge.hpp"

namespace veilora {

shell::WindowConfig main_window_config(bool paints_in_software) {
  shell::WindowConfig config;
  config.label = std::string(MAIN_WINDOW_LABEL);
  config.title = "Veilora";
  config.url = "index.html";
  config.width = 760.0;
  config.height = 620.0;
  config.min_width = 420.0;
  config.min_height = 420.0;
  config.center = true;
  // The page's language: 确定 and 取消.
  config.dialog_ok_text = "\u786E\u5B9A";
  config.dialog_cancel_text = "\u53D6\u6D88";
  config.init_scripts = {lock_bridge_script()};
  if (paints_in_software) config.init_scripts.emplace_back(SOFTWARE_PAINTING_SCRIPT);
  config.hidden_until_shown_ms = MAIN_WINDOW_HIDDEN_UNTIL_SHOWN_MS;
  return config;
}

void on_main_window(shell::App& app, const std::function<void(shell::Window&)>& step) {
  if (shell::Window* window = app.find_window(MAIN_WINDOW_LABEL)) step(*window);
}

void handle_window_event(shell::Window& window, shell::WindowEvent& event, TrayPresence& tray, bool locked) {
  if (event.kind() != shell::WindowEventKind::CloseRequested) return;
  event.prevent_close();
  // A cover that one key takes down covers nothing: locked, the window
  // stays as it is.
  if (locked) return;
  if (tray.shown) {
    (void)window.hide();
    return;
  }
  // Hidden, it would leave a process nobody can see: it stays in the taskbar.
  (void)window.minimize();
  if (!tray.said) {
    tray.said = true;
    shell::write_stderr_line(NO_TRAY_CLOSE_LINE);
  }
}

}  // namespace veilora
