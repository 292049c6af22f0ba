#include "away_window.hpp"

#include <wtsapi32.h>

#include "away.hpp"
#include "text.hpp"

namespace veilora::shell::win32 {
namespace {

constexpr UINT_PTR IDLE_TIMER = 1;

}  // namespace

std::chrono::milliseconds idle_time(std::uint32_t last_input, std::uint32_t now) {
  return std::chrono::milliseconds(ticks_between(last_input, now));
}

Result<std::unique_ptr<AwayWindow>> AwayWindow::create(shell::App& app, HINSTANCE instance,
                                                       const std::wstring& window_class) {
  std::unique_ptr<AwayWindow> away(new AwayWindow(app));
  away->class_name_ = window_class;
  WNDCLASSEXW registration{};
  registration.cbSize = sizeof registration;
  registration.lpfnWndProc = proc;
  registration.hInstance = instance;
  registration.lpszClassName = away->class_name_.c_str();
  if (!RegisterClassExW(&registration) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return make_error(describe_last_error("registering the system events window class"));
  }
  away->window_ = CreateWindowExW(WS_EX_TOOLWINDOW, away->class_name_.c_str(), L"", WS_POPUP, 0, 0, 0, 0,
                                  nullptr, nullptr, instance, away.get());
  if (!away->window_) return make_error(describe_last_error("creating the system events window"));
  away->session_notifications_ =
      WTSRegisterSessionNotification(away->window_, NOTIFY_FOR_THIS_SESSION) != FALSE;
  return away;
}

AwayWindow::~AwayWindow() {
  if (window_) {
    if (session_notifications_) WTSUnRegisterSessionNotification(window_);
    KillTimer(window_, IDLE_TIMER);
    DestroyWindow(window_);
  }
}

void AwayWindow::set_idle(std::chrono::milliseconds after, std::function<void(shell::App&)> on_idle) {
  idle_after_ = after;
  on_idle_ = std::move(on_idle);
  idle_told_ = false;
  KillTimer(window_, IDLE_TIMER);
  if (after.count() > 0 && on_idle_)
    SetTimer(window_, IDLE_TIMER, static_cast<UINT>(IDLE_POLL.count()), nullptr);
}

void AwayWindow::check_idle() {
  LASTINPUTINFO last{};
  last.cbSize = sizeof last;
  if (!GetLastInputInfo(&last)) return;
  const auto idle = idle_time(last.dwTime, GetTickCount());
  if (idle < idle_after_) {
    idle_told_ = false;
  } else if (!idle_told_) {
    idle_told_ = true;
    if (on_idle_) on_idle_(app_);
  }
}

void AwayWindow::suspending() {
  if (!events_.on_sleep) return;
  // The suspend waits for this message's answer: the lock starts here, and
  // messages are served (the page paints through them) until it is ready.
  auto ready = std::make_shared<bool>(false);
  events_.on_sleep(app_, [ready] { *ready = true; });
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(SUSPEND_WAIT.count());
  while (!*ready) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    MSG message;
    while (!*ready && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

LRESULT CALLBACK AwayWindow::proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* away = reinterpret_cast<AwayWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (away) {
    switch (message) {
      case WM_POWERBROADCAST:
        if (wparam == PBT_APMSUSPEND) away->suspending();
        return TRUE;
      case WM_WTSSESSION_CHANGE:
        if (wparam == WTS_SESSION_LOCK && away->events_.on_session_lock)
          away->events_.on_session_lock(away->app_);
        return 0;
      case WM_TIMER:
        if (wparam == IDLE_TIMER) {
          away->check_idle();
          return 0;
        }
        break;
      case WM_NCDESTROY: SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0); break;
      default: break;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace veilora::shell::win32
