// A window asked to be on every virtual desktop follows the one in view;
// where the desktops cannot be read, nothing moves.
#include "virtual_desktops.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace veilora::shell::win32 {
namespace {

TEST(VirtualDesktops, OnlyAWindowOnEveryDesktopLeftOnAnotherFollows) {
  struct Case {
    bool on_every_desktop;
    std::optional<bool> on_current;
    bool follows;
    const char* what;
  };
  const Case cases[] = {
      {true, false, true, "locked, another desktop came into view"},
      {true, true, false, "locked, on the desktop in view"},
      {true, std::nullopt, false, "locked, no desktop manager (wine)"},
      {false, false, false, "unlocked on another desktop: left there"},
      {false, std::nullopt, false, "unlocked, no desktop manager"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(must_follow_desktop(c.on_every_desktop, c.on_current), c.follows) << c.what;
}

// Under wine there is no desktop manager: nothing is known, nothing moves.
TEST(VirtualDesktops, WithoutAManagerNothingIsKnownAndNothingMoves) {
  HWND desktop = GetDesktopWindow();
  if (on_current_desktop(desktop).has_value()) GTEST_SKIP() << "this system has a desktop manager";
  EXPECT_FALSE(move_to_current_desktop(desktop));
}

}  // namespace
}  // namespace veilora::shell::win32
