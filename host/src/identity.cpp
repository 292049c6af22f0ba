#include "identity.hpp"

#include <brotli/decode.h>

#include <array>

#include "identity_config.hpp"

extern const unsigned char veilora_page_br[];
extern const std::size_t veilora_page_br_size;

#define VEILORA_ICON(n)                          \
  extern const unsigned char veilora_icon_##n[]; \
  extern const std::size_t veilora_icon_##n##_size;
VEILORA_ICON(16)
VEILORA_ICON(24)
VEILORA_ICON(32)
VEILORA_ICON(48)
VEILORA_ICON(64)
VEILORA_ICON(128)
VEILORA_ICON(256)
#undef VEILORA_ICON

namespace veilora {

inline constexpr std::string_view PAGE_KEY = "/index.html";

shell::Identity identity() {
  return {VEILORA_PRODUCT_NAME, VEILORA_VERSION, VEILORA_IDENTIFIER, VEILORA_DESCRIPTION,
          VEILORA_PACKAGE_NAME};
}

shell::Origin origin() { return {std::string(ORIGIN_SCHEME), std::string(ORIGIN_HOST)}; }

std::span<const Asset> embedded_assets() {
  static const std::array<Asset, 1> table{
      Asset{PAGE_KEY, {veilora_page_br, veilora_page_br_size}},
  };
  return table;
}

std::optional<std::string> brotli_decode(std::span<const unsigned char> stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  // Start at the stored length and grow: the page compresses to about a third.
  std::string out(std::max<std::size_t>(stream.size(), 64), '\0');
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t written = 0;
  BrotliDecoderResult result;
  for (;;) {
    std::size_t available_out = out.size() - written;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + written);
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out,
                                           nullptr);
    written = out.size() - available_out;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
    out.resize(out.size() * 2);
  }
  BrotliDecoderDestroyInstance(state);
  // Trailing bytes after the end of the stream also make it invalid.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  out.resize(written);
  return out;
}

std::optional<std::string> find_asset(std::span<const Asset> table, std::string_view key) {
  for (const auto& asset : table) {
    if (asset.key == key) return brotli_decode(asset.brotli);
  }
  return std::nullopt;
}

std::string asset_key_for_path(std::string_view /*path*/) {
  // The root, the page itself and every other path, with or without query
  // and fragment, name the one page.
  return std::string(PAGE_KEY);
}

shell::PageResponse answer_page_request(std::span<const Asset> table, const shell::PageRequest& request) {
  shell::PageResponse response;
  auto body = find_asset(table, asset_key_for_path(request.path));
  if (!body) return response;  // 404, empty body
  response.status = 200;
  response.content_type = "text/html";
  response.headers.emplace_back("Access-Control-Allow-Origin", request.requester_origin);
  response.body = std::move(*body);
  return response;
}

shell::Icon default_icon() {
  struct Raw {
    int size;
    const unsigned char* data;
    std::size_t length;
  };
  const Raw raws[] = {
      {16, veilora_icon_16, veilora_icon_16_size},    {24, veilora_icon_24, veilora_icon_24_size},
      {32, veilora_icon_32, veilora_icon_32_size},    {48, veilora_icon_48, veilora_icon_48_size},
      {64, veilora_icon_64, veilora_icon_64_size},    {128, veilora_icon_128, veilora_icon_128_size},
      {256, veilora_icon_256, veilora_icon_256_size},
  };
  shell::Icon icon;
  for (const auto& raw : raws) {
    // A damaged image is left out rather than shown garbled.
    if (raw.length != static_cast<std::size_t>(raw.size) * raw.size * 4) continue;
    icon.images.push_back({raw.size, raw.size, {raw.data, raw.data + raw.length}});
  }
  return icon;
}

shell::AppContext app_context() {
  shell::AppContext context;
  context.identity = identity();
  context.origin = origin();
  context.page = [](const shell::PageRequest& request) {
    return answer_page_request(embedded_assets(), request);
  };
  context.default_icon = default_icon();
  context.api_global = std::string(API_GLOBAL);
  return context;
}

}  // namespace veilora
