#include "win32_window.hpp"

#include <shobjidl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "inspector.hpp"
#include "integrity.hpp"
#include "shell/placement.hpp"
#include "text.hpp"
#include "virtual_desktops.hpp"
#include "win32_app.hpp"
#include "window_proc.hpp"

namespace veilora::shell::win32 {
namespace {

// The monitor full screen covers: the one chosen for it, else `nearest`.
RECT fullscreen_rect(const RECT& nearest, const std::optional<shell::Rect>& chosen) {
  if (!chosen) return nearest;
  return {chosen->x, chosen->y, chosen->x + chosen->width, chosen->y + chosen->height};
}

constexpr DWORD WINDOW_STYLE = WS_OVERLAPPEDWINDOW;
constexpr DWORD WINDOW_EX_STYLE = 0;
constexpr LONG_PTR FRAME_STYLE = WS_CAPTION | WS_THICKFRAME;
constexpr UINT WM_REPORT_STATES = WM_APP + 1;
// Timers of the window: a hidden window nothing has shown, a cover left up,
// another look at the z-order after a raise.
constexpr UINT_PTR TIMER_SHOW_FALLBACK = 1;
constexpr UINT_PTR TIMER_COVER_LIMIT = 2;
constexpr UINT COVER_LIMIT_MS = 5000;
constexpr UINT_PTR TIMER_RECHECK = 3;
constexpr UINT RECHECK_DELAY_MS = 250;
constexpr UINT_PTR DESKTOP_CHECK_TIMER = 0x5D00;

template <class Fn>
Fn system_function(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (!handle) handle = LoadLibraryW(module);
  return handle ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle, name))) : nullptr;
}

bool of_this_process(HWND window) {
  DWORD owner = 0;
  return window && GetWindowThreadProcessId(window, &owner) && owner == GetCurrentProcessId();
}

// Our windows, told when another program's window comes to the foreground,
// is shown or restacked: Windows sends a window nothing when another one is
// put above it.
std::vector<HWND>& watching_windows() {
  static std::vector<HWND> windows;
  return windows;
}

void CALLBACK on_other_window(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
  if (object != OBJID_WINDOW || !window || GetAncestor(window, GA_ROOT) != window) return;
  for (HWND ours : watching_windows()) PostMessageW(ours, WM_REPORT_STATES, 0, 0);
}

// A TaskbarList for one call: the taskbar may have restarted since the last.
template <class Interface>
Result<Interface*> taskbar_list(REFIID iid) {
  Interface* list = nullptr;
  HRESULT made = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, iid,
                                  reinterpret_cast<void**>(&list));
  if (FAILED(made) || !list) return make_error(hresult_text("creating the TaskbarList", made));
  if (HRESULT ready = list->HrInit(); FAILED(ready)) {
    list->Release();
    return make_error(hresult_text("ITaskbarList::HrInit", ready));
  }
  return list;
}

// Tells the taskbar that the window covers its monitor (or no longer does),
// where the taskbar can be told.
void mark_fullscreen(HWND hwnd, bool on) {
  auto list = taskbar_list<ITaskbarList2>(IID_ITaskbarList2);
  if (!list) return;
  (*list)->MarkFullscreenWindow(hwnd, on ? TRUE : FALSE);
  (*list)->Release();
}

Status need_window(HWND hwnd) {
  if (hwnd && IsWindow(hwnd)) return {};
  return make_error("the window is gone");
}

}  // namespace

