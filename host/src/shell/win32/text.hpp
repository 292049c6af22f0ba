#pragma once
// Text for the wide Win32 calls (wide.hpp) and error texts.

#include <windows.h>

#include <string>
#include <string_view>

#include "wide.hpp"

namespace veilora::shell::win32 {

// UTF-16 to UTF-8, each unpaired surrogate turned into U+FFFD: for text
// that is passed on whatever it holds (a command line, a system message).
std::string narrow_replacing(std::wstring_view utf16);

// "<what> failed (error <code>: <system text>)".
std::string describe_error(std::string_view what, DWORD code);
// describe_error with GetLastError().
std::string describe_last_error(std::string_view what);
// A COM call's failure: "<what> failed (error 0x<8 hex digits>: <system text>)".
std::string hresult_text(std::string_view what, HRESULT result);

}  // namespace veilora::shell::win32
