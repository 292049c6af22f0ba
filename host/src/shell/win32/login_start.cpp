// Starting at login: the Run value of the user's own key, and the state the
// system's start-up list keeps beside it (StartupApproved).
#include <windows.h>

#include <string>
#include <vector>

#include "autostart.hpp"
#include "text.hpp"
#include "wide.hpp"
#include "login_start.hpp"
#include "win32_app.hpp"

namespace veilora::shell::win32 {
namespace {

std::wstring key(std::string_view name) {
  return widen(name);
}

bool run_value_present() {
  DWORD size = 0;
  return RegGetValueW(HKEY_CURRENT_USER, key(RUN_KEY).c_str(), key(RUN_VALUE_NAME).c_str(), RRF_RT_REG_SZ,
                      nullptr, nullptr, &size) == ERROR_SUCCESS;
}

std::string approval_bytes() {
  DWORD size = 0;
  const std::wstring path = key(STARTUP_APPROVED_KEY), name = key(RUN_VALUE_NAME);
  if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_BINARY, nullptr, nullptr,
                   &size) != ERROR_SUCCESS ||
      size == 0) {
    return {};
  }
  std::string bytes(size, '\0');
  if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_BINARY, nullptr, bytes.data(),
                   &size) != ERROR_SUCCESS) {
    return {};
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace

Result<bool> read_login_start() {
  return run_value_present() && !startup_approved_off(approval_bytes());
}

Status write_login_start(bool on) {
  const std::wstring run = key(RUN_KEY), name = key(RUN_VALUE_NAME);
  if (!on) {
    const LSTATUS removed = RegDeleteKeyValueW(HKEY_CURRENT_USER, run.c_str(), name.c_str());
    if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
      return make_error("cannot remove the Run value: " + std::to_string(removed));
    }
    return {};
  }
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return make_error(describe_last_error("GetModuleFileNameW"));
  const std::wstring value = widen(run_value(narrow(std::wstring_view(path.data(), length)).value_or("")));
  const LSTATUS written = RegSetKeyValueW(HKEY_CURRENT_USER, run.c_str(), name.c_str(), REG_SZ, value.c_str(),
                                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (written != ERROR_SUCCESS) return make_error("cannot write the Run value: " + std::to_string(written));
  // Turned on here after the user turned it off in the system's list: the
  // newer choice wins, so the entry the list keeps goes.
  if (startup_approved_off(approval_bytes())) {
    (void)RegDeleteKeyValueW(HKEY_CURRENT_USER, key(STARTUP_APPROVED_KEY).c_str(), name.c_str());
  }
  return {};
}

}  // namespace veilora::shell::win32

namespace veilora::shell::win32 {

Result<bool> Win32App::login_start() {
  return read_login_start();
}

Status Win32App::set_login_start(bool on) {
  return write_login_start(on);
}

}  // namespace veilora::shell::win32
