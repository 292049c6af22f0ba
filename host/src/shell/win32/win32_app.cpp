#include "win32_app.hpp"

#include <objbase.h>

#include "win32_cover.hpp"
#include "hotkeys.hpp"
#include "icons.hpp"
#include "inspector.hpp"
#include "win32_single_instance.hpp"
#include "text.hpp"
#include "away_window.hpp"
#include "win32_tray.hpp"
#include "win32_window.hpp"
#include "window_proc.hpp"

namespace veilora::shell::win32 {
namespace {

// Posted to the message-only window: run what App::post queued.
constexpr UINT RUN_POSTED = WM_APP + 1;

}  // namespace

Win32App::Win32App(shell::AppContext context, shell::Builder registrations)
    : AppCore(std::move(context), std::move(registrations)), instance_handle_(GetModuleHandleW(nullptr)) {}

Win32App::~Win32App() {
  tear_down();
  if (message_window_) DestroyWindow(message_window_);
  if (large_icon_) DestroyIcon(large_icon_);
  if (small_icon_) DestroyIcon(small_icon_);
  if (com_ready_) CoUninitialize();
}

Result<std::unique_ptr<Win32App>> Win32App::create(shell::AppContext context, shell::Builder registrations,
                                                   std::unique_ptr<SingleInstance> instance) {
  std::unique_ptr<Win32App> app(new Win32App(std::move(context), std::move(registrations)));
  if (Status started = app->start(std::move(instance)); !started) return started.error();
  return app;
}

Status Win32App::start(std::unique_ptr<SingleInstance> instance) {
  // Single-threaded apartment: the taskbar objects and the web view need it.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com)) return make_error(describe_error("CoInitializeEx", static_cast<DWORD>(com)));
  com_ready_ = true;

  const std::wstring class_name = widen(context().identity.identifier + "-ui");
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = owned_window_proc<Win32App, &Win32App::handle_message>;
  window_class.hInstance = instance_handle_;
  window_class.lpszClassName = class_name.c_str();
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return make_error(describe_last_error("registering the UI thread's window class"));
  }
  message_window_ = CreateWindowExW(0, class_name.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    instance_handle_, this);
  if (!message_window_) return make_error(describe_last_error("creating the UI thread's message window"));

  // The icon group first; the program's own images where there is none.
  large_icon_ = load_app_icon(GetSystemMetrics(SM_CXICON));
  small_icon_ = load_app_icon(GetSystemMetrics(SM_CXSMICON));
  if (!large_icon_) large_icon_ = icon_from_images(context().default_icon, GetSystemMetrics(SM_CXICON));
  if (!small_icon_) small_icon_ = icon_from_images(context().default_icon, GetSystemMetrics(SM_CXSMICON));

  if (instance) {
    SingleInstance* held = keep(Facility::SingleInstance, std::move(instance));
    if (registrations().handoff) {
      if (Status listening = held->listen(*this, *registrations().handoff, registrations().lock_request);
          !listening)
        return listening;
    }
  }
  if (registrations().hotkeys) hotkeys_ = keep(Facility::Hotkeys, std::make_unique<Hotkeys>(message_window_));
  if (auto inspector = Inspector::create(*this)) keep(Facility::Inspector, std::move(inspector));
  return {};
}

Result<std::unique_ptr<shell::Window>> Win32App::make_window(const shell::WindowConfig& config) {
  auto window = Win32Window::create(*this, config);
  if (!window) return window.error();
  return std::unique_ptr<shell::Window>(std::move(*window));
}

Status Win32App::build_tray(shell::TrayConfig config) {
  auto tray = Tray::create(*this, std::move(config));
  if (!tray) return tray.error();
  tray_ = keep(Facility::Tray, std::move(*tray));
  return {};
}

Status Win32App::add_shortcut(const std::string& accelerator, const shell::ShortcutInfo&,
                              shell::ShortcutHandler handler) {
  return hotkeys_->add(*this, accelerator, std::move(handler));
}

bool Win32App::wake_ui_thread() {
  return PostMessageW(message_window_, RUN_POSTED, 0, 0) != FALSE;
}

void Win32App::release_platform() {
  away_.reset();
}

void Win32App::quit_event_loop() {
  PostQuitMessage(0);
}

LRESULT Win32App::handle_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == RUN_POSTED) {
    run_posted();
    return 0;
  }
  if ((message == WM_HOTKEY || message == WM_TIMER) && holds(Facility::Hotkeys) &&
      hotkeys_->handle_message(message, wparam)) {
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32App::run_event_loop(const std::function<void()>& first) {
  first();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace veilora::shell::win32
