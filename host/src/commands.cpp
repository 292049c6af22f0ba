#include "commands.hpp"

#include <string>

#include "main_window.hpp"

namespace veilora {

const std::vector<WindowOp>& lock_window_policy(bool locked) {
  // Topmost before full screen on the way in; out of full screen before
  // dropping topmost on the way out.
  static const std::vector<WindowOp> lock{WindowOp::AlwaysOnTopOn, WindowOp::FullscreenOn,
                                          WindowOp::SkipTaskbarOn, WindowOp::Show, WindowOp::Focus};
  static const std::vector<WindowOp> unlock{WindowOp::FullscreenOff, WindowOp::AlwaysOnTopOff,
                                            WindowOp::SkipTaskbarOff, WindowOp::Show, WindowOp::Focus};
  return locked ? lock : unlock;
}

Status apply_window_op(shell::Window& window, WindowOp op) {
  switch (op) {
    case WindowOp::AlwaysOnTopOn: return window.set_always_on_top(true);
    case WindowOp::AlwaysOnTopOff: return window.set_always_on_top(false);
    case WindowOp::FullscreenOn: return window.set_fullscreen(true);
    case WindowOp::FullscreenOff: return window.set_fullscreen(false);
    case WindowOp::SkipTaskbarOn: return window.set_skip_taskbar(true);
    case WindowOp::SkipTaskbarOff: return window.set_skip_taskbar(false);
    case WindowOp::Show: return window.show();
    case WindowOp::Focus: return window.focus();
  }
  return make_error("unknown window operation");
}

void apply_lock_window_policy(shell::App& app, bool locked) {
  for (WindowOp op : lock_window_policy(locked)) {
    on_main_window(app, [op](shell::Window& window) { (void)apply_window_op(window, op); });
  }
}

shell::CommandAnswer set_lock_state(shell::App& app, const nlohmann::json& args) {
  const auto it = args.is_object() ? args.find("locked") : args.end();
  if (it == args.end() || !it->is_boolean()) {
    return shell::CommandAnswer::failure(
        "invalid args `locked` for command `set_lock_state`: expected a boolean");
  }
  // Only the UI thread can look the window up; from another thread the
  // operations are posted and the command answers without waiting for them.
  if (app.on_ui_thread() && !app.find_window(MAIN_WINDOW_LABEL)) {
    return shell::CommandAnswer::failure(std::string(ERR_MAIN_WINDOW_NOT_FOUND));
  }
  apply_lock_window_policy(app, it->get<bool>());
  return shell::CommandAnswer::success();
}

shell::CommandAnswer hide_to_tray(shell::App& app) {
  on_main_window(app, [](shell::Window& window) { (void)window.hide(); });
  return shell::CommandAnswer::success();
}

shell::CommandAnswer handle_command(shell::App& app, const shell::CommandCall& call) {
  if (call.name == CMD_SET_LOCK_STATE) return set_lock_state(app, call.args);
  if (call.name == CMD_HIDE_TO_TRAY) return hide_to_tray(app);
  return shell::CommandAnswer::failure("command " + call.name + " not found");
}

}  // namespace veilora
