// The single-instance hand-off as a later copy (or any local process of the
// same user) sends it: an 8-byte frame header, then the payload.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "shell/handoff.hpp"

using namespace veilora::shell;
using namespace veilora::shell::handoff;

namespace {

void check_decoded(const Handoff& decoded) {
  FUZZ_CHECK(is_valid_utf8(decoded.working_folder));
  for (const auto& argument : decoded.arguments) FUZZ_CHECK(is_valid_utf8(argument));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (size >= FRAME_HEADER_SIZE) {
    std::array<std::uint8_t, FRAME_HEADER_SIZE> raw{};
    for (std::size_t i = 0; i < FRAME_HEADER_SIZE; ++i) raw[i] = data[i];
    const FrameHeader header = decode_frame_header(raw);
    FUZZ_CHECK(encode_frame_header(header) == raw);
    const std::string_view payload = bytes.substr(FRAME_HEADER_SIZE);
    if (auto decoded = decode_payload(header.kind, payload)) {
      FUZZ_CHECK(header.kind == PAYLOAD_KIND || header.kind == LEGACY_PAYLOAD_KIND);
      check_decoded(*decoded);
    }
    const std::string frame = encode_frame(header.kind, payload);
    FUZZ_CHECK(frame.size() == FRAME_HEADER_SIZE + payload.size());
  }

  // The whole input as either payload form.
  for (std::uint32_t kind : {PAYLOAD_KIND, LEGACY_PAYLOAD_KIND}) {
    auto decoded = decode_payload(kind, bytes);
    FUZZ_CHECK(decoded.has_value() == (size <= MAX_PAYLOAD));
    if (!decoded) continue;
    check_decoded(*decoded);
    if (kind == LEGACY_PAYLOAD_KIND) continue;
    // What the receiver took, sent again, arrives the same.
    const std::string again = encode_payload(decoded->working_folder, decoded->arguments);
    if (again.size() <= MAX_PAYLOAD && is_valid_utf8(bytes)) FUZZ_CHECK(again == bytes);
    auto redecoded = decode_payload(PAYLOAD_KIND, again);
    FUZZ_CHECK(redecoded.has_value());
    if (again.size() == to_valid_utf8(bytes).size()) FUZZ_CHECK(*redecoded == *decoded);
  }

  // A sender's own texts, whatever their bytes, stay within the limit.
  const std::size_t cut = size / 2;
  const std::string sent = encode_payload(bytes.substr(0, cut), {std::string(bytes.substr(cut)), "x"}, 64);
  FUZZ_CHECK(sent.size() <= 64);
  FUZZ_CHECK(is_valid_utf8(sent));
  return 0;
}