UINT monitor_dpi(HMONITOR monitor) {
  using Fn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const Fn get_dpi = system_function<Fn>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0, y = 0;
  if (get_dpi && monitor && SUCCEEDED(get_dpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x) return x;
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UINT window_dpi(HWND window) {
  using Fn = UINT(WINAPI*)(HWND);
  static const Fn get_dpi = system_function<Fn>(L"user32.dll", "GetDpiForWindow");
  if (get_dpi) {
    if (UINT dpi = get_dpi(window)) return dpi;
  }
  return monitor_dpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi) {
  using Fn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const Fn adjust = system_function<Fn>(L"user32.dll", "AdjustWindowRectExForDpi");
  RECT rect{0, 0, client.cx, client.cy};
  if (!adjust || !adjust(&rect, style, FALSE, ex_style, dpi))
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

LONG scale(double logical, UINT dpi) {
  return static_cast<LONG>(std::lround(logical * dpi / 96.0));
}

Win32Window::Win32Window(Win32App& app, const shell::WindowConfig& config)
    : app_(app),
      label_(config.label),
      width_(std::max(config.width, config.min_width)),
      height_(std::max(config.height, config.min_height)),
      min_width_(config.min_width),
      min_height_(config.min_height) {}

Result<std::unique_ptr<Win32Window>> Win32Window::create(Win32App& app, const shell::WindowConfig& config) {
  std::unique_ptr<Win32Window> window(new Win32Window(app, config));
  if (Status built = window->build(config); !built) return built.error();
  return window;
}

Win32Window::~Win32Window() {
  for (HWINEVENTHOOK hook : hooks_) UnhookWinEvent(hook);
  auto& watching = watching_windows();
  watching.erase(std::remove(watching.begin(), watching.end(), hwnd_), watching.end());
  content_.reset();
  if (hwnd_) {
    forget_owner(hwnd_);
    DestroyWindow(hwnd_);
  }
}

Status Win32Window::build(const shell::WindowConfig& config) {
  const std::wstring class_name = widen(app_.context().identity.identifier + "-window");
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = owned_window_proc<Win32Window, &Win32Window::handle>;
  window_class.hInstance = app_.instance();
  window_class.hIcon = app_.window_icon(false);
  window_class.hIconSm = app_.window_icon(true);
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = class_name.c_str();
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return make_error(describe_last_error("registering the window class"));
  }

  // No position of its own: centred in the primary monitor's work area, at
  // that monitor's scale.
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = CW_USEDEFAULT, h = CW_USEDEFAULT;
  HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  const UINT dpi = monitor_dpi(primary);
  const SIZE outer =
      outer_size({scale(width_, dpi), scale(height_, dpi)}, WINDOW_STYLE, WINDOW_EX_STYLE, dpi);
  w = outer.cx;
  h = outer.cy;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (config.center && GetMonitorInfoW(primary, &info)) {
    // Held to the work area (never below the minimum), centred in it.
    const RECT& work = info.rcWork;
    const shell::FirstPlacement placement =
        shell::first_placement(width_, height_, min_width_, min_height_, dpi / 96.0,
                               {work.left, work.top, work.right - work.left, work.bottom - work.top},
                               outer.cx - scale(width_, dpi), outer.cy - scale(height_, dpi));
    w = placement.client_width + (outer.cx - scale(width_, dpi));
    h = placement.client_height + (outer.cy - scale(height_, dpi));
    x = placement.x;
    y = placement.y;
  }
  hwnd_ = CreateWindowExW(WINDOW_EX_STYLE, class_name.c_str(), widen(config.title).c_str(), WINDOW_STYLE, x,
                          y, w, h, nullptr, nullptr, app_.instance(), this);
  if (!hwnd_) return make_error(describe_last_error("creating the window"));
  // A new taskbar gives every window its button back; an elevated copy must
  // hear of it from Explorer, which runs at medium integrity.
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  if (taskbar_created_) ChangeWindowMessageFilterEx(hwnd_, taskbar_created_, MSGFLT_ALLOW, nullptr);

  // Test builds may put a stand-in where the web view goes.
  content_ = stand_in_content(app_, hwnd_);
  if (!content_) {
    auto content = create_web_content(app_, hwnd_, config);
    if (!content) return content.error();
    content_ = std::move(*content);
  }
  fit_content();

  watching_windows().push_back(hwnd_);
  for (DWORD event : {EVENT_SYSTEM_FOREGROUND, EVENT_OBJECT_SHOW, EVENT_OBJECT_REORDER}) {
    if (HWINEVENTHOOK hook = SetWinEventHook(event, event, nullptr, on_other_window, 0, 0,
                                             WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS)) {
      hooks_.push_back(hook);
    }
  }
  if (config.hidden_until_shown_ms > 0) {
    show_pending_ = true;
    SetTimer(hwnd_, TIMER_SHOW_FALLBACK, static_cast<UINT>(config.hidden_until_shown_ms), nullptr);
    return {};
  }
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
  return {};
}

// A visible top-most window of another program above this one, over it.
bool Win32Window::topmost_window_above() const {
  RECT ours{};
  if (!GetWindowRect(hwnd_, &ours)) return false;
  for (HWND w = GetWindow(hwnd_, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
    if (!IsWindowVisible(w) || IsIconic(w) || of_this_process(w)) continue;
    if (!(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_TOPMOST)) continue;
    RECT theirs{}, both{};
    if (GetWindowRect(w, &theirs) && IntersectRect(&both, &ours, &theirs)) return true;
  }
  return false;
}

// Frameless and over the whole of its monitor, as full screen leaves it.
bool Win32Window::covers_monitor() const {
  if (GetWindowLongPtrW(hwnd_, GWL_STYLE) & FRAME_STYLE) return false;
  RECT rect{};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetWindowRect(hwnd_, &rect) ||
      !GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info)) {
    return false;
  }
  return EqualRect(&rect, &info.rcMonitor) != FALSE;
}

shell::WindowStates Win32Window::read_states() const {
  shell::WindowStates states;
  if (!hwnd_ || !IsWindow(hwnd_) || !IsWindowVisible(hwnd_)) return states;
  states.shown = true;
  states.minimized = IsIconic(hwnd_) != FALSE;
  states.always_on_top = (GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  states.fullscreen = !states.minimized && covers_monitor();
  // The taskbar tells no one which buttons it shows, and no other program
  // takes ours away: what was last asked of it is what it shows.
  states.skip_taskbar = skip_taskbar_;
  // No call pins a window to every virtual desktop: one that follows them is
  // on all of them while it is on the one in view.
  states.all_desktops = all_desktops_ && on_current_desktop(hwnd_).value_or(true);
  if (!states.minimized) {
    const HWND foreground = GetForegroundWindow();
    states.focus_elsewhere = !of_this_process(foreground);
    states.covered = states.always_on_top && topmost_window_above();
  }
  return states;
}

// Read once the message in hand and the operations run with it are done, so
// a state on its way (full screen sets the style, then the size) is not
// taken for one lost.
void Win32Window::states_may_have_changed() {
  if (report_posted_ || !hwnd_) return;
  report_posted_ = PostMessageW(hwnd_, WM_REPORT_STATES, 0, 0) != FALSE;
}

void Win32Window::report_states() {
  report_posted_ = false;
  if (cover_) lift_cover_once_painted();
  const shell::WindowStates now = read_states();
  // The foreground and the z-order can be taken again before this reads
  // them back from a repair: while another program has either, each time
  // it moves is told, not only a change from the last report.
  if (reported_ == now && !now.focus_elsewhere && !now.covered) return;
  reported_ = now;
  shell::WindowEvent event(shell::WindowEventKind::StatesChanged, now);
  app_.dispatch_window_event(*this, event);
}

void Win32Window::fit_content() {
  if (!content_ || !hwnd_) return;
  RECT client{};
  GetClientRect(hwnd_, &client);
  content_->set_bounds(client);
}

LRESULT Win32Window::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!hwnd_) hwnd_ = hwnd;  // messages of CreateWindowExW, before it returns
  if (message == taskbar_created_ && message != 0) {
    // Explorer started anew: its taskbar knows nothing of what it was told.
    if (skip_taskbar_) (void)set_skip_taskbar(true);
    if (fullscreen_) mark_fullscreen(hwnd_, true);
    return 0;
  }
  switch (message) {
    case WM_GETMINMAXINFO: {
      const UINT dpi = window_dpi(hwnd_);
      const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
      const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
      if ((style & FRAME_STYLE) == FRAME_STYLE && (min_width_ > 0 || min_height_ > 0)) {
        const SIZE least =
            outer_size({scale(min_width_, dpi), scale(min_height_, dpi)}, style, ex_style, dpi);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        limits->ptMinTrackSize.x = least.cx;
        limits->ptMinTrackSize.y = least.cy;
      }
      return 0;
    }
    case WM_DISPLAYCHANGE:
      // A monitor was added, removed, resized or moved: a full-screen
      // window covers its monitor's new rectangle at once.
      if (fullscreen_) (void)set_fullscreen(true);
      return DefWindowProcW(hwnd_, message, wparam, lparam);
    case WM_SETTINGCHANGE:
      // The work area changed (a taskbar moved or docked): the same.
      if (wparam == SPI_SETWORKAREA && fullscreen_) (void)set_fullscreen(true);
      return DefWindowProcW(hwnd_, message, wparam, lparam);
    case WM_DPICHANGED: {
      // Full screen covers the monitor whatever its scale.
      if (fullscreen_) {
        (void)set_fullscreen(true);
        return 0;
      }
      // The window moved to a monitor of another scale: take the size the
      // system suggests for it.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      fit_content();
      states_may_have_changed();
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (content_) content_->parent_moved();
      return DefWindowProcW(hwnd_, message, wparam, lparam);
    case WM_WINDOWPOSCHANGED: {
      // Sends WM_SIZE and WM_MOVE; the z-order (topmost) and showing or
      // hiding come only here.
      const LRESULT result = DefWindowProcW(hwnd_, message, wparam, lparam);
      // Hidden to the tray or minimized, the page is not seen.
      if (content_) content_->set_visible(IsWindowVisible(hwnd_) && !IsIconic(hwnd_));
      states_may_have_changed();
      return result;
    }
    case WM_REPORT_STATES: report_states(); return 0;
    case WM_ERASEBKGND:
      if (cover_) {
        // Wherever the web view has not drawn, the cover's colour.
        RECT client{};
        GetClientRect(hwnd_, &client);
        HBRUSH brush = CreateSolidBrush(RGB(cover_->red, cover_->green, cover_->blue));
        FillRect(reinterpret_cast<HDC>(wparam), &client, brush);
        DeleteObject(brush);
        return 1;
      }
      return DefWindowProcW(hwnd_, message, wparam, lparam);
    case WM_TIMER:
      if (wparam == TIMER_SHOW_FALLBACK) {
        KillTimer(hwnd_, TIMER_SHOW_FALLBACK);
        if (show_pending_) {
          (void)show();
          SetForegroundWindow(hwnd_);
        }
      } else if (wparam == TIMER_COVER_LIMIT && in_view()) {
        lift_cover();
      } else if (wparam == TIMER_RECHECK) {
        KillTimer(hwnd_, TIMER_RECHECK);
        states_may_have_changed();
      } else if (wparam == DESKTOP_CHECK_TIMER) {
        KillTimer(hwnd_, DESKTOP_CHECK_TIMER);
        if (must_follow_desktop(all_desktops_, on_current_desktop(hwnd_))) {
          win32::move_to_current_desktop(hwnd_);
          states_may_have_changed();
        }
      }
      return 0;
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP: {
      if (message == WM_ACTIVATE) {
        // Deactivated: perhaps another virtual desktop came into view (the
        // switch completes a moment later), which a window on every desktop
        // follows.
        if (LOWORD(wparam) == WA_INACTIVE && all_desktops_)
          SetTimer(hwnd_, DESKTOP_CHECK_TIMER, 300, nullptr);
        // Activated at last after a refused request: the page takes the focus.
        if (LOWORD(wparam) != WA_INACTIVE && focus_on_activation_) {
          focus_on_activation_ = false;
          SetFocus(hwnd_);
        }
      }
      // Another program's window may have taken the foreground.
      const LRESULT result = DefWindowProcW(hwnd_, message, wparam, lparam);
      states_may_have_changed();
      return result;
    }
    case WM_STYLECHANGED:
    case WM_SHOWWINDOW: {
      const LRESULT result = DefWindowProcW(hwnd_, message, wparam, lparam);
      states_may_have_changed();
      return result;
    }
    case WM_SETFOCUS:
      focus_on_activation_ = false;
      if (content_) content_->take_focus();
      return 0;
    case WM_CLOSE: {
      shell::WindowEvent event(shell::WindowEventKind::CloseRequested);
      app_.dispatch_window_event(*this, event);
      if (!event.close_prevented()) {
        content_.reset();
        HWND gone = hwnd_;
        hwnd_ = nullptr;
        forget_owner(gone);
        DestroyWindow(gone);
      }
      return 0;
    }
    default: return DefWindowProcW(hwnd_, message, wparam, lparam);
  }
}

Status Win32Window::set_always_on_top(bool on) {
  if (Status ok = need_window(hwnd_); !ok) return ok;
  const bool topmost = (GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  if (topmost == on) return {};
  if (!SetWindowPos(hwnd_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                    SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS)) {
    return make_error(describe_last_error("SetWindowPos (topmost)"));
  }
  return {};
}

Status Win32Window::set_fullscreen_monitor(const shell::Rect& area) {
  if (Status ok = need_window(hwnd_); !ok) return ok;
  fullscreen_monitor_ = area;
  if (!fullscreen_ || IsIconic(hwnd_)) return {};
  SetWindowPos(hwnd_, nullptr, area.x, area.y, area.width, area.height,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return {};
}

Status Win32Window::set_fullscreen(bool on) {
  if (Status ok = need_window(hwnd_); !ok) return ok;
  const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  if (on && fullscreen_ && !IsIconic(hwnd_) && !covers_monitor()) {
    // Still full screen for us, but someone gave the window a frame, moved
    // or sized it: cover the monitor again, keeping the placement saved
    // before full screen as the one to go back to.
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info)) {
      return make_error(describe_last_error("GetMonitorInfo"));
    }
    if (style & FRAME_STYLE) SetWindowLongPtrW(hwnd_, GWL_STYLE, style & ~FRAME_STYLE);
    if (IsZoomed(hwnd_)) ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    const RECT m = fullscreen_rect(info.rcMonitor, fullscreen_monitor_);
    SetWindowPos(hwnd_, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return {};
  }
  if (fullscreen_ == on) return {};
  if (on) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(hwnd_, &placement)) return make_error(describe_last_error("GetWindowPlacement"));
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info)) {
      return make_error(describe_last_error("GetMonitorInfo"));
    }
    saved_placement_ = placement;
    saved_frame_style_ = style & FRAME_STYLE;
    fullscreen_ = true;
    SetWindowLongPtrW(hwnd_, GWL_STYLE, style & ~FRAME_STYLE);
    const RECT m = fullscreen_rect(info.rcMonitor, fullscreen_monitor_);
    SetWindowPos(hwnd_, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_ASYNCWINDOWPOS);
    mark_fullscreen(hwnd_, true);
    return {};
  }
  fullscreen_ = false;
  fullscreen_monitor_.reset();
  SetWindowLongPtrW(hwnd_, GWL_STYLE, (style & ~FRAME_STYLE) | saved_frame_style_);
  WINDOWPLACEMENT placement = saved_placement_;
  placement.length = sizeof placement;
  const bool maximized = placement.showCmd == SW_SHOWMAXIMIZED;
  if (!IsWindowVisible(hwnd_)) {
    // Putting the placement back must not show a hidden window; a maximized
    // one becomes maximized again when it is next shown.
    maximize_on_show_ = maximized;
    placement.showCmd = SW_HIDE;
  } else {
    placement.showCmd = maximized ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE;
  }
  SetWindowPlacement(hwnd_, &placement);
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  mark_fullscreen(hwnd_, false);
  return {};
}

