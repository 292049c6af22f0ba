// The lock hotkey against the recording shell: what it registers, what its
// handler does with each event, and the one line a failed registration leaves.
#include "hotkey.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activation.hpp"
#include "page_bridge.hpp"
#include "recording_shell.hpp"

namespace veilora {
namespace {

using testing::RecordingShell;

std::vector<std::string> lock_steps() {
  // lock_now up to the trigger; the window comes forward once the page has run it.
  return {"main: dismiss_page_dialog", "main: cover 109,115,129 out_of_view",
          "main: eval " + std::string(LOCK_TRIGGER_SCRIPT)};
}

class LockHotkeyTest : public ::testing::Test {
 protected:
  void SetUp() override { shell.add_window("main"); }

  // Registers the hotkey and returns the handler the shell was given.
  const shell::ShortcutHandler& registered() {
    register_lock_hotkey(shell);
    EXPECT_EQ(shell.shortcuts.size(), 1u);
    return shell.shortcuts.at(0).second;
  }

  RecordingShell shell;
};

TEST_F(LockHotkeyTest, RegistersCtrlAltLOnceAndSilently) {
  ::testing::internal::CaptureStderr();
  register_lock_hotkey(shell);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(shell.shortcuts.size(), 1u);
  EXPECT_EQ(shell.shortcuts[0].first, "ctrl+alt+l");
  // A desktop that binds shortcuts itself knows it by this name.
  EXPECT_EQ(shell.shortcut_infos.at(0).name, "lock");
  EXPECT_FALSE(shell.shortcut_infos.at(0).description.empty());
  EXPECT_TRUE(shell.log.empty()) << "registering must not touch the window";
}

// The handler neither looks at the shortcut nor at the id, and acts on its own
// application handle whatever App it is called with.
TEST_F(LockHotkeyTest, EveryPressLocksThroughTheHandlersOwnApp) {
  const auto& handler = registered();
  RecordingShell other;
  other.add_window("main");
  struct Case {
    std::string shortcut;
    std::uint32_t id;
  };
  for (const Case& c : {Case{"ctrl+alt+l", 181084595u}, Case{"something+else", 0u}}) {
    SCOPED_TRACE(c.shortcut);
    shell.log.clear();
    handler(other, c.shortcut, shell::ShortcutEvent{c.id, shell::ShortcutState::Pressed});
    EXPECT_EQ(shell.log, lock_steps());
    EXPECT_TRUE(other.log.empty());
  }
}

TEST_F(LockHotkeyTest, ReleaseDoesNothing) {
  const auto& handler = registered();
  const shell::ShortcutEvent released{1, shell::ShortcutState::Released};
  handler(shell, "ctrl+alt+l", released);
  EXPECT_EQ(shell.run_posted(), 0u);
  EXPECT_TRUE(shell.log.empty());
}

TEST_F(LockHotkeyTest, FailedRegistrationWritesExactlyOneLineAndGoesOn) {
  shell.shortcut_error = "ctrl+alt+l is already grabbed by another program";
  ::testing::internal::CaptureStderr();
  register_lock_hotkey(shell);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "global shortcut unavailable: ctrl+alt+l is already grabbed by another program\n");
  EXPECT_EQ(shell.shortcuts.size(), 1u) << "a failed registration is not tried again";
  EXPECT_TRUE(shell.log.empty());
}

// A desktop that refuses the shortcut only later (it asked the user first)
// leaves the same one line as a refusal at once, and locks nothing.
TEST_F(LockHotkeyTest, ShortcutRefusedLaterWritesTheSameOneLine) {
  const auto& handler = registered();
  ::testing::internal::CaptureStderr();
  shell::ShortcutEvent refused{1, shell::ShortcutState::Unavailable};
  refused.reason = "the desktop portal refused the shortcut";
  handler(shell, "ctrl+alt+l", refused);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "global shortcut unavailable: the desktop portal refused the shortcut\n");
  EXPECT_EQ(shell.run_posted(), 0u);
  EXPECT_TRUE(shell.log.empty());
}

}  // namespace
}  // namespace veilora
