/*
 * Stands in for the window system: code under test calls the shell interfaces, and the fakes write
 * what was asked as text into the shell's `log` or keep the arguments in public containers.
 * Windows and covers refer back to their shell and append to its log under `log_mutex`, so the
 * shell has to outlive them. Work a real backend would do later, such as posted tasks, script
 * answers, paint callbacks and monitor or idle reports, is held until the test triggers it, which
 * leaves the order of events to the test. Error strings and `failing` make chosen calls fail.
 */
#pragma once
// A shell that records every window operation, in order, for unit tests.
// Like a real backend it may only be asked for a window on the UI thread.

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/shell.hpp"

namespace veilora::testing {

// Declared ahead because covers and windows keep a reference to it. Their members that touch its
// log are defined below the class, where it is complete.
class RecordingShell;

// "x,y wxh"
inline std::string describe(const shell::Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// Logs "cover <area>: ..." for what is asked of it, and its end.
class RecordingCover : public shell::Cover {
 public:
  RecordingCover(RecordingShell& shell, shell::Rect area, shell::CoverStatesHandler on_states)
      : shell_(shell), area_(area), on_states_(std::move(on_states)) {}
  ~RecordingCover() override;
  const shell::Rect& area() const override { return area_; }
  Status set_colour(shell::Rgb colour) override;
  Status cover_again() override;
  // As the backend reports a change of the cover's states.
  void report(const shell::WindowStates& states) { on_states_(*this, states); }

 private:
  void record(const std::string& what);
  RecordingShell& shell_;
  shell::Rect area_;
  shell::CoverStatesHandler on_states_;
};

class RecordingWindow : public shell::Window {
 public:
  RecordingWindow(RecordingShell& shell, std::string label) : shell_(shell), label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  Status set_always_on_top(bool on) override {
    return record(std::string("always_on_top ") + (on ? "on" : "off"));
  }
  Status set_fullscreen(bool on) override { return record(std::string("fullscreen ") + (on ? "on" : "off")); }
  Status set_skip_taskbar(bool on) override {
    return record(std::string("skip_taskbar ") + (on ? "on" : "off"));
  }
  Status show() override { return record("show"); }
  Status hide() override { return record("hide"); }
  Status unminimize() override { return record("unminimize"); }
  Status minimize() override { return record("minimize"); }
  Status focus() override { return record("focus"); }
  Status raise() override { return record("raise"); }
  Status set_all_desktops(bool on) override {
    return record(std::string("all_desktops ") + (on ? "on" : "off"));
  }
  Status move_to_current_desktop() override { return record("to_current_desktop"); }
  Status eval(const std::string& script) override { return record("eval " + script); }
  Status dismiss_page_dialog() override { return record("dismiss_page_dialog"); }
  std::optional<shell::Rect> monitor_area() const override { return monitor; }
  Status set_fullscreen_monitor(const shell::Rect& area) override {
    // Stored before the call is logged, so monitor_area() gives the new area even when `failing`
    // makes this operation fail.
    monitor = area;
    return record("fullscreen_monitor " + describe(area));
  }

  // What monitor_area() answers.
  std::optional<shell::Rect> monitor;
  // Logged as eval; `done` waits for RecordingShell::run_evaluated, as it
  // waits for the page. A failing eval_then keeps nothing.
  Status eval_then(const std::string& script, std::function<void()> done) override;
  // For example 242, 244, 247 with a scope other than Always is logged as "cover 242,244,247
  // out_of_view" after the window's label.
  Status cover_until_painted(shell::Rgb colour, shell::CoverScope scope) override {
    return record("cover " + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
                  std::to_string(colour.blue) +
                  (scope == shell::CoverScope::Always ? " always" : " out_of_view"));
  }
  // Held until the test paints: paint() calls them.
  void when_painted(std::function<void()> done) override {
    (void)record("when_painted");
    // Kept even when `failing` matches when_painted, as this call has no status to report a
    // failure with.
    painted.push_back(std::move(done));
  }
  // The list is moved out before the calls, so a callback that asks for when_painted again waits
  // for the next paint() instead of growing the vector being walked.
  void paint() {
    auto waiting = std::move(painted);
    painted.clear();
    for (auto& done : waiting) done();
  }
  std::vector<std::function<void()>> painted;

  // Operations whose name starts with one of these fail (and are still logged).
  std::vector<std::string> failing;

 private:
  Status record(const std::string& op);
  RecordingShell& shell_;
  std::string label_;
};

class RecordingShell : public shell::App {
 public:
  // The thread that constructs the shell becomes its UI thread.
  RecordingShell() : ui_thread_(std::this_thread::get_id()) {}

  // The log of operations, "<label>: <operation>".
  std::vector<std::string> log;
  // Held for each append by windows and covers. Tests read `log` directly, so they should do so
  // when no other thread is still adding to it.
  std::mutex log_mutex;

  // The map owns the window through a pointer, so the returned reference survives later additions.
  // Adding the same label again destroys the earlier window and ends references to it.
  RecordingWindow& add_window(const std::string& label) {
    auto w = std::make_unique<RecordingWindow>(*this, label);
    auto& ref = *w;
    windows_[label] = std::move(w);
    return ref;
  }

  // A call from another thread fails the test but still gets its answer; an unknown label gives
  // null. `windows_` has no lock, so its use belongs on one thread.
  shell::Window* find_window(std::string_view label) override {
    if (!on_ui_thread()) ADD_FAILURE() << "find_window(\"" << label << "\") off the UI thread";
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second.get();
  }
  Result<shell::Window*> create_window(const shell::WindowConfig& config) override {
    // Recorded before the error check: `created` counts attempts, while a failing call adds no
    // window.
    created.push_back(config);
    if (!create_error.empty()) return make_error(create_error);
    return static_cast<shell::Window*>(&add_window(config.label));
  }
  const shell::Icon& default_icon() const override { return icon; }
  Status build_tray(shell::TrayConfig config) override {
    // Stored even when `tray_error` is set, so `tray` having a value does not show that the call
    // succeeded.
    tray = std::move(config);
    if (!tray_error.empty()) return make_error(tray_error);
    return {};
  }
  Status register_shortcut(const std::string& accelerator, const shell::ShortcutInfo& info,
                           shell::ShortcutHandler handler) override {
    // Both lists grow together, a failing registration included, so the same index in each belongs
    // to one call.
    shortcut_infos.push_back(info);
    shortcuts.emplace_back(accelerator, std::move(handler));
    if (!shortcut_error.empty()) return make_error(shortcut_error);
    return {};
  }
  // Takes a lock since tasks may come from other threads. Nothing runs until the test calls
  // run_posted().
  void post(std::function<void()> task) override {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(task));
  }
  bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }
  void exit(int code) override { exit_codes.push_back(code); }
  std::vector<shell::Monitor> monitors() override { return monitor_list; }
  Status watch_monitors(std::function<void(shell::App&)> handler) override {
    monitors_handler = std::move(handler);
    return {};
  }
  Result<std::unique_ptr<shell::Cover>> create_cover(const shell::Rect& area, shell::Rgb colour,
                                                     shell::CoverStatesHandler on_states) override {
    auto cover = std::make_unique<RecordingCover>(*this, area, std::move(on_states));
    // A plain pointer for the test to reach the cover by; the caller owns the cover, whose
    // destructor takes the pointer out again.
    covers.push_back(cover.get());
    {
      std::lock_guard lock(log_mutex);
      log.push_back("cover " + describe(area) + ": up " + std::to_string(colour.red) + "," +
                    std::to_string(colour.green) + "," + std::to_string(colour.blue));
    }
    return std::unique_ptr<shell::Cover>(std::move(cover));
  }
  // The monitors change as the system would report it.
  void set_monitors(std::vector<shell::Monitor> list) {
    // Set before the handler runs, so a handler that calls monitors() sees the new list.
    monitor_list = std::move(list);
    if (monitors_handler) monitors_handler(*this);
  }
  bool paints_in_software() const override { return software; }
  bool software = false;

