#pragma once
// The window procedure of a window whose messages one object answers. The
// object is CreateWindowExW's last argument; it is kept with the window from
// WM_NCCREATE on and let go after WM_NCDESTROY, so no message reaches it
// once its window is gone. An owner that goes before its window calls
// forget_owner first.

#include <windows.h>

namespace veilora::shell::win32 {

template <class Owner, LRESULT (Owner::*Handle)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK owned_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!owner) return DefWindowProcW(hwnd, message, wparam, lparam);
  const LRESULT result = (owner->*Handle)(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return result;
}

// From now on `hwnd`'s messages reach no owner, only DefWindowProcW.
inline void forget_owner(HWND hwnd) {
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
}

}  // namespace veilora::shell::win32
