// The page's commands and the lock window policy, against a recording shell.
#include <gtest/gtest.h>

#include "commands.hpp"
#include "recording_shell.hpp"

namespace veilora {
namespace {

using testing::RecordingShell;
using Log = std::vector<std::string>;

// Joins two logs in order. The first is taken by value, so the shared constants stay unchanged.
Log operator+(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The order is part of the expectation: show comes after the window states, so a hidden window
// does not appear before it has been asked to cover the screen, and focus comes last, once there
// is a window to take it.
const Log LOCKED_OPS{"main: always_on_top on", "main: fullscreen on", "main: skip_taskbar on",
                     "main: all_desktops on",  "main: show",          "main: focus"};
// The same operations undone, with full screen left first. The window is still shown and focused,
// so an unlock never leaves it hidden.
const Log UNLOCKED_OPS{"main: fullscreen off",
                       "main: always_on_top off",
                       "main: skip_taskbar off",
                       "main: all_desktops off",
                       "main: show",
                       "main: focus"};

// A lock's cover is asked for always, since the page on view must be hidden while the window
// changes. The start cover below is needed only when the window is out of view.
const std::string LOCK_COVER = "main: cover 109,115,129 always";
const std::string START_COVER = "main: cover 242,244,247 out_of_view";

// The cover comes before the first window operation, so nothing the operations bring into view is
// uncovered.
Log with_cover(const std::string& cover, const Log& ops) {
  Log all{cover};
  all.insert(all.end(), ops.begin(), ops.end());
  return all;
}

// Without a keeper, each call gets a new one and so counts as the first report after a start.
// Tests that follow a lock over several calls must pass their own.
shell::CommandAnswer call(RecordingShell& app, const std::string& name, nlohmann::json args,
                          LockKeeper* keeper = nullptr) {
  LockKeeper scratch;
  return handle_command(app, shell::CommandCall{name, std::move(args)}, keeper ? *keeper : scratch);
}

// Both states run on a fresh keeper, so the unlocked report is a first one and brings the start
// cover.
TEST(LockPolicy, RunsItsOperationsInOrderForEachState) {
  for (bool locked : {true, false}) {
    RecordingShell app;
    app.add_window("main");
    auto answer = call(app, "set_lock_state", {{"locked", locked}});
    EXPECT_TRUE(answer.ok);
    EXPECT_TRUE(answer.value.is_null());
    EXPECT_EQ(app.log, locked ? with_cover(LOCK_COVER, LOCKED_OPS) : with_cover(START_COVER, UNLOCKED_OPS));
  }
}

// A cover comes with a change to locked and with a first report of unlocked. An unlock after a
// lock brings none, and neither does a repeated report.
TEST(LockPolicy, TheWindowIsCoveredWhileItTakesOnALockAndWhenFirstShownAtStart) {
  // Reports in order, one keeper; for each, the cover it brings, if any.
  struct Case {
    const char* name;
    // Each pair is the reported state and the cover expected from it, with an empty text for no
    // cover.
    std::vector<std::pair<bool, std::string>> reports;
  };
  const Case cases[] = {
      {"a start unlocked, then a lock", {{false, START_COVER}, {true, LOCK_COVER}}},
      {"a start locked", {{true, LOCK_COVER}}},
      // The page reports again after a reload: the window already covers.
      {"locked twice", {{true, LOCK_COVER}, {true, ""}}},
      {"unlock, lock again", {{true, LOCK_COVER}, {false, ""}, {true, LOCK_COVER}}},
      {"unlocked twice", {{false, START_COVER}, {false, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingShell app;
    app.add_window("main");
    LockKeeper keeper;
    for (const auto& [locked, cover] : c.reports) {
      app.log.clear();
      ASSERT_TRUE(call(app, "set_lock_state", {{"locked", locked}}, &keeper).ok);
      // Without a cover the operations still run in full: a repeated report applies the window
      // states again.
      EXPECT_EQ(app.log, cover.empty() ? (locked ? LOCKED_OPS : UNLOCKED_OPS)
                                       : with_cover(cover, locked ? LOCKED_OPS : UNLOCKED_OPS));
    }
  }
}

// A failure is remembered by its operation, so a repeated report writes nothing new. The memory
// starts anew with a change to locked: the unlock writes just the two "off" failures, as "show"
// failed before, and the next lock writes its three again.
TEST(LockPolicy, AFailingOperationStopsNothingAndIsWrittenDownOncePerLock) {
  RecordingShell app;
  auto& window = app.add_window("main");
  // The names stand for the operation in both directions, so switching always-on-top off fails as
  // well as switching it on.
  window.failing = {"always_on_top", "skip_taskbar", "show"};
  LockKeeper lock;
  const std::string once =
      "window operation always-on-top on failed: always_on_top on failed\n"
      "window operation skip-taskbar on failed: skip_taskbar on failed\n"
      "window operation show failed: show failed\n";
  ::testing::internal::CaptureStderr();
  auto answer = call(app, "set_lock_state", {{"locked", true}}, &lock);
  // The page reports again while the lock stands: nothing new to write.
  (void)call(app, "set_lock_state", {{"locked", true}}, &lock);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), once);
  EXPECT_TRUE(answer.ok);
  // The second report adds the operations but no cover, and in both rounds the operations after a
  // failed one are still there.
  EXPECT_EQ(app.log, with_cover(LOCK_COVER, LOCKED_OPS) + LOCKED_OPS);

  // Unlocked, the failing show is known already; locked anew, all once more.
  ::testing::internal::CaptureStderr();
  (void)call(app, "set_lock_state", {{"locked", false}}, &lock);
  (void)call(app, "set_lock_state", {{"locked", true}}, &lock);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "window operation always-on-top off failed: always_on_top off failed\n"
            "window operation skip-taskbar off failed: skip_taskbar off failed\n" +
                once);
}

// Only an object with the exact key "locked" and a true boolean type will do. The text "true", the
// number 1 and null are not converted, and "Locked" is another key.
TEST(LockPolicy, BadArgumentsAreRejectedBeforeTheWindowIsLookedUp) {
  const nlohmann::json bad[] = {
      nlohmann::json::object(), {{"locked", "true"}}, {{"locked", 1}},
      {{"locked", nullptr}},    {{"Locked", true}},   nlohmann::json::array({true}),
  };
  for (const auto& args : bad) {
    // No main window at all: the argument error must still come first.
    RecordingShell app;
    auto answer = call(app, "set_lock_state", args);
    ASSERT_FALSE(answer.ok) << args.dump();
    const std::string text = answer.value.get<std::string>();
    EXPECT_NE(text.find("set_lock_state"), std::string::npos) << text;
    EXPECT_NE(text.find("locked"), std::string::npos) << text;
    EXPECT_TRUE(app.log.empty());
  }
}

// A window under another label does not stand in for the main one, and no operation reaches it.
TEST(LockPolicy, NoMainWindowIsAnErrorAndTouchesNothing) {
  RecordingShell app;
  app.add_window("other");
  auto answer = call(app, "set_lock_state", {{"locked", true}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "main window not found");
  EXPECT_TRUE(app.log.empty());
}

// Hiding succeeds without a window, unlike set_lock_state, and its arguments are not looked at: an
// empty object and null are both taken.
TEST(HideToTray, HidesOnlyAndAnswersNullWithOrWithoutWindow) {
  RecordingShell with;
  with.add_window("main");
  auto answer = call(with, "hide_to_tray", nlohmann::json::object());
  EXPECT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
  EXPECT_EQ(with.log, Log{"main: hide"});

  RecordingShell without;
  EXPECT_TRUE(call(without, "hide_to_tray", nullptr).ok);
  EXPECT_TRUE(without.log.empty());
}

// Names match exactly, so another case, a trailing space or a newline is refused. The arguments
// would be valid for set_lock_state, which leaves the name as the only ground for the refusal.
TEST(Commands, UnknownNamesAreRefusedWithTheNameAndDoNothing) {
  for (std::string name :
       {"plugin:window|set_always_on_top", "Set_lock_state", "set_lock_state ", "hide_to_tray\n", ""}) {
    RecordingShell app;
    app.add_window("main");
    auto answer = call(app, name, {{"locked", true}});
    ASSERT_FALSE(answer.ok) << name;
    EXPECT_NE(answer.value.get<std::string>().find(name), std::string::npos);
    EXPECT_TRUE(app.log.empty()) << name;
  }
}

// ---------------------------------------------------------------- holding the lock

shell::WindowStates covering() {
  // The window as a complete lock leaves it. Tests start from this and alter one state at a time,
  // so a reaction can be traced to that state.
  shell::WindowStates s;
  s.shown = s.always_on_top = s.fullscreen = s.skip_taskbar = s.all_desktops = true;
  return s;
}

// Hands the event to the policy directly, with the states as the window would report them after
// the change.
void changed(shell::Window& window, const shell::WindowStates& states, LockKeeper& keeper) {
  shell::WindowEvent event(shell::WindowEventKind::StatesChanged, states);
  keep_lock_window_policy(window, event, keeper);
}

// A repair begins with unminimize, as a minimized window would not show the rest, and then runs
// the full lock sequence whichever state was lost. It needs no new cover.
Log restore_ops() {
  Log ops{"main: unminimize"};
  ops.insert(ops.end(), LOCKED_OPS.begin(), LOCKED_OPS.end());
  return ops;
}

// Each row takes the cover off in one way, and the answer is the same full repair.
TEST(LockKeeper, WhatTheWindowManagerTakesAwayWhileLockedIsPutBackAtOnce) {
  // Each way of taking the cover off, as the window then reports itself.
  const std::pair<const char*, void (*)(shell::WindowStates&)> attacks[] = {
      {"full screen removed", [](shell::WindowStates& s) { s.fullscreen = false; }},
      {"always-on-top removed (layer normal)", [](shell::WindowStates& s) { s.always_on_top = false; }},
      {"taskbar button given back", [](shell::WindowStates& s) { s.skip_taskbar = false; }},
      {"sent to one desktop", [](shell::WindowStates& s) { s.all_desktops = false; }},
      {"minimized", [](shell::WindowStates& s) { s.minimized = true; }},
      {"withdrawn (show-desktop, another program's unmap)",
       [](shell::WindowStates& s) { s.withdrawn = true; }},
      {"everything at once (mapped anew as a plain window)",
       [](shell::WindowStates& s) {
         // Starts again from default states and sets only shown, so that the window still counts
         // as visible and not as hidden to the tray.
         s = shell::WindowStates{};
         s.shown = true;
       }},
  };
  for (const auto& [name, attack] : attacks) {
    SCOPED_TRACE(name);
    RecordingShell app;
    auto& window = app.add_window("main");
    LockKeeper keeper;
    ASSERT_TRUE(call(app, "set_lock_state", {{"locked", true}}, &keeper).ok);
    app.log.clear();
    shell::WindowStates states = covering();
    attack(states);
    // Checks the rule by itself before the reaction, so a failure tells a missed drift from a
    // wrong repair.
    EXPECT_TRUE(lock_policy_drifted(states));
    window.failing = {"unminimize", "always_on_top"};  // failures stop nothing
    changed(window, states, keeper);
    EXPECT_EQ(app.log, restore_ops());
  }
}

// Here the window keeps its own states and loses only its place or the keyboard. The answer is
// just the missing step, not the full repair, with raise before focus when both are gone.
TEST(LockKeeper, TakesBackTheKeyboardAndTheTopOfTheStackFromOtherPrograms) {
  struct Case {
    const char* name;
    bool covered, focus_elsewhere;
    Log ops;
  };
  const Case cases[] = {
      {"another program's window activated (Alt+Tab, windowactivate)", false, true, {"main: focus"}},
      {"a window stacked above the cover (ABOVE, FULLSCREEN)", true, false, {"main: raise"}},
      {"both: a full-screen window that took the focus", true, true, {"main: raise", "main: focus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingShell app;
    auto& window = app.add_window("main");
    LockKeeper keeper;
    ASSERT_TRUE(call(app, "set_lock_state", {{"locked", true}}, &keeper).ok);
    app.log.clear();
    shell::WindowStates states = covering();
    states.covered = c.covered;
    states.focus_elsewhere = c.focus_elsewhere;
    // Being covered or out of focus must not count as drift, or the whole repair would run here.
    EXPECT_FALSE(lock_policy_drifted(states));  // the cover's own states are all there
    window.failing = {"raise"};                 // a refused raise still asks for the focus
    changed(window, states, keeper);
    EXPECT_EQ(app.log, c.ops);
    // Unlocked, another program may have the keyboard and the top.
    ASSERT_TRUE(call(app, "set_lock_state", {{"locked", false}}, &keeper).ok);
    app.log.clear();
    // Same interference on an ordinary window after the unlock: the keeper must ignore it, or the
    // user could not work in another program.
    shell::WindowStates plain;
    plain.shown = true;
    plain.covered = c.covered;
    plain.focus_elsewhere = c.focus_elsewhere;
    changed(window, plain, keeper);
    EXPECT_TRUE(app.log.empty());
  }
}

// The event's kind decides here, not its states: covering() shows no drift, and yet the locked
// window is asked for everything again, as a new window manager has not been asked for any of it.
TEST(LockKeeper, AsksANewWindowManagerForTheWholeCover) {
  for (bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "unlocked");
    RecordingShell app;
    auto& window = app.add_window("main");
    LockKeeper keeper;
    ASSERT_TRUE(call(app, "set_lock_state", {{"locked", locked}}, &keeper).ok);
    app.log.clear();
    // It may even report the old states, left on the window by the one before.
    shell::WindowEvent event(shell::WindowEventKind::WindowManagerChanged, covering());
    keep_lock_window_policy(window, event, keeper);
    EXPECT_EQ(app.log, locked ? restore_ops() : Log{});
  }
}

// A repair leaves one request for the focus pending. The next event with a complete cover uses it
// up, and a further one does nothing.
TEST(LockKeeper, AsksForTheFocusAgainOnceTheRepairedWindowCoversAgain) {
  // Sent to another desktop: the focus asked for with the repair is refused
  // there, so it is asked again when the window is back on every desktop.
  RecordingShell app;
  auto& window = app.add_window("main");
  LockKeeper keeper;
  ASSERT_TRUE(call(app, "set_lock_state", {{"locked", true}}, &keeper).ok);
  shell::WindowStates away = covering();
  // One missing state is enough to start the repair that leaves the focus pending.
  away.all_desktops = false;
  changed(window, away, keeper);
  app.log.clear();
  changed(window, covering(), keeper);
  EXPECT_EQ(app.log, Log{"main: focus"});
  app.log.clear();
  changed(window, covering(), keeper);  // nothing was repaired since
  EXPECT_TRUE(app.log.empty());

  // A repair cut short by the unlock or by hiding asks for nothing later.
  for (bool unlock : {true, false}) {
    SCOPED_TRACE(unlock ? "unlocked" : "hidden");
    ASSERT_TRUE(call(app, "set_lock_state", {{"locked", true}}, &keeper).ok);
    changed(window, away, keeper);
    if (unlock) {
      ASSERT_TRUE(call(app, "set_lock_state", {{"locked", false}}, &keeper).ok);
      shell::WindowStates plain;
      plain.shown = true;
      changed(window, plain, keeper);
    } else {
      // Default states have shown off, which is how a window hidden to the tray reports itself.
      // That must drop the pending focus.
      changed(window, shell::WindowStates{}, keeper);
    }
    // After the unlock this is a new lock, and after the hiding a repeated report. In both cases
    // the earlier repair must not reach the complete cover reported next.
    ASSERT_TRUE(call(app, "set_lock_state", {{"locked", true}}, &keeper).ok);
    app.log.clear();
    changed(window, covering(), keeper);
    EXPECT_TRUE(app.log.empty());
  }
}

// The opposite of the repair tests: each row has a single reason to stay quiet. The plain states
// lack the cover, so on a locked main window the same states would bring a repair.
TEST(LockKeeper, LeavesTheWindowAloneWhenNothingWasTakenOrTheLockIsNotOn) {
  shell::WindowStates plain;
  plain.shown = true;
  // Missing states alone are no drift when the window is not shown. Otherwise hiding to the tray
  // while locked would bring the window straight back.
  const shell::WindowStates hidden{};  // hidden to the tray: the states go with the window
  struct Case {
    const char* name;
    std::vector<bool> reports;  // set_lock_state calls before the change
    shell::WindowStates states;
    // The defaults for label and kind let a row name only what sets it apart.
    std::string label = "main";
    shell::WindowEventKind kind = shell::WindowEventKind::StatesChanged;
  };
  const Case cases[] = {
      {"locked and still covering", {true}, covering()},
      {"locked, hidden to the tray", {true}, hidden},
      {"nothing reported yet", {}, plain},
      {"unlocked", {false}, plain},
      {"unlocked after a lock", {true, false}, plain},
      {"another window", {true}, plain, "other"},
      {"another kind of event", {true}, plain, "main", shell::WindowEventKind::CloseRequested},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingShell app;
    app.add_window("main");
    // The main window is there in each case because the command needs it. It is looked up rather
    // than added a second time.
    auto& window = c.label == "main" ? *app.find_window("main") : app.add_window(c.label);
    LockKeeper keeper;
    for (bool locked : c.reports) ASSERT_TRUE(call(app, "set_lock_state", {{"locked", locked}}, &keeper).ok);
    app.log.clear();
    shell::WindowEvent event(c.kind, c.states);
    keep_lock_window_policy(window, event, keeper);
    EXPECT_TRUE(app.log.empty());
  }
}

// The keeper takes a new state only after both the arguments and the main window have been
// checked. Both refused calls ask for an unlock, so a state stored too early would show as
// locked() turning false.
TEST(LockKeeper, KnowsOnlyWhatTheCommandAccepted) {
  RecordingShell app;
  app.add_window("main");
  LockKeeper keeper;
  ASSERT_TRUE(call(app, "set_lock_state", {{"locked", true}}, &keeper).ok);
  // A bad call is refused and changes nothing the keeper knows.
  EXPECT_FALSE(call(app, "set_lock_state", {{"locked", "false"}}, &keeper).ok);
  EXPECT_TRUE(keeper.locked());
  // Without a main window the report is refused too.
  RecordingShell empty;
  // The keeper is shared with the first shell on purpose: the refusal for a missing window must
  // not end the lock it knows of.
  EXPECT_FALSE(call(empty, "set_lock_state", {{"locked", false}}, &keeper).ok);
  EXPECT_TRUE(keeper.locked());
  // The same request, valid and with a window, does change the state, so the refusals above are
  // what kept it.
  EXPECT_TRUE(call(app, "set_lock_state", {{"locked", false}}, &keeper).ok);
  EXPECT_FALSE(keeper.locked());
}

}  // namespace
}  // namespace veilora
