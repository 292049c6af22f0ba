#pragma once
// The page's two commands and the lock window policy.

#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace veilora {

inline constexpr std::string_view CMD_SET_LOCK_STATE = "set_lock_state";
inline constexpr std::string_view CMD_HIDE_TO_TRAY = "hide_to_tray";
inline constexpr std::string_view ERR_MAIN_WINDOW_NOT_FOUND = "main window not found";

enum class WindowOp {
  AlwaysOnTopOn,
  AlwaysOnTopOff,
  FullscreenOn,
  FullscreenOff,
  SkipTaskbarOn,
  SkipTaskbarOff,
  Show,
  Focus,
};

// The operations that bring the window in line with the page's lock state, in order.
const std::vector<WindowOp>& lock_window_policy(bool locked);

// Runs one operation; its outcome is the caller's to drop.
Status apply_window_op(shell::Window& window, WindowOp op);

// Runs the policy on the main window, each operation through on_main_window:
// at once on the UI thread, otherwise posted to it in order. Failures are
// dropped.
void apply_lock_window_policy(shell::App& app, bool locked);

// From another thread there is no "main window not found": the operations are
// posted and the answer is null.
shell::CommandAnswer set_lock_state(shell::App& app, const nlohmann::json& args);
shell::CommandAnswer hide_to_tray(shell::App& app);

// The command handler registered at start-up. Any thread may call it.
shell::CommandAnswer handle_command(shell::App& app, const shell::CommandCall& call);

}  // namespace veilora
