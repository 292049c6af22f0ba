#include "hotkey.hpp"

#include <cstdio>
#include <string>

#include "activation.hpp"

namespace veilora {

void register_lock_hotkey(shell::App& app) {
  // The handler keeps its own handle and nothing else; a press locks, a
  // release is ignored.
  shell::App* own_app = &app;
  shell::ShortcutHandler handler = [own_app](shell::App&, const std::string&,
                                             const shell::ShortcutEvent& event) {
    if (event.state != shell::ShortcutState::Pressed) return;
    lock_now(*own_app);
  };

  Status registered = app.register_shortcut(std::string(LOCK_HOTKEY), std::move(handler));
  if (!registered) {
    // One write, so the line cannot be split by other output.
    const std::string line = std::string(SHORTCUT_UNAVAILABLE_PREFIX) + registered.error().message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace veilora
