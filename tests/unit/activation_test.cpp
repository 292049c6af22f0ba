// Bringing the main window forward and starting a lock.
#include <gtest/gtest.h>

#include "activation.hpp"
#include "page_bridge.hpp"
#include "identity.hpp"
#include "recording_shell.hpp"

namespace veilora {
namespace {

using testing::RecordingShell;
using Log = std::vector<std::string>;

TEST(Activation, ShowMainWindowFetchesShowsRestoresFocusesInOrderGoingOnPastErrors) {
  RecordingShell app;
  auto& window = app.add_window("main");
  window.failing = {"to_current_desktop", "show", "unminimize"};
  show_main_window(app);
  EXPECT_EQ(app.log, (Log{"main: to_current_desktop", "main: show", "main: unminimize", "main: focus"}));
}

TEST(Activation, LockNowCancelsAPageDialogThenClicksTheLockButtonAfterBringingTheWindowForward) {
  RecordingShell app;
  auto& window = app.add_window("main");
  // A failing step does not hold back the lock.
  window.failing = {"dismiss_page_dialog"};
  lock_now(app);
  EXPECT_EQ(app.log, (Log{"main: to_current_desktop", "main: show", "main: unminimize", "main: focus",
                          "main: dismiss_page_dialog",
                          // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one script over two lines
                          "main: eval (function(){var b=document.getElementById('btnLock'); "
                          "if(b){b.click();}})();"}));
}

TEST(Activation, WithoutAMainWindowNothingHappens) {
  RecordingShell app;
  app.add_window("other");
  show_main_window(app);
  lock_now(app);
  EXPECT_TRUE(app.log.empty());
}

TEST(BridgeScript, ReachesThePageSideApiObjectByItsName) {
  // The bridge reads the object the shell puts on the page.
  EXPECT_NE(lock_bridge_script().find("window." + std::string(API_GLOBAL) + ";"), std::string::npos);
}

}  // namespace
}  // namespace veilora
