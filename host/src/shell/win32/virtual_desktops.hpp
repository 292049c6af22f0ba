#pragma once
// Virtual desktops through the public IVirtualDesktopManager. Windows has no
// call that shows a window on every desktop, so a window asked to be on all
// of them follows the desktop in view instead: once it is found on another
// desktop it is moved to the one in view. Where the system has no manager
// (wine), nothing is known and nothing moves.

#include <windows.h>

#include <optional>

namespace veilora::shell::win32 {

// Whether `window` is on the desktop in view; nothing when that cannot be
// read.
std::optional<bool> on_current_desktop(HWND window);

// Moves `window` to the desktop in view; false when it cannot.
bool move_to_current_desktop(HWND window);

// Whether a window asked (or not) to be on every desktop must move to the
// desktop in view.
bool must_follow_desktop(bool on_every_desktop, std::optional<bool> on_current);

}  // namespace veilora::shell::win32
