#pragma once
// Whether the data folder can keep what the page writes. The web view writes
// the page's storage to the profile a moment after the page does, and a
// write the disk refuses is lost without a word to the page: the page asks
// here before it tells the user that a change is saved.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace veilora {

// The command the page asks it with; answered {"kept": true|false}.
inline constexpr std::string_view CMD_PROFILE_STATUS = "profile_status";

// Room the web view needs to write a changed value of the page's storage
// (its database pages and journal), with some to spare.
inline constexpr std::uintmax_t PROFILE_MIN_FREE_BYTES = std::uintmax_t{256} * 1024;

struct ProfileRoom {
  std::optional<std::uintmax_t> available;  // bytes free to this user; nothing when unknown
  bool takes_writes = true;                 // a probe file could be written there now
};

// A folder that takes no write, or has less than PROFILE_MIN_FREE_BYTES free,
// keeps nothing; free space that cannot be read is not taken for none.
bool profile_keeps_writes(const ProfileRoom& room);

// The folder's file system as it is now.
ProfileRoom read_profile_room(const std::string& folder);

// The answer to CMD_PROFILE_STATUS for the data folder `folder`.
shell::CommandAnswer profile_status(const std::string& folder);

}  // namespace veilora
