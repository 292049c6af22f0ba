#include "win32_app.hpp"

#include <objbase.h>

#include <cstdlib>

#include "hotkeys.hpp"
#include "icons.hpp"
#include "inspector.hpp"
#include "win32_single_instance.hpp"
#include "text.hpp"
#include "win32_tray.hpp"
#include "win32_window.hpp"

namespace veilora::shell::win32 {
namespace {

// Posted to the message-only window: run what App::post queued.
constexpr UINT RUN_POSTED = WM_APP + 1;

}  // namespace

Win32App::Win32App(shell::AppContext context, shell::Builder registrations)
    : context_(std::move(context)),
      registrations_(std::move(registrations)),
      instance_handle_(GetModuleHandleW(nullptr)),
      ui_thread_(GetCurrentThreadId()) {}

Win32App::~Win32App() {
  tray_.reset();
  hotkeys_.reset();
  inspector_.reset();
  windows_.clear();
  single_instance_.reset();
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

  const std::wstring class_name = widen(context_.identity.identifier + "-ui");
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = message_proc;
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
  if (!large_icon_) large_icon_ = icon_from_images(context_.default_icon, GetSystemMetrics(SM_CXICON));
  if (!small_icon_) small_icon_ = icon_from_images(context_.default_icon, GetSystemMetrics(SM_CXSMICON));

  single_instance_ = std::move(instance);
  if (single_instance_ && registrations_.handoff) {
    if (Status listening = single_instance_->listen(*this, *registrations_.handoff); !listening) {
      return listening;
    }
  }
  if (registrations_.hotkeys) hotkeys_ = std::make_unique<Hotkeys>(message_window_);
  inspector_ = Inspector::create(*this);
  return {};
}

shell::Window* Win32App::find_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

Result<shell::Window*> Win32App::create_window(const shell::WindowConfig& config) {
  if (windows_.count(config.label)) return make_error("a window labelled '" + config.label + "' exists");
  auto window = Win32Window::create(*this, config);
  if (!window) return window.error();
  shell::Window* raw = window->get();
  windows_.emplace(config.label, std::move(*window));
  return raw;
}

Status Win32App::build_tray(shell::TrayConfig config) {
  auto tray = Tray::create(*this, std::move(config));
  if (!tray) return tray.error();
  tray_ = std::move(*tray);
  return {};
}

Status Win32App::register_shortcut(const std::string& accelerator, const shell::ShortcutInfo&,
                                   shell::ShortcutHandler handler) {
  if (!hotkeys_) return make_error("the hotkey facility is not available");
  return hotkeys_->add(*this, accelerator, std::move(handler));
}

void Win32App::post(std::function<void()> task) {
  std::lock_guard lock(posted_mutex_);
  posted_.push_back(std::move(task));
  if (!posted_scheduled_) {
    // A failed post (a full queue) is tried again with the next task.
    posted_scheduled_ = PostMessageW(message_window_, RUN_POSTED, 0, 0) != FALSE;
  }
}

void Win32App::run_posted() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(posted_mutex_);
    tasks.swap(posted_);
    posted_scheduled_ = false;
  }
  for (auto& task : tasks) task();
}

void Win32App::dispatch_window_event(shell::Window& window, shell::WindowEvent& event) {
  for (const auto& handler : registrations_.window_event_handlers) handler(window, event);
}

void Win32App::exit(int code) {
  if (exiting_) return;
  exiting_ = true;
  exit_code_ = code;
  if (!running_) {
    // No loop to hand the request to: clean up and end here.
    finish();
  } else if (on_ui_thread()) {
    PostQuitMessage(code);
  } else {
    post([code] { PostQuitMessage(code); });
  }
}

LRESULT CALLBACK Win32App::message_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* app = reinterpret_cast<Win32App*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (app) {
    if (message == RUN_POSTED) {
      app->run_posted();
      return 0;
    }
    if ((message == WM_HOTKEY || message == WM_TIMER) && app->hotkeys_ &&
        app->hotkeys_->handle_message(message, wparam)) {
      return 0;
    }
    if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32App::run() {
  running_ = true;
  // The set-up hook is the loop's first act.
  if (registrations_.setup_hook) {
    if (Status status = registrations_.setup_hook(*this); !status) {
      shell::fatal("Failed to setup app: " + status.error().message);
    }
  }
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_QUIT) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  finish();
}

void Win32App::finish() {
  // The tray icon goes first, so none is left behind in the notification area.
  tray_.reset();
  hotkeys_.reset();
  inspector_.reset();
  windows_.clear();
  std::exit(exit_code_);
}

}  // namespace veilora::shell::win32
