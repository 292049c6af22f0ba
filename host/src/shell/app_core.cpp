/*
 * Holds the application's windows, facilities and queued tasks, and ends the process in a fixed
 * order. Tasks enter through post() under a mutex, and run_posted() runs them in batches once the
 * loop is woken. run() enters the loop and exit() asks it to quit; both paths lead to finish().
 */
#include "app_core.hpp"

#include <cstdlib>

#include "ipc.hpp"

namespace veilora::shell {

AppCore::AppCore(AppContext context, Builder registrations)
    : context_(std::move(context)),
      registrations_(std::move(registrations)),
      ui_thread_(std::this_thread::get_id()),
      ipc_token_(make_ipc_token()) {}

AppCore::~AppCore() {
  tear_down();
}

void AppCore::tear_down() {
  take_down_facilities_and_windows();
  facilities_[static_cast<std::size_t>(Facility::SingleInstance)].reset();
}

Window* AppCore::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

Result<Window*> AppCore::create_window(const WindowConfig& config) {
  // Checked before anything is made, so a duplicate label never creates a second window that the
  // map would then refuse.
  if (windows_.count(config.label)) return make_error("a window labelled '" + config.label + "' exists");
  auto window = make_window(config);
  if (!window) return window.error();
  // The map owns the window; the returned pointer is good until windows_ is cleared.
  Window* raw = window->get();
  windows_.emplace(config.label, std::move(*window));
  return raw;
}

Status AppCore::register_shortcut(const std::string& accelerator, const ShortcutInfo& info,
                                  ShortcutHandler handler) {
  if (!holds(Facility::Hotkeys)) return make_error("the hotkey facility is not available");
  return add_shortcut(accelerator, info, std::move(handler));
}

void AppCore::post(std::function<void()> task) {
  std::lock_guard lock(posted_mutex_);
  posted_.push_back(std::move(task));
  // One wake-up serves the posts made until run_posted() clears the flag. The mutex is held here,
  // so wake_ui_thread() must not call back into post() or run_posted().
  if (!posted_scheduled_) posted_scheduled_ = wake_ui_thread();
}

void AppCore::run_posted() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(posted_mutex_);
    // Taking the whole queue lets tasks run unlocked. A task may therefore call post(); its new
    // task waits for the next batch.
    tasks.swap(posted_);
    posted_scheduled_ = false;
  }
  for (auto& task : tasks) task();
}

void AppCore::dispatch_window_event(Window& window, WindowEvent& event) {
  for (const auto& handler : registrations_.window_event_handlers) handler(window, event);
}

void AppCore::exit(int code) {
  if (exiting_) return;
  exiting_ = true;
  exit_code_ = code;
  if (running_) {
    quit_event_loop();
  } else {
    finish();
  }
}

void AppCore::run() {
  running_ = true;
  run_event_loop([this] {
    if (!registrations_.setup_hook) return;
    if (Status status = registrations_.setup_hook(*this); !status) {
      fatal("Failed to setup app: " + status.error().message);
    }
  });
  finish();
}

void AppCore::take_down_facilities_and_windows() {
  // The tray icon first, so that none is left behind in the notification
  // area; the windows and their web views before the process ends, so that
  // the web engine writes what the page stored.
  for (Facility facility :
       {Facility::Tray, Facility::ShortcutService, Facility::Hotkeys, Facility::Inspector}) {
    facilities_[static_cast<std::size_t>(facility)].reset();
  }
  windows_.clear();
}

void AppCore::finish() {
  take_down_facilities_and_windows();
  release_platform();
  // std::exit does not unwind the stack, so objects in the callers' frames are not destroyed;
  // hence the explicit take-down above.
  std::exit(exit_code_);
}

}  // namespace veilora::shell
