// The Windows pieces of the guard while away, under wine: the wrapping idle
// time, and the Run value as the system's own reg tool reads it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "autostart.hpp"
#include "shell/win32/away_window.hpp"
#include "shell/win32/login_start.hpp"

namespace veilora::shell::win32 {
namespace {

TEST(IdleTime, TheTickDifferenceSurvivesTheCounterWrapping) {
  EXPECT_EQ(idle_time(1000, 61000).count(), 60000);
  EXPECT_EQ(idle_time(0xFFFFFFF0u, 0x10u).count(), 32);
  EXPECT_EQ(idle_time(0, 0).count(), 0);
}

std::string reg_query(const std::wstring& key, const std::wstring& value) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return "no pipe";
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdOutput = write;
  start.hStdError = write;
  PROCESS_INFORMATION process{};
  std::wstring command = L"reg.exe query \"HKCU\\" + key + L"\" /v " + value;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &start, &process)) {
    CloseHandle(read);
    CloseHandle(write);
    return "no reg";
  }
  CloseHandle(write);
  std::string out;
  char buffer[512];
  DWORD n = 0;
  while (ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(read);
  return out;
}

TEST(LoginStart, TheRunValueIsWrittenReadAndRemovedAndTurnedOffInTheListReadsOff) {
  const std::wstring run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::wstring approved =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
  ASSERT_TRUE(write_login_start(false).ok());
  ASSERT_TRUE(read_login_start().ok());
  EXPECT_FALSE(*read_login_start());

  ASSERT_TRUE(write_login_start(true).ok());
  EXPECT_TRUE(*read_login_start());
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  char narrow_exe[MAX_PATH * 3];
  WideCharToMultiByte(CP_UTF8, 0, exe, -1, narrow_exe, sizeof narrow_exe, nullptr, nullptr);
  const std::string shown = reg_query(run, L"Veilora");
  EXPECT_NE(shown.find("REG_SZ"), std::string::npos) << shown;
  EXPECT_NE(shown.find(run_value(narrow_exe)), std::string::npos) << shown;

  // Turned off in the system's start-up list: the Run value stays, and reads off.
  const BYTE off[12] = {3, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, approved.c_str(), L"Veilora", REG_BINARY, off, sizeof off),
            ERROR_SUCCESS);
  EXPECT_FALSE(*read_login_start());
  EXPECT_NE(reg_query(run, L"Veilora").find("REG_SZ"), std::string::npos);
  // Turned on again here, the newer choice wins.
  ASSERT_TRUE(write_login_start(true).ok());
  EXPECT_TRUE(*read_login_start());

  ASSERT_TRUE(write_login_start(false).ok());
  EXPECT_FALSE(*read_login_start());
  EXPECT_EQ(reg_query(run, L"Veilora").find("REG_SZ"), std::string::npos);
}

}  // namespace
}  // namespace veilora::shell::win32
