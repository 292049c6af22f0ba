#pragma once
// The single-instance hand-off, platform-neutral part: the timing, the
// payload codec and the stream wire frame. Every backend's single-instance
// facility uses this one codec; each backend names the objects the copies
// meet by itself (gtk/handoff_names.hpp, win32/handoff_names.hpp).
//
// Payload (form PAYLOAD_KIND): UTF-8 without terminator, the sender's working
// folder, then for each argument (the program's own path first) one NUL byte
// and the argument. The receiver also accepts LEGACY_PAYLOAD_KIND: cut at the
// first NUL, split at '|', the working folder first as well. Any other kind
// is answered and ignored.
//
// Stream wire format (the Linux socket), one hand-off per connection:
//   sender   -> kind   (4 bytes, little-endian)
//               length (4 bytes, little-endian, the payload's size in bytes)
//               payload (length bytes)
//   receiver -> one byte ANSWER once the hand-off is handled (also for an
//               ignored kind or an oversize length), then closes.
// A receiver reads at most MAX_PAYLOAD payload bytes; a longer frame is
// answered without being read or handled.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utf8.hpp"

namespace veilora::shell::handoff {

inline constexpr std::uint32_t PAYLOAD_KIND = 1543;
inline constexpr std::uint32_t LEGACY_PAYLOAD_KIND = 1542;
// The same payload as PAYLOAD_KIND, asking the running copy to lock. A copy
// that predates it answers it and does nothing else.
inline constexpr std::uint32_t LOCK_PAYLOAD_KIND = 1544;

// A later copy looks for the receiver at most this often, pausing after each
// miss, then waits this long for the answer.
inline constexpr int RECEIVER_LOOKUPS = 40;
inline constexpr std::chrono::milliseconds LOOKUP_PAUSE{25};
inline constexpr std::chrono::milliseconds ANSWER_TIMEOUT{10'000};

inline constexpr std::size_t MAX_PAYLOAD = std::size_t{64} * 1024;
inline constexpr std::size_t FRAME_HEADER_SIZE = 8;
inline constexpr std::uint8_t ANSWER = 1;

// What the receiver hands to the callback.
struct Handoff {
  std::string working_folder;
  std::vector<std::string> arguments;
  bool lock = false;  // LOCK_PAYLOAD_KIND: a lock, not a show

  bool operator==(const Handoff&) const = default;
};

// Text is made valid UTF-8 with one U+FFFD per maximal subpart of an
// ill-formed sequence (the Unicode recommended practice).
using shell::to_valid_utf8;

// The PAYLOAD_KIND payload; folder and arguments are made valid UTF-8 first.
// Arguments that would take it past `limit` bytes are left off, so the
// receiver still takes the hand-off (a folder alone past it is left empty).
std::string encode_payload(std::string_view working_folder, const std::vector<std::string>& arguments,
                           std::size_t limit = MAX_PAYLOAD);

// The hand-off carried by a payload of `kind`; nothing for a kind the
// receiver ignores or a payload over MAX_PAYLOAD.
std::optional<Handoff> decode_payload(std::uint32_t kind, std::string_view payload);

struct FrameHeader {
  std::uint32_t kind = 0;
  std::uint32_t length = 0;
};

std::array<std::uint8_t, FRAME_HEADER_SIZE> encode_frame_header(FrameHeader header);
FrameHeader decode_frame_header(const std::array<std::uint8_t, FRAME_HEADER_SIZE>& bytes);

// Header and payload, ready to write.
std::string encode_frame(std::uint32_t kind, std::string_view payload);

}  // namespace veilora::shell::handoff
