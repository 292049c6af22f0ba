#include "win32_tray.hpp"

#include <shellapi.h>
#include <windowsx.h>

#include "icons.hpp"
#include "text.hpp"
#include "win32_app.hpp"
#include "window_proc.hpp"

namespace veilora::shell::win32 {
namespace {

constexpr UINT TRAY_MESSAGE = WM_APP + 1;
// Menu command identifiers: the item's index plus this.
constexpr UINT FIRST_COMMAND = 1;

}  // namespace

std::optional<shell::TrayEvent> tray_event_for(UINT notification) {
  using Kind = shell::TrayEvent::Kind;
  switch (notification) {
    case WM_LBUTTONDOWN:
      return shell::TrayEvent{Kind::Click, shell::MouseButton::Left, shell::ButtonState::Down};
    case WM_LBUTTONUP: return shell::TrayEvent{Kind::Click, shell::MouseButton::Left, shell::ButtonState::Up};
    // Enter or Space on the icon with the keyboard: what a left click is with the mouse.
    case NIN_KEYSELECT:
      return shell::TrayEvent{Kind::Click, shell::MouseButton::Left, shell::ButtonState::Up};
    case WM_RBUTTONDOWN:
      return shell::TrayEvent{Kind::Click, shell::MouseButton::Right, shell::ButtonState::Down};
    case WM_RBUTTONUP:
      return shell::TrayEvent{Kind::Click, shell::MouseButton::Right, shell::ButtonState::Up};
    case WM_MBUTTONDOWN:
      return shell::TrayEvent{Kind::Click, shell::MouseButton::Middle, shell::ButtonState::Down};
    case WM_MBUTTONUP:
      return shell::TrayEvent{Kind::Click, shell::MouseButton::Middle, shell::ButtonState::Up};
    case WM_LBUTTONDBLCLK:
      return shell::TrayEvent{Kind::DoubleClick, shell::MouseButton::Left, shell::ButtonState::Up};
    case WM_RBUTTONDBLCLK:
      return shell::TrayEvent{Kind::DoubleClick, shell::MouseButton::Right, shell::ButtonState::Up};
    case WM_MBUTTONDBLCLK:
      return shell::TrayEvent{Kind::DoubleClick, shell::MouseButton::Middle, shell::ButtonState::Up};
    // NIN_SELECT follows every WM_LBUTTONUP: the click is already told.
    default: return std::nullopt;
  }
}

std::wstring Tray::window_class(const Win32App& app) {
  return widen(app.context().identity.identifier + "-tray");
}

Result<std::unique_ptr<Tray>> Tray::create(Win32App& app, shell::TrayConfig config) {
  std::unique_ptr<Tray> tray(new Tray(app, std::move(config)));
  if (Status built = tray->build(); !built) return built.error();
  return tray;
}

// Items in order; a submenu is a popup of its own; each other item gets the
// next command identifier.
Result<HMENU> Tray::make_menu(const std::vector<shell::MenuItem>& items) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return make_error(describe_last_error("CreatePopupMenu"));
  for (const shell::MenuItem& item : items) {
    UINT flags = MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED);
    UINT_PTR command = 0;
    if (item.kind == shell::MenuItemKind::Submenu) {
      auto submenu = make_menu(item.children);
      if (!submenu) {
        DestroyMenu(menu);
        return submenu.error();
      }
      flags |= MF_POPUP;
      command = reinterpret_cast<UINT_PTR>(*submenu);
    } else {
      if (item.checked) flags |= MF_CHECKED;
      if (item.kind == shell::MenuItemKind::Radio) flags |= MFT_RADIOCHECK;
      command = FIRST_COMMAND + command_ids_.size();
      command_ids_.push_back(item.id);
    }
    if (!AppendMenuW(menu, flags, command, widen(item.text).c_str())) {
      Error error = make_error(describe_last_error("adding the menu item '" + item.id + "'"));
      DestroyMenu(menu);
      return error;
    }
  }
  return menu;
}

