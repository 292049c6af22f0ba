#pragma once
// The application's platform-neutral core, which both backends build on: the
// posted-task queue, the window registry, the dispatch of window events, the
// guard of the hotkey facility, the IPC token, the rule of exit() and the
// order in which everything is taken down. A backend derives from it and
// supplies only how to wake and run its event loop and its platform objects
// (windows, tray, hotkeys, and what they need).

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "shell.hpp"

namespace veilora::shell {

class AppCore : public App, public Runner {
 public:
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;
  ~AppCore() override;

  Window* find_window(std::string_view label) final;
  Result<Window*> create_window(const WindowConfig& config) final;
  const Icon& default_icon() const final { return context_.default_icon; }
  Status register_shortcut(const std::string& accelerator, const ShortcutInfo& info,
                           ShortcutHandler handler) final;
  void post(std::function<void()> task) final;
  bool on_ui_thread() const final { return std::this_thread::get_id() == ui_thread_; }
  // The first call decides the exit status; a later one changes nothing.
  // Before the loop runs there is none to end: everything is taken down and
  // the process ends here.
  void exit(int code) final;
  // The set-up hook is the loop's first act; a failing one ends the process.
  // When the loop has ended, everything is taken down and the process ends
  // with the status exit() was given.
  [[noreturn]] void run() final;

  const AppContext& context() const { return context_; }
  const Builder& registrations() const { return registrations_; }
  // Proves that a page's call came through the page-side API object of this
  // process: random, made once per app.
  const std::string& ipc_token() const { return ipc_token_; }
  void dispatch_window_event(Window& window, WindowEvent& event);

 protected:
  // Made on the UI thread.
  AppCore(AppContext context, Builder registrations);

  // The facilities the backend starts, held here and taken down in this
  // order: tray, the desktop's shortcut service (where the backend uses one
  // beside its own hotkeys), hotkeys, inspector (then the windows, then the
  // backend's own objects); the single-instance facility only with the app.
  enum class Facility { Tray, ShortcutService, Hotkeys, Inspector, SingleInstance };
  template <class T>
  T* keep(Facility which, std::unique_ptr<T> facility) {
    T* raw = facility.get();
    facilities_[static_cast<std::size_t>(which)] = std::shared_ptr<void>(std::move(facility));
    return raw;
  }
  bool holds(Facility which) const { return facilities_[static_cast<std::size_t>(which)] != nullptr; }

  // Runs what post() queued; the backend calls it on the UI thread once woken.
  void run_posted();

  // ---------------------------------------------------------- the backend's part

  // Has the UI thread's loop call run_posted() soon; any thread. False when
  // the wake-up could not be sent: it is tried again with the next post.
  virtual bool wake_ui_thread() = 0;
  // Runs the event loop, `first` as its first act, until quit_event_loop().
  virtual void run_event_loop(const std::function<void()>& first) = 0;
  virtual void quit_event_loop() = 0;
  virtual Result<std::unique_ptr<Window>> make_window(const WindowConfig& config) = 0;
  // Only called while the hotkey facility is held.
  virtual Status add_shortcut(const std::string& accelerator, const ShortcutInfo& info,
                              ShortcutHandler handler) = 0;
  // What the windows needed and the backend made for them, after they are
  // gone, before the process ends.
  virtual void release_platform() {}

  // Takes everything down in the order of run()'s end, the single-instance
  // facility last. A backend's destructor calls it first, so that nothing of
  // the core outlives the backend's own objects.
  void tear_down();

 private:
  void take_down_facilities_and_windows();
  [[noreturn]] void finish();

  AppContext context_;
  Builder registrations_;
  std::thread::id ui_thread_;
  std::string ipc_token_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::array<std::shared_ptr<void>, 5> facilities_;

  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  bool posted_scheduled_ = false;

  bool running_ = false;
  bool exiting_ = false;
  int exit_code_ = 0;
};

}  // namespace veilora::shell
