// Bringing the main window forward and starting a lock.
#include <gtest/gtest.h>

#include "activation.hpp"
#include "commands.hpp"
#include "lock_policy.hpp"
#include "page_bridge.hpp"
#include "identity.hpp"
#include "recording_shell.hpp"

namespace veilora {
namespace {

using testing::RecordingShell;
using Log = std::vector<std::string>;

const std::string TRIGGER = "main: eval " + std::string(LOCK_TRIGGER_SCRIPT);
const Log FORWARD{"main: to_current_desktop", "main: show", "main: unminimize", "main: focus"};
const std::string MASK_OUT_OF_VIEW = "main: cover 109,115,129 out_of_view";

Log joined(std::initializer_list<Log> parts) {
  Log all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(Activation, ShowMainWindowCoversItOutOfViewThenFetchesShowsRestoresFocusesDroppingErrors) {
  // The cover takes the colour of what the page will show: the mask while
  // locked, the page's background otherwise.
  const std::pair<bool, std::string> cases[] = {{false, "main: cover 242,244,247 out_of_view"},
                                                {true, MASK_OUT_OF_VIEW}};
  for (const auto& [locked, cover] : cases) {
    RecordingShell app;
    auto& window = app.add_window("main");
    window.failing = {"cover", "to_current_desktop", "show", "unminimize"};
    main_lock_keeper().reported(locked);
    show_main_window(app);
    EXPECT_EQ(app.log, joined({{cover}, FORWARD})) << "locked " << locked;
  }
  main_lock_keeper().reported(false);
}

TEST(Activation, LockNowLocksThePageWhereTheWindowIsAndBringsItForwardOnlyOnceThePageRanTheTrigger) {
  RecordingShell app;
  auto& window = app.add_window("main");
  // A failing step does not hold back the lock.
  window.failing = {"dismiss_page_dialog", "cover"};
  lock_now(app);
  const Log locking{"main: dismiss_page_dialog", MASK_OUT_OF_VIEW, TRIGGER};
  EXPECT_EQ(app.log, locking) << "nothing shown before the page answers";
  EXPECT_EQ(app.run_evaluated(), 1u);
  EXPECT_EQ(app.log, joined({locking, FORWARD}));
}

TEST(Activation, AHiddenWindowIsShownOnlyOnceFullScreenAndOnTopAreAskedFor) {
  // The road of a hotkey lock from the tray: the page's report of the lock
  // arrives before its answer to the trigger.
  RecordingShell app;
  app.add_window("main");
  LockKeeper keeper;
  keeper.reported(false);
  lock_now(app);
  ASSERT_TRUE(handle_command(app, {"set_lock_state", {{"locked", true}}}, keeper).ok);
  app.run_evaluated();
  const Log expected =
      joined({{"main: dismiss_page_dialog", MASK_OUT_OF_VIEW, TRIGGER},
              {"main: cover 109,115,129 always", "main: always_on_top on", "main: fullscreen on",
               "main: skip_taskbar on", "main: all_desktops on", "main: show", "main: focus"},
              FORWARD});
  EXPECT_EQ(app.log, expected);
}

TEST(Activation, AnEvaluationThatCannotStartBringsTheWindowForwardAtOnce) {
  RecordingShell app;
  app.add_window("main").failing = {"eval"};
  lock_now(app);
  EXPECT_EQ(app.evaluated.size(), 0u);
  EXPECT_EQ(app.log, joined({{"main: dismiss_page_dialog", MASK_OUT_OF_VIEW, TRIGGER}, FORWARD}));
}

TEST(Activation, WithoutAMainWindowNothingHappens) {
  RecordingShell app;
  app.add_window("other");
  show_main_window(app);
  lock_now(app);
  EXPECT_TRUE(app.log.empty());
  EXPECT_EQ(app.run_evaluated(), 0u);
}

TEST(BridgeScript, ReachesThePageSideApiObjectByItsName) {
  // The bridge reads the object the shell puts on the page.
  EXPECT_NE(lock_bridge_script().find("window." + std::string(API_GLOBAL) + ";"), std::string::npos);
}

}  // namespace
}  // namespace veilora
