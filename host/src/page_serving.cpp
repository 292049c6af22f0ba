#include "page_serving.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace veilora {

std::optional<std::string> brotli_decode(std::span<const unsigned char> stream) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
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
    result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out,
                                           nullptr);
    written = out.size() - available_out;
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
    out.resize(out.size() * 2);
  }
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
  return std::string(PAGE_ASSET_KEY);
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

}  // namespace veilora
