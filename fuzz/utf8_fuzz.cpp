// The strict UTF-8 decoder shared by the hand-off and the data-folder choice.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "shell/utf8.hpp"

using namespace veilora::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const bool valid = is_valid_utf8(bytes);
  const std::string repaired = to_valid_utf8(bytes);
  FUZZ_CHECK(is_valid_utf8(repaired));
  FUZZ_CHECK(valid == (repaired == bytes));
  FUZZ_CHECK(to_valid_utf8(repaired) == repaired);

  // Decoding moves forward every time and, re-encoded, gives the repaired text.
  std::string rebuilt;
  bool all_decoded = true;
  for (std::size_t pos = 0; pos < size;) {
    const std::size_t before = pos;
    auto code_point = next_code_point(bytes, pos);
    FUZZ_CHECK(pos > before && pos <= size);
    if (code_point) {
      FUZZ_CHECK(*code_point <= 0x10FFFF && !(*code_point >= 0xD800 && *code_point <= 0xDFFF));
      append_utf8(rebuilt, *code_point);
    } else {
      all_decoded = false;
      append_utf8(rebuilt, 0xFFFD);
    }
  }
  FUZZ_CHECK(all_decoded == valid);
  FUZZ_CHECK(rebuilt == repaired);
  return 0;
}
