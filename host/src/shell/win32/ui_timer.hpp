#pragma once
// A task run once, later, on the UI thread's message loop: a thread timer
// (SetTimer without a window), so it needs no window of its own and fires
// only while that thread dispatches messages.

#include <windows.h>

#include <chrono>
#include <functional>

namespace veilora::shell::win32 {

class OneShotTimer {
 public:
  OneShotTimer() = default;
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;
  ~OneShotTimer() { cancel(); }

  // Runs `task` after `delay` (at least the system's shortest timer, ~10 ms),
  // in place of any task still waiting. False when no timer could be made.
  bool start(std::chrono::milliseconds delay, std::function<void()> task);
  // The waiting task, if any, does not run.
  void cancel();
  bool pending() const { return id_ != 0; }

 private:
  static void CALLBACK fire(HWND, UINT, UINT_PTR id, DWORD);

  UINT_PTR id_ = 0;
  std::function<void()> task_;
};

}  // namespace veilora::shell::win32
