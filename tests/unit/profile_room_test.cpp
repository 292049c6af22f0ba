// Whether the data folder can keep the page's writes, and the page's question.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "profile_room.hpp"

namespace veilora {
namespace {

TEST(ProfileRoom, KeepsWritesOnlyWithRoomAndAWritableFolder) {
  // Room and a writable folder must both be there, and exactly PROFILE_MIN_FREE_BYTES is already
  // enough. Free space that could not be read does not count against the folder; only a known
  // shortage does.
  const struct {
    const char* name;
    ProfileRoom room;
    bool kept;
  } cases[] = {
      {"plenty of room", {std::uintmax_t{1} << 30, true}, true},
      {"just enough", {PROFILE_MIN_FREE_BYTES, true}, true},
      {"a few kilobytes left", {8 * 1024, true}, false},
      {"full", {0, true}, false},
      {"room, but the folder takes no write (read-only)", {std::uintmax_t{1} << 30, false}, false},
      {"free space unknown, the folder takes a write", {std::nullopt, true}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(profile_keeps_writes(c.room), c.kept);
  }
}

TEST(ProfileRoom, TheAnswerToThePageReadsTheRealFolder) {
  const std::string folder = ::testing::TempDir() + "veilora-profile-room";
  std::filesystem::create_directories(folder);
  // The expected `kept` is worked out from this reading instead of being written as true, so the
  // comparison also holds on a disk with less than PROFILE_MIN_FREE_BYTES free.
  const ProfileRoom room = read_profile_room(folder);
  ASSERT_TRUE(room.available.has_value());
  EXPECT_TRUE(room.takes_writes);
  const auto answer = profile_status(folder);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, (nlohmann::json{{"kept", profile_keeps_writes(room)}}));
  // The probe leaves nothing behind.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace veilora
