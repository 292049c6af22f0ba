#pragma once
// The Windows backend's application: the UI thread's message loop, a
// message-only window that carries posted work and the hotkeys' messages,
// and the facilities; the rest is the app core's.

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "shell/app_core.hpp"

namespace veilora::shell::win32 {

class Win32Window;
class Tray;
class Hotkeys;
class SingleInstance;
class Inspector;
class MonitorWatch;
class AwayWindow;

class Win32App final : public shell::AppCore {
 public:
  // Made on the UI thread, after the single-instance check let this copy on.
  static Result<std::unique_ptr<Win32App>> create(shell::AppContext context, shell::Builder registrations,
                                                  std::unique_ptr<SingleInstance> instance);
  ~Win32App() override;

  Status build_tray(shell::TrayConfig config) override;
  std::vector<shell::Monitor> monitors() override;
  Status watch_monitors(std::function<void(shell::App&)> handler) override;
  Result<std::unique_ptr<shell::Cover>> create_cover(const shell::Rect& area, shell::Rgb colour,
                                                     shell::CoverStatesHandler on_states) override;
  Status set_tray_menu(shell::Menu menu) override;
  Status watch_system(shell::SystemEvents events) override;
  Status watch_idle(std::chrono::milliseconds after, std::function<void(shell::App&)> on_idle) override;
  Result<bool> login_start() override;
  Status set_login_start(bool on) override;

  HINSTANCE instance() const { return instance_handle_; }
  // The message-only window of the UI thread (posted work, hotkeys).
  HWND message_window() const { return message_window_; }

  // The icon windows carry, at the system's large and small sizes; owned by
  // the app.
  HICON window_icon(bool small) const { return small ? small_icon_ : large_icon_; }
  const Tray* tray() const { return holds(Facility::Tray) ? tray_ : nullptr; }
  const Hotkeys* hotkeys() const { return holds(Facility::Hotkeys) ? hotkeys_ : nullptr; }

 private:
  Win32App(shell::AppContext context, shell::Builder registrations);
  Status start(std::unique_ptr<SingleInstance> instance);
  LRESULT handle_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  bool wake_ui_thread() override;
  void run_event_loop(const std::function<void()>& first) override;
  void quit_event_loop() override;
  Result<std::unique_ptr<shell::Window>> make_window(const shell::WindowConfig& config) override;
  Status add_shortcut(const std::string& accelerator, const shell::ShortcutInfo& info,
                      shell::ShortcutHandler handler) override;
  void release_platform() override;
  Status make_away_window();

  HINSTANCE instance_handle_ = nullptr;
  bool com_ready_ = false;
  HWND message_window_ = nullptr;
  HICON large_icon_ = nullptr;
  HICON small_icon_ = nullptr;
  // Held by the core; valid while it holds them.
  Hotkeys* hotkeys_ = nullptr;
  Tray* tray_ = nullptr;
  std::unique_ptr<MonitorWatch> monitor_watch_;
  std::unique_ptr<AwayWindow> away_;  // sleep, session lock and idle time
};

}  // namespace veilora::shell::win32
