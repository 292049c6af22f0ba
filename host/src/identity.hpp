#pragma once
// The program's fixed identity, its origin, the embedded page and its icon.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace veilora {

// The page's local storage, and with it the stored PIN hash, belongs to this
// origin: it must never change.
inline constexpr std::string_view ORIGIN_SCHEME = "veilora";
inline constexpr std::string_view ORIGIN_HOST = "app";
// The global through which the page reaches the host's commands.
inline constexpr std::string_view API_GLOBAL = "__VEILORA__";

shell::Identity identity();
shell::Origin origin();

// One entry of the build-time asset table: a key ("/index.html") and its
// brotli stream.
struct Asset {
  std::string_view key;
  std::span<const unsigned char> brotli;
};

// The table built into the executable.
std::span<const Asset> embedded_assets();

// Decodes a brotli stream; nothing when it does not decode completely.
std::optional<std::string> brotli_decode(std::span<const unsigned char> stream);

// The decompressed bytes for `key`, or nothing when the key is missing or its
// stream does not decode.
std::optional<std::string> find_asset(std::span<const Asset> table, std::string_view key);

// Every path of the origin names the page; query and fragment play no part.
std::string asset_key_for_path(std::string_view path);

// The page request handler over a table.
shell::PageResponse answer_page_request(std::span<const Asset> table, const shell::PageRequest& request);

// The default icon built into the executable (may be empty).
shell::Icon default_icon();

// Everything handed to the shell's build step.
shell::AppContext app_context();

}  // namespace veilora