Status Win32Window::set_skip_taskbar(bool on) {
  if (Status ok = need_window(hwnd_); !ok) return ok;
  skip_taskbar_ = on;
  states_may_have_changed();
  auto list = taskbar_list<ITaskbarList>(IID_ITaskbarList);
  if (!list) return list.error();
  const HRESULT done = on ? (*list)->DeleteTab(hwnd_) : (*list)->AddTab(hwnd_);
  (*list)->Release();
  if (FAILED(done))
    return make_error(hresult_text(on ? "ITaskbarList::DeleteTab" : "ITaskbarList::AddTab", done));
  return {};
}

Status Win32Window::show() {
  if (Status ok = need_window(hwnd_); !ok) return ok;
  if (show_pending_) {
    show_pending_ = false;
    KillTimer(hwnd_, TIMER_SHOW_FALLBACK);
  }
  if (IsWindowVisible(hwnd_)) return {};
  ShowWindow(hwnd_, maximize_on_show_ ? SW_SHOWMAXIMIZED : SW_SHOW);
  maximize_on_show_ = false;
  // The taskbar gives a window that appears again a button of its own.
  if (skip_taskbar_) (void)set_skip_taskbar(true);
  return {};
}

Status Win32Window::hide() {
  if (Status ok = need_window(hwnd_); !ok) return ok;
  ShowWindow(hwnd_, SW_HIDE);
  return {};
}

