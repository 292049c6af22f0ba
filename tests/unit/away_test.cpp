// The guard while away against the recording shell: which events lock, the
// order of a lock before sleep (lock, report, cover, paint, then ready), and
// the options as the tray shows and changes them.
#include "away.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "page_bridge.hpp"
#include "recording_shell.hpp"
#include "tray.hpp"

namespace veilora {
namespace {

namespace fs = std::filesystem;
using testing::RecordingShell;

// A sleep locks even when the page is locked already, because the sleep still has to wait for the
// window to cover and paint. The session lock and the idle time act only on an unlocked page.
TEST(AwayRules, WhichEventLocksWithWhichOptions) {
  Options defaults;
  Options all_on;
  all_on.lock_with_system = true;
  all_on.idle_lock_minutes = 5;
  Options all_off;
  all_off.lock_before_sleep = false;
  struct Case {
    AwayEvent event;
    // The row refers to the options rather than copying them, so the three objects above must
    // outlive the table.
    const Options& options;
    bool locked;
    bool locks;
  };
  const std::vector<Case> cases = {
      {AwayEvent::Sleep, defaults, false, true},     {AwayEvent::Sleep, defaults, true, true},
      {AwayEvent::Sleep, all_off, false, false},     {AwayEvent::SessionLock, defaults, false, false},
      {AwayEvent::SessionLock, all_on, false, true}, {AwayEvent::SessionLock, all_on, true, false},
      {AwayEvent::Idle, defaults, false, false},     {AwayEvent::Idle, all_on, false, true},
      {AwayEvent::Idle, all_on, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(locks_on(c.event, c.options, c.locked), c.locks)
        << static_cast<int>(c.event) << " locked " << c.locked;
  }
}

// Zero minutes means no idle lock. The tick difference relies on unsigned arithmetic: 0xFFFFFFFF -
// 9999 lies 10000 ticks before the wrap to 0, and 50000 ticks after it make 60000. Signed or wider
// arithmetic would lose this.
TEST(AwayRules, IdleTimeAndTheWrappingTickCounter) {
  Options options;
  EXPECT_EQ(idle_lock_after(options).count(), 0);
  options.idle_lock_minutes = 15;
  EXPECT_EQ(idle_lock_after(options), std::chrono::minutes(15));
  EXPECT_EQ(ticks_between(1000u, 61000u), 60000u);
  // Input 10 s before the counter wrapped, read 50 s after it.
  EXPECT_EQ(ticks_between(0xFFFFFFFFu - 9999u, 50000u), 60000u);
  EXPECT_EQ(ticks_between(5u, 5u), 0u);
}

// Joins a lock keeper, the guard and a recording shell without a real page or window system. Tests
// play the page through report() and the window through states(), then read what the guard asked
// for in shell.log.
class AwayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the test's name so that tests run side by side do not share settings.
    // Removing it first clears what an aborted run left behind.
    folder = fs::path(::testing::TempDir()) /
             ("veilora-away-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    window = &shell.add_window("main");
    shell.icon = shell::Icon{{shell::Image{1, 1, {1, 2, 3, 4}}}};
  }
  void TearDown() override { fs::remove_all(folder); }

  void start(const std::string& settings = {}) {
    // The temporary stream is destroyed at the end of this statement, so the settings are flushed
    // and closed before load() reads them.
    if (!settings.empty()) std::ofstream(folder / "settings.json") << settings;
    away.load(folder.string(), [this](std::string_view line) { lines.emplace_back(line); });
    away.start(shell, [this](std::string_view line) { lines.emplace_back(line); });
    // Start-up operations are dropped from the log so a test sees only what its own events cause.
    // The written lines, the tray menus and the idle times are kept.
    shell.log.clear();
  }
  void report(bool locked) {
    // The keeper learns the state before the guard is told of the report, so the guard finds both
    // in agreement.
    lock->reported(locked);
    away.lock_reported(shell, locked);
  }
  void states(bool shown, bool fullscreen) {
    shell::WindowStates s;
    s.shown = shown;
    s.fullscreen = fullscreen;
    // The event goes straight to the guard. The lock window policy, which other tests cover, does
    // not run here.
    away.window_event(*window, shell::WindowEvent(shell::WindowEventKind::StatesChanged, s));
  }
  // The submenu's items as the tray was last given them.
  std::map<std::string, bool> shown_checks() {
    // Flattens two levels below the top of the newest menu into one map from id to check mark, so
    // a switch and a radio choice one level deeper are looked up alike. Top-level items are left
    // out.
    std::map<std::string, bool> checks;
    const shell::Menu& menu = shell.tray_menus.back();
    for (const auto& item : menu.items) {
      for (const auto& child : item.children) {
        checks[child.id] = child.checked;
        for (const auto& radio : child.children) checks[radio.id] = radio.checked;
      }
    }
    return checks;
  }

  fs::path folder;
  RecordingShell shell;
  testing::RecordingWindow* window = nullptr;
  std::shared_ptr<LockKeeper> lock = std::make_shared<LockKeeper>();
  // Bound to the keeper above, so the keeper has to be declared first: members are built in
  // declaration order and destroyed in reverse.
  Away away{*lock};
  std::vector<std::string> lines;
  const std::string trigger = "main: eval " + std::string(LOCK_TRIGGER_SCRIPT);
};

// Readiness needs three steps in turn: the page reports the lock, the window is shown full screen,
// and a paint asked for after that has finished. The counter also shows that the sleep is answered
// once.
TEST_F(AwayTest, ASleepIsReadyOnlyOnceTheLockedWindowCoversAndHasPainted) {
  start();
  int ready = 0;
  shell.system_events.on_sleep(shell, [&ready] { ++ready; });
  ASSERT_FALSE(shell.log.empty());
  EXPECT_EQ(shell.log.back(), trigger) << "the lock goes through lock_now";
  report(true);
  states(true, false);
  EXPECT_EQ(ready, 0) << "not before the window is full screen";
  EXPECT_TRUE(window->painted.empty());
  states(true, true);
  ASSERT_EQ(window->painted.size(), 1u);
  EXPECT_EQ(ready, 0) << "not before it has painted";
  window->paint();
  EXPECT_EQ(ready, 1);
}

// The page has reported and the window covers before the sleep arrives, so no further report or
// state change will come. The guard must ask for the paint from the sleep event itself, or the
// sleep would never become ready.
TEST_F(AwayTest, ASleepOnAPageLockedAlreadyWaitsOnlyForThePaint) {
  start();
  report(true);
  states(true, true);
  int ready = 0;
  shell.system_events.on_sleep(shell, [&ready] { ++ready; });
  EXPECT_NE(std::find(shell.log.begin(), shell.log.end(), "main: when_painted"), shell.log.end());
  window->paint();
  EXPECT_EQ(ready, 1);
}

// The sleep must still be answered although nothing locks, since the system side waits for the
// callback.
TEST_F(AwayTest, WithTheSleepOptionOffTheSleepIsReadyAtOnceAndNothingLocks) {
  start(R"({"version":1,"lock_before_sleep":false})");
  int ready = 0;
  shell.system_events.on_sleep(shell, [&ready] { ++ready; });
  EXPECT_EQ(ready, 1);
  EXPECT_TRUE(shell.log.empty());
}

TEST_F(AwayTest, TheSessionLockAndTheIdleTimeLockOnlyAnUnlockedPageWithTheirOptionOn) {
  start();
  report(false);
  EXPECT_EQ(shell.idle_after.back().count(), 0) << "never, by default";
  shell.system_events.on_session_lock(shell);
  shell.go_idle();
  EXPECT_TRUE(shell.log.empty());

  away.menu_chosen(shell, OPTION_WITH_SYSTEM);
  away.menu_chosen(shell, "options.idle.10");
  // The minutes come from the end of the menu id, and the watch is set again without a restart.
  EXPECT_EQ(shell.idle_after.back(), std::chrono::minutes(10)) << "the idle watch set anew at once";
  shell.system_events.on_session_lock(shell);
  EXPECT_EQ(shell.log.back(), trigger);
  shell.log.clear();
  // The session lock above ran the trigger, but no report followed, so the page still counts as
  // unlocked and the idle time may lock too.
  shell.go_idle();
  EXPECT_EQ(shell.log.back(), trigger);

  shell.log.clear();
  report(true);
  shell.system_events.on_session_lock(shell);
  shell.go_idle();
  EXPECT_TRUE(shell.log.empty()) << "a locked page is left alone";
}

TEST_F(AwayTest, EachChoiceIsStoredAndShownAtOnce) {
  start();
  away.menu_chosen(shell, OPTION_COVER_ALL);
  away.menu_chosen(shell, "options.idle.30");
  auto checks = shown_checks();
  EXPECT_FALSE(checks[std::string(OPTION_COVER_ALL)]);
  EXPECT_TRUE(checks["options.idle.30"]);
  EXPECT_FALSE(checks["options.idle.0"]);
  // A second Settings object reads the folder, which proves that the choices reached the disk and
  // not just the guard's memory.
  Settings stored = Settings::load(folder.string());
  EXPECT_FALSE(stored.options().cover_all_screens);
  EXPECT_EQ(stored.options().idle_lock_minutes, 30);

  away.menu_chosen(shell, OPTION_LOGIN_START);
  EXPECT_EQ(shell.login_start_requests, std::vector<bool>{true});
  EXPECT_TRUE(shown_checks()[std::string(OPTION_LOGIN_START)]);

  const auto menus = shell.tray_menus.size();
  // The id has the right form, but 7 is not an offered number of minutes. An unchanged count of
  // menus shows that the tray was not even refreshed.
  away.menu_chosen(shell, "options.idle.7");
  away.menu_chosen(shell, "show");
  EXPECT_EQ(shell.tray_menus.size(), menus) << "ids it does not know change nothing";
}

TEST_F(AwayTest, TheCoverSwitchHearsTheOptionAtStartAndOnEachChange) {
  std::vector<bool> heard;
  // Set before start(), because the first value is delivered during it: true from the default,
  // then false once the option is switched. The change of another option adds no third entry.
  away.on_cover_all_screens = [&heard](shell::App&, bool on) { heard.push_back(on); };
  start();
  away.menu_chosen(shell, OPTION_COVER_ALL);
  away.menu_chosen(shell, OPTION_BEFORE_SLEEP);
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST_F(AwayTest, NoSystemEventsIsSaidInOneLine) {
  // The error must be in place before start(), where the guard subscribes to system events. The
  // comparison of the whole list also requires that loading the settings writes no line.
  shell.system_error = "no system bus";
  start();
  EXPECT_EQ(lines, std::vector<std::string>{std::string(SYSTEM_EVENTS_UNAVAILABLE) + "no system bus"});
}

// The request is made before the settings load and the guard starts, and has to survive both. The
// first report uses it up, so a second report of an unlocked page does not lock again.
TEST_F(AwayTest, ALockAskedForBeforeThePageReportedComesOnceItHas) {
  away.lock_when_loaded();
  start();
  EXPECT_TRUE(shell.log.empty());
  report(false);
  EXPECT_EQ(shell.log.back(), trigger);
  shell.log.clear();
  report(false);
  EXPECT_TRUE(shell.log.empty()) << "once";
}

}  // namespace
}  // namespace veilora
