#include "missing_runtime.hpp"

#include <commctrl.h>
#include <shellapi.h>

#include <string>

#include "webview2_loader.hpp"

namespace veilora::shell::win32 {
namespace {

constexpr const wchar_t* TITLE = L"Error";
constexpr const wchar_t* FIRST = L"Could not find the WebView2 Runtime.";
constexpr const wchar_t* SECOND = L"Make sure it is installed or download it from ";
constexpr const wchar_t* THIRD =
    L"You may have it installed on another user account, but it is not available for this one.";
constexpr const wchar_t* TOO_OLD =
    L" The WebView2 Runtime installed here is too old: this program needs version ";
// Wide enough (in dialog units) for the address on a line of its own, so
// the text wraps before the link and never inside it.
constexpr UINT DIALOG_WIDTH = 330;

HRESULT CALLBACK on_dialog(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(lparam), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
  return S_OK;
}

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// The task dialog lives in version 6 of the common controls, which the
// executable's manifest asks for; without it there is only a message box.
TaskDialogIndirectFn task_dialog() {
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  if (!controls) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFn>(
      reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
}

}  // namespace

std::wstring missing_runtime_text(bool too_old, bool links) {
  const std::wstring address = WEBVIEW2_DOWNLOAD_ADDRESS;
  std::wstring text = FIRST;
  if (too_old) text += std::wstring(TOO_OLD) + MINIMUM_RUNTIME_VERSION + L" or later.";
  text += L"\n\n";
  text += SECOND;
  text += links ? L"<a href=\"" + address + L"\">" + address + L"</a>" : address;
  text += L"\n\n";
  text += THIRD;
  return text;
}

void show_missing_runtime_dialog(HWND owner, bool too_old) {
  if (TaskDialogIndirectFn show = task_dialog()) {
    const std::wstring text = missing_runtime_text(too_old, true);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    // Escape and the close button dismiss it as OK does.
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = TITLE;
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.pfCallback = on_dialog;
    config.cxWidth = DIALOG_WIDTH;
    if (SUCCEEDED(show(&config, nullptr, nullptr, nullptr))) return;
  }
  MessageBoxW(owner, missing_runtime_text(too_old, false).c_str(), TITLE, MB_OK | MB_ICONERROR);
}

}  // namespace veilora::shell::win32
