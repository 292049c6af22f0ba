/*
 * Carries out what the page asks for: handle_command picks the command by its exact name and hands
 * on the LockKeeper, which holds the lock state and the covers. Commands with an argument check it
 * before they act, so a malformed call changes nothing.
 */
#include "commands.hpp"

#include <string>

#include "main_window.hpp"
#include "window_failures.hpp"

namespace veilora {

shell::CommandAnswer set_lock_state(shell::App& app, const nlohmann::json& args, LockKeeper& lock) {
  // end() stands for both a missing key and arguments that are no object, so one test below
  // refuses either.
  const auto it = args.is_object() ? args.find("locked") : args.end();
  if (it == args.end() || !it->is_boolean()) {
    return shell::CommandAnswer::failure(
        "invalid args `locked` for command `set_lock_state`: expected a boolean");
  }
  if (!app.find_window(MAIN_WINDOW_LABEL)) {
    return shell::CommandAnswer::failure(std::string(ERR_MAIN_WINDOW_NOT_FOUND));
  }
  // A new lock: a window operation that fails in it is written down once more.
  if (it->get<bool>() && !lock.locked()) window_failures().forget();
  follow_lock_report(app, it->get<bool>(), lock);
  // Runs on repeated reports too, so a second "locked" lays the covers out again.
  lock.covers.lock_changed(app, it->get<bool>());
  return shell::CommandAnswer::success();
}

shell::CommandAnswer set_mask_opacity(const nlohmann::json& args, LockKeeper& lock) {
  const auto it = args.is_object() ? args.find("opacity") : args.end();
  const auto opacity =
      it != args.end() && it->is_number() ? mask_opacity_from(it->get<double>()) : std::nullopt;
  // Empty for a missing or non-numeric value, and for a number that is not finite.
  if (!opacity) {
    return shell::CommandAnswer::failure(
        "invalid args `opacity` for command `set_mask_opacity`: expected a number");
  }
  lock.covers.mask_opacity_changed(*opacity);
  return shell::CommandAnswer::success();
}

shell::CommandAnswer hide_to_tray(shell::App& app) {
  // The result of hide is dropped: the page gets success even if it failed.
  on_main_window(app, [](shell::Window& window) { (void)window.hide(); });
  return shell::CommandAnswer::success();
}

shell::CommandAnswer handle_command(shell::App& app, const shell::CommandCall& call, LockKeeper& lock) {
  if (call.name == CMD_SET_LOCK_STATE) return set_lock_state(app, call.args, lock);
  if (call.name == CMD_HIDE_TO_TRAY) return hide_to_tray(app);
  if (call.name == CMD_SET_MASK_OPACITY) return set_mask_opacity(call.args, lock);
  return shell::CommandAnswer::failure("command " + call.name + " not found");
}

}  // namespace veilora
