// The web view's one way in. No WebView2 runtime is looked for yet, so every
// window finds none: the user sees the dialog, and the window is not made.
#include "content.hpp"
#include "missing_runtime.hpp"

namespace veilora::win32 {

Result<std::unique_ptr<Content>> create_web_content(Win32App&, HWND, const shell::WindowConfig&) {
  // No owner: the main window is not shown yet, and the dialog needs its own
  // taskbar button to be found.
  show_missing_runtime_dialog(nullptr);
  return make_error(MISSING_RUNTIME_ERROR);
}

}  // namespace veilora::win32
