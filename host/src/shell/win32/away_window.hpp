#pragma once
// The system's sleep, session-lock and idle events for the program: a hidden
// top-level window (message-only windows hear no broadcasts) that takes
// WM_POWERBROADCAST and, once registered, WM_WTSSESSION_CHANGE, and a timer
// that reads the time of the last input.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/shell.hpp"

namespace veilora::shell::win32 {

class AwayWindow {
 public:
  // `window_class` names the window, so tests can find it and send it the
  // system's messages.
  static Result<std::unique_ptr<AwayWindow>> create(shell::App& app, HINSTANCE instance,
                                                    const std::wstring& window_class);
  ~AwayWindow();
  AwayWindow(const AwayWindow&) = delete;
  AwayWindow& operator=(const AwayWindow&) = delete;

  void set_system_events(shell::SystemEvents events) { events_ = std::move(events); }
  // `on_idle` once each time the user has given no input for `after`; zero
  // stops it.
  void set_idle(std::chrono::milliseconds after, std::function<void(shell::App&)> on_idle);

  HWND window() const { return window_; }

  // How long a suspend is held in its message while the program gets ready:
  // the system waits for the answer, but not for ever.
  static constexpr std::chrono::milliseconds SUSPEND_WAIT{1500};
  // How often the time of the last input is read while an idle time is set.
  static constexpr std::chrono::milliseconds IDLE_POLL{1000};

 private:
  AwayWindow(shell::App& app) : app_(app) {}
  void suspending();
  void check_idle();
  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  shell::App& app_;
  std::wstring class_name_;
  HWND window_ = nullptr;
  bool session_notifications_ = false;
  shell::SystemEvents events_;
  std::chrono::milliseconds idle_after_{0};
  std::function<void(shell::App&)> on_idle_;
  bool idle_told_ = false;  // told for the present idle stretch
};

// The idle time from the tick of the last input and the tick now, both of
// the wrapping 32-bit millisecond counter.
std::chrono::milliseconds idle_time(std::uint32_t last_input, std::uint32_t now);

}  // namespace veilora::shell::win32
