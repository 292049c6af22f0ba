/*
 * Decides whether a folder can keep new data by combining two measurements, free space and a trial
 * write, taken afresh on each status request.
 */
#include "profile_room.hpp"

#include <filesystem>
#include <system_error>

#include "data_folder.hpp"

namespace veilora {

// The limit itself is enough: 262144 bytes free pass, 262143 do not.
bool profile_keeps_writes(const ProfileRoom& room) {
  if (!room.takes_writes) return false;
  return !room.available || *room.available >= PROFILE_MIN_FREE_BYTES;
}

ProfileRoom read_profile_room(const std::string& folder) {
  ProfileRoom room;
  std::error_code error;
  // The error_code form reports a failure here instead of throwing.
  const auto space =
      std::filesystem::space(std::filesystem::path(std::u8string(folder.begin(), folder.end())), error);
  if (!error) room.available = space.available;
  room.takes_writes = probe_writable(folder, *native_data_folder_platform());
  return room;
}

shell::CommandAnswer profile_status(const std::string& folder) {
  return shell::CommandAnswer::success({{"kept", profile_keeps_writes(read_profile_room(folder))}});
}

}  // namespace veilora
