#pragma once
// The notification-area icon (Shell_NotifyIconW, version 4) and its popup
// menu (TrackPopupMenuEx), on a hidden window of its own that also hears
// TaskbarCreated, so the icon comes back when Explorer restarts.

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace veilora::shell::win32 {

class Win32App;

// Version-4 notifications: LOWORD(lParam) is the event.
std::optional<shell::TrayEvent> tray_event_for(UINT notification);

class Tray {
 public:
  static Result<std::unique_ptr<Tray>> create(Win32App& app, shell::TrayConfig config);
  ~Tray();

  // The class of the icon's window; the icon is (that window, ICON_ID).
  static std::wstring window_class(const Win32App& app);
  static constexpr UINT ICON_ID = 1;

  // The menu from now on (checks, radio marks); made anew while it is not open.
  Status set_menu(const shell::Menu& menu);

  // Where the menu's item `index` is on the screen while the menu is open.
  std::optional<RECT> menu_item_rect(int index) const;
  HWND window() const { return window_; }
  HMENU menu() const { return menu_; }

 private:
  Tray(Win32App& app, shell::TrayConfig config) : app_(app), config_(std::move(config)) {}
  Status build();
  Result<HMENU> make_menu(const std::vector<shell::MenuItem>& items);
  bool add_icon();
  void show_menu(POINT at);
  void on_notification(UINT notification, WPARAM wparam);
  LRESULT handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  Win32App& app_;
  shell::TrayConfig config_;
  std::wstring class_name_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  HMENU menu_ = nullptr;
  std::vector<std::string> command_ids_;  // a menu command's item id, by command - FIRST_COMMAND
  UINT taskbar_created_ = 0;
  bool added_ = false;
  bool in_menu_ = false;
};

}  // namespace veilora::shell::win32
