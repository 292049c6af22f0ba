// Platform-neutral parts of the shell interface.
#include "shell.hpp"

#include <cstdio>
#include <set>
#include <string>

namespace veilora::shell {

Result<MenuItem> make_menu_item(std::string id, std::string text, bool enabled) {
  if (id.empty()) return make_error("menu item needs an identifier");
  if (text.empty()) return make_error("menu item '" + id + "' needs a text");
  return MenuItem{std::move(id), std::move(text), enabled};
}

Result<Menu> make_menu(std::vector<MenuItem> items) {
  std::set<std::string> seen;
  for (const auto& item : items) {
    if (!seen.insert(item.id).second) return make_error("duplicate menu item id '" + item.id + "'");
  }
  return Menu{std::move(items)};
}

Builder& Builder::single_instance(HandoffCallback callback) {
  handoff = std::move(callback);
  return *this;
}

Builder& Builder::hotkey_facility() {
  hotkeys = true;
  return *this;
}

Builder& Builder::commands(CommandHandler handler) {
  command_handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_hook = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
  window_event_handlers.push_back(std::move(handler));
  return *this;
}

void write_stderr_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void fatal(std::string_view report) {
  write_stderr_line(report);
  end_process_at_once(1);
}

}  // namespace veilora::shell
