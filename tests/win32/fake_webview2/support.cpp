/*
 * Converts text between UTF-8 and UTF-16, reads environment variables and keeps the call log. A
 * record goes to memory first, then to a file whose path comes through env() and wide(). If that
 * file can't be opened, the memory copy remains.
 */
#include "support.hpp"

namespace fake {

// ---------------------------------------------------------------- text

std::string utf8(const wchar_t* w) {
  if (!w) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  // With length -1, n counts the terminator: "é" gives n = 3 and a two-byte string.
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, out.data(), n);
  return out;
}

std::string env(const char* name) {
  const DWORD n = GetEnvironmentVariableA(name, nullptr, 0);
  if (n == 0) return {};
  std::string value(n, '\0');
  // The first call counted the terminator, this one doesn't: "abc" gives 4, then 3.
  value.resize(GetEnvironmentVariableA(name, value.data(), n));
  return value;
}

std::mutex log_mutex;
std::string log_lines;
std::string log_snapshot;
std::atomic<long> live_objects{0};
std::atomic<long> held_handlers{0};

void record(json entry) {
  const std::string line = entry.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  // Held through the file write, so threads can't interleave and both logs keep one order.
  std::lock_guard<std::mutex> lock(log_mutex);
  log_lines += line;
  // Read once, at the first record; later changes to the variable have no effect.
  static const std::string path = env("VEILORA_FAKE_WEBVIEW2_LOG");
  if (path.empty()) return;
  HANDLE file = CreateFileW(wide(path).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace fake
