#pragma once
// The program's fixed identity, its origin, the embedded page's table and its icon.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "page_serving.hpp"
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

// The table built into the executable: the page under PAGE_ASSET_KEY.
std::span<const Asset> embedded_assets();

// The default icon built into the executable (may be empty).
shell::Icon default_icon();

// Everything handed to the shell's build step.
shell::AppContext app_context();

}  // namespace veilora
