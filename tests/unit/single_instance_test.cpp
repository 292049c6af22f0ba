// The running copy's answer to a second start.
#include <gtest/gtest.h>

#include "recording_shell.hpp"
#include "single_instance.hpp"

namespace veilora {
namespace {

using Log = std::vector<std::string>;

TEST(Handoff, BringsTheMainWindowForwardWithoutLockingWhateverItWasGiven) {
  testing::RecordingShell app;
  app.add_window("main");
  handle_handoff(app, {"/usr/bin/veilora", "--lock", "file.txt"}, "/somewhere");
  handle_handoff(app, {}, "");
  // The cover comes before show, so it is asked for while the window may still be hidden. The two
  // calls differ in arguments, "--lock" included, yet must give the same lines.
  const Log forward{"main: cover 242,244,247 out_of_view", "main: to_current_desktop", "main: show",
                    "main: unminimize", "main: focus"};
  Log twice = forward;
  // The whole log is compared, so any further operation would fail the test.
  twice.insert(twice.end(), forward.begin(), forward.end());
  EXPECT_EQ(app.log, twice);
}

TEST(Handoff, BeforeTheMainWindowExistsChangesNothing) {
  testing::RecordingShell app;
  handle_handoff(app, {"/usr/bin/veilora"}, "/");
  EXPECT_TRUE(app.log.empty());
}

}  // namespace
}  // namespace veilora
