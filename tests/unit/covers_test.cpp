// Every screen covered while locked: the rule, and the covers as the page's
// reports, the monitors and the window manager move them, against a
// recording shell whose monitor list the tests set.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands.hpp"
#include "covers.hpp"
#include "recording_shell.hpp"

namespace veilora {
namespace {

using shell::Monitor;
using shell::Rect;
using testing::describe;
using testing::RecordingShell;
using Log = std::vector<std::string>;

// Two monitors side by side, as the e2e tests define them.
const Rect LEFT{0, 0, 1280, 800};
const Rect RIGHT{1280, 0, 1280, 800};
// Starts at 2560, where RIGHT ends, so it touches RIGHT but shares no area with it or with LEFT.
// The rows for a vanished monitor that overlaps nothing rely on this.
const Rect THIRD{2560, 0, 1024, 768};

// Each row hands lay_out_covers a monitor list and the main window's earlier and present monitor,
// with no shell involved. The covers are compared as an ordered vector, so they must come out in
// the order of the monitor list.
TEST(CoverLayout, WhichMonitorsGetACoverAndWhereTheMainWindowGoes) {
  struct Case {
    const char* name;
    std::vector<Monitor> monitors;
    // While main_was is still listed, or is empty, main_now decides. Once main_was has left a
    // non-empty list, main_now no longer counts: with RIGHT gone and the window reported on THIRD,
    // the expected answer is LEFT, the first of the monitors left.
    std::optional<Rect> main_was, main_now;
    bool cover_all;
    std::optional<Rect> main;
    // True just where main_was is set, is missing from the list and some monitor remains to move
    // to. With an empty list there is no target, so it stays false.
    bool moves;
    std::vector<Rect> covers;
  };
  // Contains all of LEFT's 1280x800, while the row's second monitor starts at x 1920, past LEFT's
  // right edge at 1280. The shared area therefore picks this one without the primary flag.
  const Rect wide{0, 0, 1920, 1080};  // LEFT at a new resolution
  // Equals no listed monitor, so the main window's place counts as unknown and no cover is made at
  // all, even with the option on.
  const Rect far{5000, 0, 800, 600};
  const Case cases[] = {
      {"the other monitor", {{LEFT, true}, {RIGHT}}, std::nullopt, LEFT, true, LEFT, false, {RIGHT}},
      {"every other one",
       {{LEFT}, {RIGHT, true}, {THIRD}},
       std::nullopt,
       RIGHT,
       true,
       RIGHT,
       false,
       {LEFT, THIRD}},
      {"option off", {{LEFT}, {RIGHT}}, std::nullopt, LEFT, false, LEFT, false, {}},
      {"one monitor", {{LEFT}}, std::nullopt, LEFT, true, LEFT, false, {}},
      {"no monitors known", {}, LEFT, LEFT, true, std::nullopt, false, {}},
      // A cover over the main window would hide the keypad.
      {"main window's monitor unknown",
       {{LEFT}, {RIGHT}},
       std::nullopt,
       std::nullopt,
       true,
       std::nullopt,
       false,
       {}},
      {"main window nearest no listed monitor",
       {{LEFT}, {RIGHT}},
       std::nullopt,
       far,
       true,
       std::nullopt,
       false,
       {}},
      {"a mirror of the main monitor",
       {{LEFT}, {RIGHT}, {LEFT}},
       std::nullopt,
       LEFT,
       true,
       LEFT,
       false,
       {RIGHT}},
      {"a monitor inside the main one",
       {{LEFT}, {{100, 100, 640, 480}}, {RIGHT}},
       std::nullopt,
       LEFT,
       true,
       LEFT,
       false,
       {RIGHT}},
      {"two monitors on one area",
       {{LEFT}, {RIGHT}, {RIGHT}},
       std::nullopt,
       LEFT,
       true,
       LEFT,
       false,
       {RIGHT}},
      {"the window manager moved the main window",
       {{LEFT}, {RIGHT}},
       LEFT,
       RIGHT,
       true,
       RIGHT,
       false,
       {LEFT}},
      {"the main window's monitor gone", {{LEFT}}, RIGHT, LEFT, true, LEFT, true, {}},
      // Nearest is not enough: the window still sits where its monitor was.
      {"gone, the window still nearest a stale place",
       {{LEFT}, {THIRD}},
       RIGHT,
       THIRD,
       true,
       LEFT,
       true,
       {THIRD}},
      {"gone, to the one that shared most of it",
       {{wide}, {{1920, 0, 1280, 800}}},
       LEFT,
       std::nullopt,
       true,
       wide,
       true,
       {{1920, 0, 1280, 800}}},
      {"gone, none shared: the primary",
       {{LEFT}, {THIRD, true}},
       RIGHT,
       std::nullopt,
       true,
       THIRD,
       true,
       {LEFT}},
      {"gone, none shared, no primary: the first",
       {{THIRD}, {LEFT}},
       RIGHT,
       std::nullopt,
       true,
       THIRD,
       true,
       {LEFT}},
      {"gone with the option off", {{LEFT}, {THIRD}}, RIGHT, RIGHT, false, LEFT, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CoverLayout layout = lay_out_covers(c.monitors, c.main_was, c.main_now, c.cover_all);
    EXPECT_EQ(layout.main, c.main);
    EXPECT_EQ(layout.main_moves, c.moves);
    EXPECT_EQ(layout.covers, c.covers);
  }
}

TEST(CoverColour, IsTheMaskOverThePageBackgroundAtThePagesOpacities) {
  struct Case {
    // A percentage held to 50 to 70 before mixing: 10 gives the colour of 50, and 100 gives that
    // of 70.
    int opacity;
    shell::Rgb colour;
  };
  // 52,60,78 over 242,244,247.
  for (const Case& c : {Case{60, {128, 134, 146}}, Case{50, {147, 152, 163}}, Case{70, {109, 115, 129}},
                        Case{10, {147, 152, 163}}, Case{100, {109, 115, 129}}}) {
    SCOPED_TRACE(c.opacity);
    EXPECT_EQ(cover_colour(c.opacity), c.colour);
  }
}

TEST(MaskOpacity, AReportIsRoundedThenClampedLikeThePageDoes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Halves go up, as 55.5 becomes 56. Values that are not finite yield no opacity instead of the
  // nearest bound, so minus infinity is not 50 although -3 is.
  const std::pair<double, std::optional<int>> cases[] = {{65, 65},
                                                         {100, 70},
                                                         {10, 50},
                                                         {49.5, 50},
                                                         {55.5, 56},
                                                         {69.4, 69},
                                                         {-3, 50},
                                                         {nan, std::nullopt},
                                                         {inf, std::nullopt},
                                                         {-inf, std::nullopt}};
  for (const auto& [reported, expected] : cases) {
    SCOPED_TRACE(reported);
    EXPECT_EQ(mask_opacity_from(reported), expected);
  }
}

// The program's own wiring: the page's reports arrive as commands, the
// monitors through the shell's watch.
class CoversTest : public ::testing::Test {
 protected:
  // The main window sits on the primary LEFT, which leaves RIGHT as the one monitor to cover. The
  // list is set directly here; tests that change it while locked use set_monitors so that the
  // watch hears of it.
  void SetUp() override {
    main_ = &app_.add_window("main");
    main_->monitor = LEFT;
    app_.monitor_list = {{LEFT, true}, {RIGHT}};
  }

  void report(const std::string& command, nlohmann::json args) {
    // A fatal assertion needs a void function and ends only this helper, so a test goes on after a
    // refused command. Tests that expect a refusal call handle_command themselves.
    ASSERT_TRUE(handle_command(app_, shell::CommandCall{command, std::move(args)}, keeper_).ok) << command;
  }
  void lock(bool locked) { report("set_lock_state", {{"locked", locked}}); }

  // The log of covers and of full-screen moves only.
  Log cover_log() {
    Log out;
    for (const auto& line : app_.log) {
      if (line.rfind("cover ", 0) == 0 || line.find("fullscreen_monitor") != std::string::npos)
        out.push_back(line);
    }
    // Drops the lines filtered out as well, so the next call returns only what happened since.
    // Some tests call this just to discard the lines of the first lock.
    app_.log.clear();
    return out;
  }

  // The colour is the mask at 60 per cent, which is what a cover gets when no opacity has been
  // reported. A test that reports another opacity has to spell out its own lines.
  static std::string up(const Rect& r) { return "cover " + describe(r) + ": up 128,134,146"; }
  static std::string down(const Rect& r) { return "cover " + describe(r) + ": down"; }

  // Declared before keeper_, so it is destroyed after it. main_ points at the window that
  // add_window returned from this shell.
  RecordingShell app_;
  testing::RecordingWindow* main_ = nullptr;
  LockKeeper keeper_;
};

TEST_F(CoversTest, ALockCoversTheOtherMonitorsAndTheUnlockTakesThemDown) {
  // Runs before any command has handed the shell to keeper_, so a change of monitors must also be
  // harmless at that point.
  keeper_.covers.monitors_changed();  // unlocked: nothing
  EXPECT_EQ(cover_log(), Log{});
  lock(true);
  EXPECT_EQ(cover_log(), (Log{up(RIGHT)}));
  lock(true);  // a second report changes nothing
  EXPECT_EQ(cover_log(), Log{});
  lock(false);
  EXPECT_EQ(cover_log(), (Log{down(RIGHT)}));
  // The log shows the cover told to go down; the count shows that the keeper let go of it too.
  EXPECT_EQ(keeper_.covers.count(), 0u);
}

TEST_F(CoversTest, MonitorsComingAndGoingWhileLockedAreCoveredAndUncovered) {
  lock(true);
  cover_log();
  app_.set_monitors({{LEFT, true}, {RIGHT}, {THIRD}});
  // Only the newcomer is logged: RIGHT's cover stays up untouched instead of being taken down and
  // made again.
  EXPECT_EQ(cover_log(), (Log{up(THIRD)}));
  app_.set_monitors({{LEFT, true}, {THIRD}});
  EXPECT_EQ(cover_log(), (Log{down(RIGHT)}));
  // After the unlock a change of monitors makes no cover.
  lock(false);
  cover_log();
  app_.set_monitors({{LEFT, true}, {RIGHT}, {THIRD}});
  EXPECT_EQ(cover_log(), Log{});
}

TEST_F(CoversTest, TheMainWindowsMonitorGoneMovesItFullScreenToARemainingOne) {
  // Set before the lock, so the first layout takes RIGHT as the main window's monitor and covers
  // LEFT.
  main_->monitor = RIGHT;
  lock(true);
  EXPECT_EQ(cover_log(), (Log{up(LEFT)}));
  // The window still sits where its monitor was.
  app_.set_monitors({{LEFT, true}});
  // The order is part of the expectation. The main window goes full screen on LEFT before LEFT's
  // cover comes down, so one of the two stands there throughout.
  EXPECT_EQ(cover_log(), (Log{"main: fullscreen_monitor " + describe(LEFT), down(LEFT)}));
  // The monitor back: the main window stays, the returning one is covered.
  app_.set_monitors({{LEFT, true}, {RIGHT}});
  EXPECT_EQ(cover_log(), (Log{up(RIGHT)}));
}

TEST_F(CoversTest, TheOptionTurnsTheCoversOffAndOnAtOnceWhileLocked) {
  keeper_.covers.set_cover_all_screens(false);
  lock(true);
  EXPECT_EQ(cover_log(), Log{});
  // No new lock report follows, so the setter itself has to lay the covers out again.
  keeper_.covers.set_cover_all_screens(true);
  EXPECT_EQ(cover_log(), (Log{up(RIGHT)}));
  keeper_.covers.set_cover_all_screens(false);
  EXPECT_EQ(cover_log(), (Log{down(RIGHT)}));
  EXPECT_FALSE(keeper_.covers.cover_all_screens());
}

TEST_F(CoversTest, TheMaskOpacityTheBridgeReportsColoursEveryCover) {
  report("set_mask_opacity", {{"opacity", 70}});  // before the lock: kept for the covers to come
  app_.monitor_list.push_back({THIRD});
  lock(true);
  EXPECT_EQ(cover_log(), (Log{"cover " + describe(RIGHT) + ": up 109,115,129",
                              "cover " + describe(THIRD) + ": up 109,115,129"}));
  // Rounds to 50, giving 147,152,163. The log says colour, not up: standing covers are repainted
  // in place, in the order of the monitor list.
  report("set_mask_opacity", {{"opacity", 49.6}});
  EXPECT_EQ(cover_log(), (Log{"cover " + describe(RIGHT) + ": colour 147,152,163",
                              "cover " + describe(THIRD) + ": colour 147,152,163"}));
  report("set_mask_opacity", {{"opacity", 50}});  // the same value: no repaint
  EXPECT_EQ(cover_log(), Log{});
  // A missing key, a number given as text, a null and an array in place of the object must all get
  // the same answer, and none may throw out of handle_command.
  for (const nlohmann::json& bad : {nlohmann::json::object(), nlohmann::json{{"opacity", "60"}},
                                    nlohmann::json{{"opacity", nullptr}}, nlohmann::json::array()}) {
    SCOPED_TRACE(bad.dump());
    const auto answer = handle_command(app_, {"set_mask_opacity", bad}, keeper_);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "invalid args `opacity` for command `set_mask_opacity`: expected a number");
  }
  EXPECT_EQ(cover_log(), Log{});
}

TEST_F(CoversTest, ACoverThatLostWhatACoverIsIsAskedAgainWhileLocked) {
  lock(true);
  cover_log();
  // Fatal because covers[0] is indexed below.
  ASSERT_EQ(app_.covers.size(), 1u);
  // Filled by position. The single false is minimized; the five states the loop clears must start
  // true, or clearing one would change nothing and no request would be logged.
  shell::WindowStates covering{true, false, true, true, true, true};
  struct Case {
    const char* name;
    // A pointer to member lets one loop clear a different state in each round, always on a fresh
    // copy, so exactly one thing is missing per report.
    bool shell::WindowStates::*lost;
  };
  for (const Case& c :
       {Case{"unmapped", &shell::WindowStates::shown}, Case{"on top", &shell::WindowStates::always_on_top},
        Case{"full screen", &shell::WindowStates::fullscreen},
        Case{"off the taskbar", &shell::WindowStates::skip_taskbar},
        Case{"every desktop", &shell::WindowStates::all_desktops}}) {
    SCOPED_TRACE(c.name);
    shell::WindowStates drifted = covering;
    drifted.*c.lost = false;
    app_.covers[0]->report(drifted);
    EXPECT_EQ(cover_log(), (Log{"cover " + describe(RIGHT) + ": again"}));
  }
  shell::WindowStates minimized = covering;
  // The reverse of the others: here true is the loss, hence its own step outside the table.
  minimized.minimized = true;
  app_.covers[0]->report(minimized);
  EXPECT_EQ(cover_log(), (Log{"cover " + describe(RIGHT) + ": again"}));
  // A report with everything in place must ask nothing, or each answered request would bring on
  // another.
  app_.covers[0]->report(covering);
  EXPECT_EQ(cover_log(), Log{});
}

}  // namespace
}  // namespace veilora
