#include "handoff.hpp"

namespace veilora::shell::handoff {
namespace {

// Splits at every `separator`; the first piece is the folder.
Handoff split(std::string_view text, char separator) {
  Handoff handoff;
  std::size_t start = 0;
  std::size_t at = text.find(separator);
  handoff.working_folder = std::string(text.substr(0, at));
  while (at != std::string_view::npos) {
    start = at + 1;
    at = text.find(separator, start);
    handoff.arguments.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
  }
  return handoff;
}

void put_le32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get_le32(const std::uint8_t* in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
  return value;
}

}  // namespace

std::string encode_payload(std::string_view working_folder, const std::vector<std::string>& arguments,
                           std::size_t limit) {
  std::string payload = to_valid_utf8(working_folder);
  if (payload.size() > limit) payload.clear();
  for (const auto& argument : arguments) {
    const std::string piece = to_valid_utf8(argument);
    if (payload.size() + 1 + piece.size() > limit) break;
    payload += '\0';
    payload += piece;
  }
  return payload;
}

std::optional<Handoff> decode_payload(std::uint32_t kind, std::string_view payload) {
  if (payload.size() > MAX_PAYLOAD) return std::nullopt;
  if (kind == PAYLOAD_KIND) return split(to_valid_utf8(payload), '\0');
  if (kind == LOCK_PAYLOAD_KIND) {
    Handoff handoff = split(to_valid_utf8(payload), '\0');
    handoff.lock = true;
    return handoff;
  }
  if (kind == LEGACY_PAYLOAD_KIND) {
    return split(to_valid_utf8(payload.substr(0, payload.find('\0'))), '|');
  }
  return std::nullopt;
}

std::array<std::uint8_t, FRAME_HEADER_SIZE> encode_frame_header(FrameHeader header) {
  std::array<std::uint8_t, FRAME_HEADER_SIZE> bytes{};
  put_le32(bytes.data(), header.kind);
  put_le32(bytes.data() + 4, header.length);
  return bytes;
}

FrameHeader decode_frame_header(const std::array<std::uint8_t, FRAME_HEADER_SIZE>& bytes) {
  return {get_le32(bytes.data()), get_le32(bytes.data() + 4)};
}

std::string encode_frame(std::uint32_t kind, std::string_view payload) {
  const auto header = encode_frame_header({kind, static_cast<std::uint32_t>(payload.size())});
  std::string frame(header.begin(), header.end());
  frame.append(payload);
  return frame;
}

}  // namespace veilora::shell::handoff
