#pragma once
// The dialog a user sees when no WebView2 runtime serves this account.

#include <windows.h>

#include <string>

namespace veilora::shell::win32 {

// Where the runtime is offered; the dialog links to it.
inline constexpr const wchar_t* WEBVIEW2_DOWNLOAD_ADDRESS =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// Error text of the failed window creation, after the dialog.
inline constexpr const char* MISSING_RUNTIME_ERROR = "no WebView2 runtime is available for this user";

// What the dialog says when no runtime serves this user: the link marked up
// for the task dialog (`links`) or as plain text; `too_old` adds that the
// runtime found is too old.
std::wstring missing_runtime_text(bool too_old, bool links);

// Modal (owned by `owner`, which may be null) until dismissed with OK,
// Escape or the close button. A click on the link opens the address with
// the default handler and leaves the dialog open.
void show_missing_runtime_dialog(HWND owner, bool too_old = false);

}  // namespace veilora::shell::win32
