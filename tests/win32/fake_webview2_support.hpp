#pragma once
// Helpers for tests that use the fake WebView2 runtime (fake_webview2.dll,
// built beside the test executable): real folders to put copies of it in, and
// its in-process control.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace veilora::fake {

// The version the fake reports unless told otherwise.
inline const std::wstring VERSION = L"120.0.2210.91";

inline std::wstring executable_folder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.find_last_of(L"\\/"));
}

inline std::wstring fake_runtime_path() {
  return executable_folder() + L"\\fake_webview2.dll";
}

inline std::wstring unique_name() {
  static int counter = 0;
  return std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) + L"-" +
         std::to_wstring(++counter);
}

inline std::wstring make_temp_folder(const std::wstring& tag) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + L"veilora-" + tag + L"-" + unique_name();
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return folder;
}

inline void remove_tree(const std::wstring& folder) {
  // Loaded DLLs cannot be deleted; what cannot go stays in the temporary folder.
  std::wstring from = folder + L'\0';
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NO_UI;
  SHFileOperationW(&op);
}

inline bool copy_to(const std::wstring& from, const std::wstring& to) {
  const std::wstring parent = to.substr(0, to.find_last_of(L"\\/"));
  SHCreateDirectoryExW(nullptr, parent.c_str(), nullptr);
  return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

inline bool copy_fake_runtime(const std::wstring& to) {
  return copy_to(fake_runtime_path(), to);
}

inline bool copy_system_dll(const std::wstring& name, const std::wstring& to) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  return copy_to(std::wstring(system) + L"\\" + name, to);
}

// The in-process control of one loaded copy of the fake.
class Control {
 public:
  explicit Control(const std::wstring& dll_path) {
    HMODULE module = GetModuleHandleW(dll_path.c_str());
    if (!module) return;
    log_ = reinterpret_cast<const char* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, "FakeWebView2Log")));
    command_ = reinterpret_cast<void (*)(const char*)>(
        reinterpret_cast<void*>(GetProcAddress(module, "FakeWebView2Command")));
  }
  bool loaded() const { return log_ && command_; }

  void command(const nlohmann::json& c) const { command_(c.dump().c_str()); }

  std::vector<nlohmann::json> records() const {
    std::vector<nlohmann::json> out;
    std::string all = log_();
    size_t at = 0;
    while (at < all.size()) {
      size_t nl = all.find('\n', at);
      if (nl == std::string::npos) nl = all.size();
      auto j = nlohmann::json::parse(all.substr(at, nl - at), nullptr, false);
      if (!j.is_discarded()) out.push_back(j);
      at = nl + 1;
    }
    return out;
  }

  // The records of one call, in order.
  std::vector<nlohmann::json> calls(const std::string& name) const {
    std::vector<nlohmann::json> out;
    for (auto& r : records())
      if (r.value("call", "") == name) out.push_back(r);
    return out;
  }

 private:
  const char* (*log_)() = nullptr;
  void (*command_)(const char*) = nullptr;
};

// Runs the thread's message loop until `done` holds or `ms` pass.
template <class Pred>
bool pump_until(Pred done, DWORD ms = 20000) {
  const ULONGLONG deadline = GetTickCount64() + ms;
  MSG msg;
  while (!done()) {
    if (GetTickCount64() > deadline) return false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done()) break;
    MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return true;
}

}  // namespace veilora::fake
