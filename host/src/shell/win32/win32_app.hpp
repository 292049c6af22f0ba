#pragma once
// The Windows backend's application: the UI thread's message loop, a
// message-only window that carries posted work, and the facilities.

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/shell.hpp"

namespace veilora::shell::win32 {

class Win32Window;
class Tray;
class Hotkeys;
class SingleInstance;
class Inspector;

class Win32App final : public shell::App, public shell::Runner {
 public:
  // Made on the UI thread, after the single-instance check let this copy on.
  static Result<std::unique_ptr<Win32App>> create(shell::AppContext context, shell::Builder registrations,
                                                  std::unique_ptr<SingleInstance> instance);
  ~Win32App() override;

  shell::Window* find_window(std::string_view label) override;
  Result<shell::Window*> create_window(const shell::WindowConfig& config) override;
  const shell::Icon& default_icon() const override { return context_.default_icon; }
  Status build_tray(shell::TrayConfig config) override;
  Status register_shortcut(const std::string& accelerator, const shell::ShortcutInfo& info,
                           shell::ShortcutHandler handler) override;
  void post(std::function<void()> task) override;
  bool on_ui_thread() const override { return GetCurrentThreadId() == ui_thread_; }
  void exit(int code) override;

  [[noreturn]] void run() override;

  const shell::AppContext& context() const { return context_; }
  const shell::Builder& registrations() const { return registrations_; }
  HINSTANCE instance() const { return instance_handle_; }
  // The message-only window of the UI thread (posted work, hotkeys).
  HWND message_window() const { return message_window_; }
  void dispatch_window_event(shell::Window& window, shell::WindowEvent& event);

  // The icon windows carry, at the system's large and small sizes; owned by
  // the app.
  HICON window_icon(bool small) const { return small ? small_icon_ : large_icon_; }
  const Tray* tray() const { return tray_.get(); }

 private:
  Win32App(shell::AppContext context, shell::Builder registrations);
  Status start(std::unique_ptr<SingleInstance> instance);
  void run_posted();
  [[noreturn]] void finish();
  static LRESULT CALLBACK message_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  shell::AppContext context_;
  shell::Builder registrations_;
  HINSTANCE instance_handle_ = nullptr;
  DWORD ui_thread_ = 0;
  bool com_ready_ = false;
  HWND message_window_ = nullptr;
  HICON large_icon_ = nullptr;
  HICON small_icon_ = nullptr;
  std::map<std::string, std::unique_ptr<Win32Window>, std::less<>> windows_;
  std::unique_ptr<SingleInstance> single_instance_;
  std::unique_ptr<Hotkeys> hotkeys_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<Inspector> inspector_;

  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  bool posted_scheduled_ = false;

  bool running_ = false;
  bool exiting_ = false;
  int exit_code_ = 0;
};

}  // namespace veilora::shell::win32
