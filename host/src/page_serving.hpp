#pragma once
// Serving the embedded page: the asset table's form, brotli decoding, and the
// answer to every request for the program's origin.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace veilora {

// The key of the one asset, the page.
inline constexpr std::string_view PAGE_ASSET_KEY = "/index.html";

// One entry of the build-time asset table: a key ("/index.html") and its
// brotli stream.
struct Asset {
  std::string_view key;
  std::span<const unsigned char> brotli;
};

// Decodes a brotli stream; nothing when it does not decode completely.
std::optional<std::string> brotli_decode(std::span<const unsigned char> stream);

// The decompressed bytes for `key`, or nothing when the key is missing or its
// stream does not decode.
std::optional<std::string> find_asset(std::span<const Asset> table, std::string_view key);

// Every path of the origin names the page; query and fragment play no part.
std::string asset_key_for_path(std::string_view path);

// The page request handler over a table: 200 with the page as text/html and
// the requester's origin allowed, else 404 with an empty body. The page is
// decoded anew for every request.
shell::PageResponse answer_page_request(std::span<const Asset> table, const shell::PageRequest& request);

}  // namespace veilora
