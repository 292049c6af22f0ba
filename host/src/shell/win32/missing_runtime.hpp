#pragma once
// The dialog a user sees when no WebView2 runtime serves this account.

#include <windows.h>

namespace veilora::shell::win32 {

// Where the runtime is offered; the dialog links to it.
inline constexpr const wchar_t* WEBVIEW2_DOWNLOAD_ADDRESS =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// Error text of the failed window creation, after the dialog.
inline constexpr const char* MISSING_RUNTIME_ERROR = "no WebView2 runtime is available for this user";

// Modal (owned by `owner`, which may be null) until dismissed with OK,
// Escape or the close button. A click on the link opens the address with
// the default handler and leaves the dialog open.
void show_missing_runtime_dialog(HWND owner);

}  // namespace veilora::shell::win32
