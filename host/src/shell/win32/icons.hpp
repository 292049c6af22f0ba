#pragma once
// Icons for windows and the tray: the executable's icon group, else the
// program's own images.

#include <windows.h>

#include "shell/shell.hpp"

namespace veilora::shell::win32 {

// The icon group every window of the program carries by default.
inline constexpr WORD APP_ICON_RESOURCE = 32512;

// An icon `size` pixels square from the executable's icon group; nothing
// when the executable has none. The caller destroys it.
HICON load_app_icon(int size);
// An icon made from the image of `icon` closest to `size` (the smallest at
// least that wide, else the largest); nothing for an empty icon. The caller
// destroys it.
HICON icon_from_images(const shell::Icon& icon, int size);

}  // namespace veilora::shell::win32