  // Calls what eval_then was given, in order, as the page's answers come.
  std::size_t run_evaluated() {
    std::size_t n = 0;
    // The queue is looked at afresh after each call, so answers asked for by a callback run in the
    // same pass and are counted too.
    while (!evaluated.empty()) {
      // Taken off the queue before it is called, as `done` may add to the queue through eval_then.
      auto done = std::move(evaluated.front());
      evaluated.pop_front();
      done();
      ++n;
    }
    return n;
  }
  std::deque<std::function<void()>> evaluated;
  Status set_tray_menu(shell::Menu menu) override {
    tray_menus.push_back(std::move(menu));
    return {};
  }
  Status watch_system(shell::SystemEvents events) override {
    // The handlers are replaced even when `system_error` makes the call fail.
    system_events = std::move(events);
    if (!system_error.empty()) return make_error(system_error);
    return {};
  }
  Status watch_idle(std::chrono::milliseconds after, std::function<void(shell::App&)> on_idle) override {
    idle_after.push_back(after);
    // Only the latest handler is kept for go_idle(), while `idle_after` lists the time of each
    // request.
    on_idle_ = std::move(on_idle);
    return {};
  }
  void go_idle() {
    if (on_idle_) on_idle_(*this);
  }
  Result<bool> login_start() override {
    // An empty state stands for a system without this facility and gives an error, unlike false,
    // which means off. set_login_start() fills it, so later queries succeed.
    if (!login_start_state) return make_error("none here");
    return *login_start_state;
  }
  Status set_login_start(bool on) override {
    login_start_requests.push_back(on);
    login_start_state = on;
    return {};
  }