Status Tray::set_menu(const shell::Menu& menu) {
  if (in_menu_) return make_error("the menu is open");
  const std::vector<std::string> old_ids = std::move(command_ids_);
  command_ids_.clear();
  auto made = make_menu(menu.items);
  if (!made) {
    command_ids_ = old_ids;
    return made.error();
  }
  if (menu_) DestroyMenu(menu_);  // with its submenus
  menu_ = *made;
  config_.menu = menu;
  return {};
}

Status Tray::build() {
  auto made = make_menu(config_.menu.items);
  if (!made) return made.error();
  menu_ = *made;

  icon_ = icon_from_images(config_.icon, GetSystemMetrics(SM_CXSMICON));
  if (!icon_) return make_error("cannot make the tray icon's image");

  class_name_ = window_class(app_);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = owned_window_proc<Tray, &Tray::handle>;
  window_class.hInstance = app_.instance();
  window_class.lpszClassName = class_name_.c_str();
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return make_error(describe_last_error("registering the tray window class"));
  }
  // A hidden top-level window: message-only windows do not hear the
  // TaskbarCreated broadcast.
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW, class_name_.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                            nullptr, app_.instance(), this);
  if (!window_) return make_error(describe_last_error("creating the tray window"));
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  // Explorer runs at medium integrity; an elevated copy must still hear it.
  if (taskbar_created_) ChangeWindowMessageFilterEx(window_, taskbar_created_, MSGFLT_ALLOW, nullptr);
  if (!add_icon()) return make_error(describe_last_error("Shell_NotifyIconW(NIM_ADD)"));
  return {};
}

bool Tray::add_icon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = ICON_ID;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = TRAY_MESSAGE;
  data.hIcon = icon_;
  const std::wstring tip = widen(config_.tooltip).substr(0, std::size(data.szTip) - 1);
  tip.copy(data.szTip, tip.size());
  if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
  added_ = true;
  data.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &data);
  if (config_.on_shown) config_.on_shown(app_, true);
  return true;
}

Tray::~Tray() {
  if (added_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = ICON_ID;
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  if (window_) DestroyWindow(window_);
  if (menu_) DestroyMenu(menu_);
  if (icon_) DestroyIcon(icon_);
}

std::optional<RECT> Tray::menu_item_rect(int index) const {
  RECT rect{};
  if (!menu_ || !GetMenuItemRect(nullptr, menu_, static_cast<UINT>(index), &rect)) return std::nullopt;
  return rect;
}

void Tray::show_menu(POINT at) {
  if (in_menu_) return;
  in_menu_ = true;
  // The menu closes when the user clicks elsewhere only if its owner is in
  // the foreground; WM_NULL afterwards lets the shell see the menu end.
  SetForegroundWindow(window_);
  const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  const UINT command = static_cast<UINT>(
      TrackPopupMenuEx(menu_, align | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x,
                       at.y, window_, nullptr));
  PostMessageW(window_, WM_NULL, 0, 0);
  in_menu_ = false;
  if (command >= FIRST_COMMAND && command - FIRST_COMMAND < command_ids_.size() && config_.on_menu) {
    // A copy: the handler may make the menu anew.
    const std::string id = command_ids_[command - FIRST_COMMAND];
    config_.on_menu(app_, id);
  }
}

void Tray::on_notification(UINT notification, WPARAM wparam) {
  const POINT at{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)};
  if (auto event = tray_event_for(notification)) {
    if (config_.on_tray) config_.on_tray(app_, *event);
    if (config_.menu_on_left_click && notification == WM_LBUTTONUP) show_menu(at);
    return;
  }
  if (notification == WM_CONTEXTMENU) show_menu(at);
}

LRESULT Tray::handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == TRAY_MESSAGE && HIWORD(lparam) == ICON_ID) {
    on_notification(LOWORD(lparam), wparam);
    return 0;
  }
  if (message == taskbar_created_ && message != 0) {
    // Explorer started anew and knows no icon of ours.
    added_ = false;
    if (!add_icon() && config_.on_shown) config_.on_shown(app_, false);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace veilora::shell::win32
