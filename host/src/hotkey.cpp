#include "hotkey.hpp"

#include <string>

#include "activation.hpp"

namespace veilora {
namespace {

void report_unavailable(const std::string& reason) {
  shell::write_stderr_line(std::string(SHORTCUT_UNAVAILABLE_PREFIX) + reason);
}

}  // namespace

void register_lock_hotkey(shell::App& app) {
  // The handler keeps its own handle and nothing else; a press locks, a
  // release is ignored, and a desktop that refuses the shortcut later gets
  // the same line as a refusal now.
  shell::App* own_app = &app;
  shell::ShortcutHandler handler = [own_app](shell::App&, const std::string&,
                                             const shell::ShortcutEvent& event) {
    switch (event.state) {
      case shell::ShortcutState::Pressed: lock_now(*own_app); break;
      case shell::ShortcutState::Released: break;
      case shell::ShortcutState::Unavailable: report_unavailable(event.reason); break;
    }
  };

  const shell::ShortcutInfo info{std::string(LOCK_SHORTCUT_NAME), std::string(LOCK_SHORTCUT_DESCRIPTION)};
  Status registered = app.register_shortcut(std::string(LOCK_HOTKEY), info, std::move(handler));
  if (!registered) report_unavailable(registered.error().message);
}

}  // namespace veilora
