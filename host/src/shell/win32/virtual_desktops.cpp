#include "virtual_desktops.hpp"

#include <shobjidl.h>

#include "com.hpp"

namespace veilora::shell::win32 {
namespace {

// {AA509086-5CA9-4C25-8F95-589D3C07B48A}
constexpr CLSID VIRTUAL_DESKTOP_MANAGER{
    0xaa509086, 0x5ca9, 0x4c25, {0x8f, 0x95, 0x58, 0x9d, 0x3c, 0x07, 0xb4, 0x8a}};
// {A5CD92FF-29BE-454C-8D04-D82879FB3F1B}
constexpr IID VIRTUAL_DESKTOP_MANAGER_IID{
    0xa5cd92ff, 0x29be, 0x454c, {0x8d, 0x04, 0xd8, 0x28, 0x79, 0xfb, 0x3f, 0x1b}};

// Made for each use: Explorer, which serves it, may have restarted.
IVirtualDesktopManager* manager() {
  IVirtualDesktopManager* made = nullptr;
  if (FAILED(CoCreateInstance(VIRTUAL_DESKTOP_MANAGER, nullptr, CLSCTX_ALL, VIRTUAL_DESKTOP_MANAGER_IID,
                              reinterpret_cast<void**>(&made)))) {
    return nullptr;
  }
  return made;
}

// The desktop in view: the one a window of this process appears on when it
// is shown now (never activated, never seen: no size, fully transparent).
std::optional<GUID> current_desktop(IVirtualDesktopManager* desktops) {
  HWND probe =
      CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT, L"STATIC", L"",
                      WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!probe) return std::nullopt;
  SetLayeredWindowAttributes(probe, 0, 0, LWA_ALPHA);
  ShowWindow(probe, SW_SHOWNOACTIVATE);
  GUID id{};
  const HRESULT read = desktops->GetWindowDesktopId(probe, &id);
  DestroyWindow(probe);
  if (FAILED(read) || id == GUID_NULL) return std::nullopt;
  return id;
}

}  // namespace

std::optional<bool> on_current_desktop(HWND window) {
  IVirtualDesktopManager* desktops = manager();
  if (!desktops) return std::nullopt;
  BOOL on = TRUE;
  const HRESULT read = desktops->IsWindowOnCurrentVirtualDesktop(window, &on);
  desktops->Release();
  if (FAILED(read)) return std::nullopt;
  return on != FALSE;
}

bool move_to_current_desktop(HWND window) {
  IVirtualDesktopManager* desktops = manager();
  if (!desktops) return false;
  bool moved = false;
  if (auto current = current_desktop(desktops))
    moved = SUCCEEDED(desktops->MoveWindowToDesktop(window, *current));
  desktops->Release();
  return moved;
}

bool must_follow_desktop(bool on_every_desktop, std::optional<bool> on_current) {
  return on_every_desktop && on_current == false;
}

}  // namespace veilora::shell::win32
