#pragma once
// The page's two commands.

#include <string_view>

#include "lock_policy.hpp"
#include "shell/shell.hpp"

namespace veilora {

inline constexpr std::string_view CMD_SET_LOCK_STATE = "set_lock_state";
inline constexpr std::string_view CMD_HIDE_TO_TRAY = "hide_to_tray";
inline constexpr std::string_view CMD_SET_MASK_OPACITY = "set_mask_opacity";
inline constexpr std::string_view ERR_MAIN_WINDOW_NOT_FOUND = "main window not found";

shell::CommandAnswer set_lock_state(shell::App& app, const nlohmann::json& args, LockKeeper& lock);
shell::CommandAnswer hide_to_tray(shell::App& app);
// The page's mask opacity in per cent (`opacity`: a number), which the other
// monitors' covers show.
shell::CommandAnswer set_mask_opacity(const nlohmann::json& args, LockKeeper& lock);

// The command handler registered at start-up.
shell::CommandAnswer handle_command(shell::App& app, const shell::CommandCall& call, LockKeeper& lock);

}  // namespace veilora
