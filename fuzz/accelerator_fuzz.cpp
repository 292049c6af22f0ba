// The hotkey facility's accelerator syntax.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "shell/accelerator.hpp"

using namespace veilora::shell;

// Takes the raw input as an accelerator's text and holds the parser to its contract: a rejected
// text comes with a message, an accepted one has a key and modifiers within the low four bits, and
// its normal form parses back to the same key, modifiers, id and normal form.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_accelerator(text);
  if (!parsed) {
    FUZZ_CHECK(!parsed.error().message.empty());
    return 0;
  }
  FUZZ_CHECK(!parsed->key.empty());
  FUZZ_CHECK((parsed->modifiers & ~0xFu) == 0);
  // One spelling per accelerator: its normal form reads back as the same.
  const std::string normal = parsed->normalized();
  auto again = parse_accelerator(normal);
  FUZZ_CHECK(static_cast<bool>(again));
  FUZZ_CHECK(again->modifiers == parsed->modifiers && again->key == parsed->key);
  FUZZ_CHECK(again->normalized() == normal);
  FUZZ_CHECK(again->id() == parsed->id());
  return 0;
}