  // Runs what was posted, in order, on the calling (UI) thread.
  std::size_t run_posted() {
    std::size_t n = 0;
    for (;;) {
      std::function<void()> task;
      {
        // Held only while a task is taken, not while it runs: post() locks the same mutex, which
        // is not recursive, so a task that posts another would block itself. Tasks posted
        // meanwhile run in this same call.
        std::lock_guard lock(posted_mutex_);
        if (posted_.empty()) return n;
        task = std::move(posted_.front());
        posted_.pop_front();
      }
      task();
      ++n;
    }
  }

  shell::Icon icon;
  std::optional<shell::TrayConfig> tray;
  std::vector<std::pair<std::string, shell::ShortcutHandler>> shortcuts;
  std::vector<shell::ShortcutInfo> shortcut_infos;
  std::vector<shell::WindowConfig> created;
  std::vector<int> exit_codes;
  std::string create_error, tray_error, shortcut_error;
  std::vector<shell::Monitor> monitor_list;
  std::function<void(shell::App&)> monitors_handler;
  std::vector<RecordingCover*> covers;  // those alive
  std::vector<shell::Menu> tray_menus;
  shell::SystemEvents system_events;
  std::string system_error;
  std::vector<std::chrono::milliseconds> idle_after;
  std::optional<bool> login_start_state = false;
  std::vector<bool> login_start_requests;

 private:
  std::thread::id ui_thread_;
  std::map<std::string, std::unique_ptr<RecordingWindow>> windows_;
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  std::function<void(shell::App&)> on_idle_;
};

// rfind at position 0 matches only at the start of `op`, so "fullscreen" in `failing` fails both
// "fullscreen on" and "fullscreen_monitor ...", and an empty prefix fails everything. The line is
// logged before the error is returned, so a test sees the attempt as well.
inline Status RecordingWindow::record(const std::string& op) {
  bool fail = false;
  for (const auto& prefix : failing) fail = fail || op.rfind(prefix, 0) == 0;
  {
    std::lock_guard lock(shell_.log_mutex);
    shell_.log.push_back(label_ + ": " + op);
  }
  if (fail) return make_error(op + " failed");
  return {};
}

// Leaves `covers` first, so no dangling pointer stays there, then logs its end through the shell.
inline RecordingCover::~RecordingCover() {
  std::erase(shell_.covers, this);
  record("down");
}

inline Status RecordingCover::set_colour(shell::Rgb colour) {
  record("colour " + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
         std::to_string(colour.blue));
  return {};
}

inline Status RecordingCover::cover_again() {
  record("again");
  return {};
}

// Returns no status: `failing` belongs to windows, and cover operations succeed here.
inline void RecordingCover::record(const std::string& what) {
  std::lock_guard lock(shell_.log_mutex);
  shell_.log.push_back("cover " + describe(area_) + ": " + what);
}

inline Status RecordingWindow::eval_then(const std::string& script, std::function<void()> done) {
  Status status = record("eval " + script);
  // The queue belongs to the shell, so answers for several windows come in the order they were
  // asked for.
  if (status) shell_.evaluated.push_back(std::move(done));
  return status;
}

}  // namespace veilora::testing
