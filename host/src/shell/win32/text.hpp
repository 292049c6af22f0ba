#pragma once
// UTF-8 (the program's text) and UTF-16 (Windows' text), and error texts.

#include <windows.h>

#include <string>
#include <string_view>

namespace veilora::shell::win32 {

// UTF-8 to UTF-16; each malformed sequence becomes U+FFFD.
std::wstring widen(std::string_view utf8);
// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// "<what> failed (error <code>: <system text>)".
std::string describe_error(std::string_view what, DWORD code);
// describe_error with GetLastError().
std::string describe_last_error(std::string_view what);

}  // namespace veilora::shell::win32
