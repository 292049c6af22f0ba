#include "win32_cover.hpp"

#include "text.hpp"
#include "win32_app.hpp"
#include "win32_window.hpp"
#include "window_proc.hpp"

namespace veilora::shell::win32 {
namespace {

constexpr wchar_t WATCH_CLASS[] = L"VeiloraMonitorWatch";
constexpr wchar_t COVER_CLASS[] = L"VeiloraCover";
constexpr UINT WM_REREAD_MONITORS = WM_APP + 1;
constexpr UINT WM_REPORT_STATES = WM_APP + 2;
// Topmost, never activated, and no taskbar button (a tool window).
constexpr DWORD COVER_EX_STYLE = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;

Rect rect_of(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    reinterpret_cast<std::vector<Monitor>*>(list)->push_back(
        {rect_of(info.rcMonitor), (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  }
  return TRUE;
}

Status register_class(const wchar_t* name, WNDPROC proc) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.lpszClassName = name;
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return make_error(describe_last_error("registering a window class"));
  }
  return {};
}

}  // namespace

std::vector<Monitor> system_monitors() {
  std::vector<Monitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

std::optional<Rect> monitor_area_of(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!window || !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
    return std::nullopt;
  return rect_of(info.rcMonitor);
}

// ---------------------------------------------------------------- watching

MonitorWatch::MonitorWatch(std::function<void()> changed, Reader read)
    : changed_(std::move(changed)), read_(std::move(read)), last_(read_()) {}

Result<std::unique_ptr<MonitorWatch>> MonitorWatch::create(std::function<void()> changed, Reader read) {
  if (Status registered = register_class(WATCH_CLASS, owned_window_proc<MonitorWatch, &MonitorWatch::handle>);
      !registered)
    return registered.error();
  std::unique_ptr<MonitorWatch> watch(new MonitorWatch(std::move(changed), std::move(read)));
  // A top-level window (a message-only one hears no broadcast), never shown.
  watch->hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, WATCH_CLASS, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), watch.get());
  if (!watch->hwnd_) return make_error(describe_last_error("creating the monitor watch window"));
  return watch;
}

MonitorWatch::~MonitorWatch() {
  if (hwnd_) DestroyWindow(hwnd_);
}

void MonitorWatch::reread() {
  auto now = read_();
  if (now == last_) return;
  last_ = std::move(now);
  changed_();
}

LRESULT MonitorWatch::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DISPLAYCHANGE:
      // One change of the displays can come as several messages: the
      // list is read once the message queue is back to them.
      if (!pending_) pending_ = PostMessageW(hwnd, WM_REREAD_MONITORS, 0, 0) != FALSE;
      return 0;
    case WM_REREAD_MONITORS:
      pending_ = false;
      reread();
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// ---------------------------------------------------------------- a cover

Win32Cover::Win32Cover(const Rect& area, Rgb colour, CoverStatesHandler on_states)
    : area_(area), colour_(colour), on_states_(std::move(on_states)) {}

Result<std::unique_ptr<Win32Cover>> Win32Cover::create(const Rect& area, Rgb colour,
                                                       CoverStatesHandler on_states) {
  if (Status registered = register_class(COVER_CLASS, owned_window_proc<Win32Cover, &Win32Cover::handle>);
      !registered)
    return registered.error();
  std::unique_ptr<Win32Cover> cover(new Win32Cover(area, colour, std::move(on_states)));
  cover->hwnd_ =
      CreateWindowExW(COVER_EX_STYLE, COVER_CLASS, L"Veilora cover", WS_POPUP, area.x, area.y, area.width,
                      area.height, nullptr, nullptr, GetModuleHandleW(nullptr), cover.get());
  if (!cover->hwnd_) return make_error(describe_last_error("creating a cover window"));
  (void)cover->cover_again();
  return cover;
}

Win32Cover::~Win32Cover() {
  if (hwnd_) DestroyWindow(hwnd_);
}

