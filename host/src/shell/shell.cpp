// Platform-neutral parts of the shell interface.
#include "shell.hpp"

#include <cstdio>
#include <set>
#include <string>

namespace veilora::shell {

Result<MenuItem> make_menu_item(std::string id, std::string text, bool enabled) {
  if (id.empty()) return make_error("menu item needs an identifier");
  // The message needs the identifier, so this check comes before `id` is moved into the item.
  if (text.empty()) return make_error("menu item '" + id + "' needs a text");
  MenuItem item;
  item.id = std::move(id);
  item.text = std::move(text);
  item.enabled = enabled;
  return item;
}

namespace {

// Walks the menu tree depth first and stops at the first error. `seen` is shared by all levels, so
// an identifier inside a submenu may not repeat one outside it.
Status check_ids(const std::vector<MenuItem>& items, std::set<std::string>& seen) {
  for (const auto& item : items) {
    if (!seen.insert(item.id).second) return make_error("duplicate menu item id '" + item.id + "'");
    if (item.kind != MenuItemKind::Submenu && !item.children.empty()) {
      return make_error("menu item '" + item.id + "' is no submenu but has items");
    }
    if (Status inner = check_ids(item.children, seen); !inner) return inner;
  }
  return {};
}

}  // namespace

Result<Menu> make_menu(std::vector<MenuItem> items) {
  std::set<std::string> seen;
  // The check reads the items in place; they are moved into the menu only once it has passed.
  if (Status ids = check_ids(items, seen); !ids) return ids.error();
  return Menu{std::move(items)};
}

Builder& Builder::single_instance(HandoffCallback callback) {
  // A second call replaces the earlier callback.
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
  // Handlers add up here in the order registered, unlike the other callbacks, where the last one
  // set stays.
  window_event_handlers.push_back(std::move(handler));
  return *this;
}

Builder& Builder::lock_requests(LockRequestCallback callback) {
  lock_request = std::move(callback);
  return *this;
}

Builder& Builder::handoff_request(HandoffRequest kind) {
  request = kind;
  return *this;
}

void write_stderr_line(std::string_view line) {
  // The line feed is joined to a copy first, so that a single fwrite carries both.
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void fatal(std::string_view report) {
  write_stderr_line(report);
  // No exit handler will flush the streams after this, so the report must already have been
  // written and flushed.
  end_process_at_once(1);
}

}  // namespace veilora::shell
