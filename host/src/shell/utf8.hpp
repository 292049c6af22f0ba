#pragma once
// UTF-8, decoded strictly: no overlong forms, no surrogates, nothing above
// U+10FFFF. Shared by every platform's code.

#include <optional>
#include <string>
#include <string_view>

namespace veilora::shell {

// Decodes the code point at `pos` and moves past it. For a malformed
// sequence it moves past the sequence's maximal subpart and yields nothing.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

bool is_valid_utf8(std::string_view text);

// `bytes` with each maximal subpart of a malformed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

// UTF-16 to UTF-8; nothing when it holds an unpaired surrogate.
std::optional<std::string> utf8_from_utf16(std::u16string_view text);

}  // namespace veilora::shell