Status Win32Cover::set_colour(Rgb colour) {
  colour_ = colour;
  InvalidateRect(hwnd_, nullptr, FALSE);
  return {};
}

Status Win32Cover::cover_again() {
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  const LONG_PTR ex_style = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
  const LONG_PTR wanted = (ex_style | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE) & ~WS_EX_APPWINDOW;
  if (wanted != ex_style) SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, wanted);
  if (!SetWindowPos(hwnd_, HWND_TOPMOST, area_.x, area_.y, area_.width, area_.height,
                    SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_FRAMECHANGED)) {
    return make_error(describe_last_error("SetWindowPos (cover)"));
  }
  return {};
}

WindowStates Win32Cover::read_states() const {
  WindowStates states;
  if (!hwnd_ || !IsWindowVisible(hwnd_)) return states;
  states.shown = true;
  states.minimized = IsIconic(hwnd_) != FALSE;
  const LONG_PTR ex_style = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
  states.always_on_top = (ex_style & WS_EX_TOPMOST) != 0;
  RECT rect{};
  states.fullscreen = !states.minimized && GetWindowRect(hwnd_, &rect) && rect_of(rect) == area_;
  states.skip_taskbar = (ex_style & WS_EX_TOOLWINDOW) && !(ex_style & WS_EX_APPWINDOW);
  // No call pins a window to every virtual desktop, nor reads whether it is.
  states.all_desktops = true;
  return states;
}

void Win32Cover::report_states() {
  const WindowStates now = read_states();
  if (reported_ == now) return;
  reported_ = now;
  on_states_(*this, now);
}

LRESULT Win32Cover::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!hwnd_) return DefWindowProcW(hwnd, message, wparam, lparam);  // before CreateWindowExW returns
  switch (message) {
    case WM_ERASEBKGND: return 1;  // WM_PAINT fills all of it
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd_, &paint);
      HBRUSH brush = CreateSolidBrush(RGB(colour_.red, colour_.green, colour_.blue));
      FillRect(dc, &paint.rcPaint, brush);
      DeleteObject(brush);
      EndPaint(hwnd_, &paint);
      return 0;
    }
    // A click neither activates the cover nor reaches anything else: the
    // keyboard stays with the main window.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    // Should the cover be activated all the same (a window manager that
    // focuses a window it maps again after a minimize), the activation goes
    // straight back to the window it came from: under a lock, the main one.
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE && lparam != 0) SetForegroundWindow(reinterpret_cast<HWND>(lparam));
      return 0;
    case WM_WINDOWPOSCHANGED:
    case WM_SHOWWINDOW:
    case WM_STYLECHANGED:
      // Read once the change in hand is done.
      if (!report_posted_) report_posted_ = PostMessageW(hwnd_, WM_REPORT_STATES, 0, 0) != FALSE;
      break;
    case WM_REPORT_STATES:
      report_posted_ = false;
      report_states();
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

// ---------------------------------------------------------------- the app's side

std::vector<Monitor> Win32App::monitors() {
  return system_monitors();
}

Status Win32App::watch_monitors(std::function<void(App&)> handler) {
  auto watch = MonitorWatch::create([this, handler = std::move(handler)] { handler(*this); });
  if (!watch) return watch.error();
  monitor_watch_ = std::move(*watch);
  return {};
}

Result<std::unique_ptr<Cover>> Win32App::create_cover(const Rect& area, Rgb colour,
                                                      CoverStatesHandler on_states) {
  auto cover = Win32Cover::create(area, colour, std::move(on_states));
  if (!cover) return cover.error();
  return std::unique_ptr<Cover>(std::move(*cover));
}

// ---------------------------------------------------------------- the main window's side

std::optional<Rect> Win32Window::monitor_area() const {
  return monitor_area_of(hwnd_);
}

}  // namespace veilora::shell::win32
