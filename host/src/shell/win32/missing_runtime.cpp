#include "missing_runtime.hpp"

#include <commctrl.h>
#include <shellapi.h>

#include <string>

namespace veilora::shell::win32 {
namespace {

constexpr const wchar_t* TITLE = L"Error";
constexpr const wchar_t* FIRST = L"Could not find the WebView2 Runtime.";
constexpr const wchar_t* SECOND = L"Make sure it is installed or download it from ";
constexpr const wchar_t* THIRD =
    L"You may have it installed on another user account, but it is not available for this one.";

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

void show_missing_runtime_dialog(HWND owner) {
  const std::wstring address = WEBVIEW2_DOWNLOAD_ADDRESS;
  if (TaskDialogIndirectFn show = task_dialog()) {
    const std::wstring text = std::wstring(FIRST) + L"\n\n" + SECOND + L"<a href=\"" + address + L"\">" +
                              address + L"</a>\n\n" + THIRD;
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner;
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = TITLE;
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    config.pfCallback = on_dialog;
    if (SUCCEEDED(show(&config, nullptr, nullptr, nullptr))) return;
  }
  const std::wstring text = std::wstring(FIRST) + L"\n\n" + SECOND + address + L"\n\n" + THIRD;
  MessageBoxW(owner, text.c_str(), TITLE, MB_OK | MB_ICONERROR);
}

}  // namespace veilora::shell::win32