Status Win32Window::unminimize() {
  if (Status ok = need_window(hwnd_); !ok) return ok;
  if (IsWindowVisible(hwnd_) && IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  return {};
}

Status Win32Window::minimize() {
  if (Status ok = need_window(hwnd_); !ok) return ok;
  if (IsWindowVisible(hwnd_) && !IsIconic(hwnd_)) ShowWindow(hwnd_, SW_MINIMIZE);
  return {};
}

Status Win32Window::focus() {
  if (Status ok = need_window(hwnd_); !ok) return ok;
  if (!IsWindowVisible(hwnd_) || IsIconic(hwnd_) || GetForegroundWindow() == hwnd_) return {};
  if (SetForegroundWindow(hwnd_)) return {};
  // Refused: a key event of this process's own lifts the foreground lock,
  // unless the foreground window's program runs at a higher integrity level
  // (the system drops the key then). Either way, a refused window takes the
  // focus for the page when it is next activated.
  HWND foreground = GetForegroundWindow();
  if (foreground && !input_reaches_foreground(own_integrity_level(), window_integrity_level(foreground))) {
    focus_on_activation_ = true;
    return make_error(
        "SetForegroundWindow was refused, and the foreground program runs at a higher integrity level");
  }
  INPUT alt[2]{};
  alt[0].type = INPUT_KEYBOARD;
  alt[0].ki.wVk = VK_LMENU;
  alt[1] = alt[0];
  alt[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, alt, sizeof(INPUT));
  if (SetForegroundWindow(hwnd_)) return {};
  focus_on_activation_ = true;
  return make_error("SetForegroundWindow was refused");
}

// To the top of its band: a top-most window above the other top-most ones.
Status Win32Window::raise() {
  if (Status ok = need_window(hwnd_); !ok) return ok;
  const bool topmost = (GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  if (!SetWindowPos(hwnd_, topmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                    SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) {
    return make_error(describe_last_error("SetWindowPos (raise)"));
  }
  // The window that was above may be put back over it without a word to
  // this one (it is told nothing of another window's z-order): look once
  // more a moment later.
  SetTimer(hwnd_, TIMER_RECHECK, RECHECK_DELAY_MS, nullptr);
  return {};
}

// Windows gives a program no call that pins its window to every virtual
// desktop: a window asked to be on all of them follows the desktop in view
// (virtual_desktops.hpp).
Status Win32Window::set_all_desktops(bool on) {
  if (Status ok = need_window(hwnd_); !ok) return ok;
  all_desktops_ = on;
  if (must_follow_desktop(on, on_current_desktop(hwnd_))) win32::move_to_current_desktop(hwnd_);
  states_may_have_changed();
  return {};
}

Status Win32Window::move_to_current_desktop() {
  if (Status ok = need_window(hwnd_); !ok) return ok;
  if (on_current_desktop(hwnd_) == false && !win32::move_to_current_desktop(hwnd_)) {
    return make_error("the window could not be moved to the virtual desktop in view");
  }
  return {};
}

Status Win32Window::eval(const std::string& script) {
  if (!content_) return make_error("the web view is gone");
  return content_->eval(script);
}

Status Win32Window::eval_then(const std::string& script, std::function<void()> done) {
  if (!content_) return make_error("the web view is gone");
  return content_->eval_then(script, std::move(done), app_);
}

bool Win32Window::in_view() const {
  return hwnd_ && IsWindowVisible(hwnd_) && !IsIconic(hwnd_);
}

// The web view keeps drawing while its window is hidden, at the bounds the
// window gives it (full screen included): covered, the window shows the
// cover's colour wherever the web view has not drawn yet, and is shown
// again as it is once the window is in view at its size and the page has
// run a script since.
Status Win32Window::cover_until_painted(shell::Rgb colour, shell::CoverScope scope) {
  if (Status ok = need_window(hwnd_); !ok) return ok;
  if (scope == shell::CoverScope::OutOfView && in_view()) return {};
  cover_ = colour;
  ++cover_asks_;
  InvalidateRect(hwnd_, nullptr, TRUE);
  if (in_view()) SetTimer(hwnd_, TIMER_COVER_LIMIT, COVER_LIMIT_MS, nullptr);
  lift_cover_once_painted();
  return {};
}

void Win32Window::lift_cover_once_painted() {
  if (!cover_ || cover_probing_ || !in_view() || (fullscreen_ && !covers_monitor())) return;
  SetTimer(hwnd_, TIMER_COVER_LIMIT, COVER_LIMIT_MS, nullptr);
  if (!content_) return;
  cover_probing_ = true;
  const unsigned asked = cover_asks_;
  const Status probing = content_->after_scripts(
      [this, asked] {
        cover_probing_ = false;
        if (asked == cover_asks_) {
          lift_cover();
        } else {
          lift_cover_once_painted();
        }
      },
      app_);
  if (!probing) cover_probing_ = false;
}

void Win32Window::lift_cover() {
  KillTimer(hwnd_, TIMER_COVER_LIMIT);
  if (!cover_) return;
  cover_.reset();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

Status Win32Window::dismiss_page_dialog() {
  if (!content_) return make_error("the web view is gone");
  return content_->dismiss_page_dialog();
}

}  // namespace veilora::shell::win32
