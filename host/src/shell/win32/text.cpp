#include "text.hpp"

#include <cstdio>

#include "shell/utf8.hpp"

namespace veilora::shell::win32 {

std::string narrow_replacing(std::wstring_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t unit = static_cast<char16_t>(utf16[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size()) {
      const char32_t low = static_cast<char16_t>(utf16[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        shell::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    shell::append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : unit);
  }
  return out;
}

namespace {

std::string describe_code(std::string_view what, DWORD code, std::string number) {
  std::string text = std::string(what) + " failed (error " + number;
  wchar_t* message = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  if (n && message) {
    std::wstring_view system(message, n);
    while (!system.empty() && (system.back() == L'\n' || system.back() == L'\r' || system.back() == L' ' ||
                               system.back() == L'.')) {
      system.remove_suffix(1);
    }
    if (!system.empty()) text += ": " + narrow_replacing(system);
  }
  if (message) LocalFree(message);
  return text + ")";
}

}  // namespace

std::string describe_error(std::string_view what, DWORD code) {
  return describe_code(what, code, std::to_string(code));
}

std::string hresult_text(std::string_view what, HRESULT result) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(static_cast<DWORD>(result)));
  return describe_code(what, static_cast<DWORD>(result), hex);
}

std::string describe_last_error(std::string_view what) {
  return describe_error(what, GetLastError());
}

}  // namespace veilora::shell::win32
