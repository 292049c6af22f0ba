#pragma once
// UTF-8 (the program's text) to and from UTF-16 (the text of the wide Win32
// calls).

#include <optional>
#include <string>
#include <string_view>

namespace veilora::shell::win32 {

// Ill-formed UTF-8 turns into U+FFFD, one per maximal subpart, as everywhere
// else in the program.
std::wstring widen(std::string_view utf8);

// Nothing when `text` holds an unpaired surrogate.
std::optional<std::string> narrow(std::wstring_view text);

}  // namespace veilora::shell::win32
