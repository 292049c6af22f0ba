// The page's commands and the lock window policy, against a recording shell.
#include <gtest/gtest.h>

#include <thread>

#include "commands.hpp"
#include "recording_shell.hpp"

namespace veilora {
namespace {

using testing::RecordingShell;
using Log = std::vector<std::string>;

const Log LOCKED_OPS{"main: always_on_top on", "main: fullscreen on", "main: skip_taskbar on",
                     "main: show", "main: focus"};
const Log UNLOCKED_OPS{"main: fullscreen off", "main: always_on_top off", "main: skip_taskbar off",
                       "main: show", "main: focus"};

shell::CommandAnswer call(RecordingShell& app, const std::string& name, nlohmann::json args) {
  return handle_command(app, shell::CommandCall{name, std::move(args)});
}

TEST(LockPolicy, RunsTheFiveOperationsInOrderForEachState) {
  for (bool locked : {true, false}) {
    RecordingShell app;
    app.add_window("main");
    auto answer = call(app, "set_lock_state", {{"locked", locked}});
    EXPECT_TRUE(answer.ok);
    EXPECT_TRUE(answer.value.is_null());
    EXPECT_EQ(app.log, locked ? LOCKED_OPS : UNLOCKED_OPS);
  }
}

TEST(LockPolicy, AFailingOperationStopsNothingAndIsNotReported) {
  RecordingShell app;
  auto& window = app.add_window("main");
  window.failing = {"always_on_top", "skip_taskbar", "show"};
  auto answer = call(app, "set_lock_state", {{"locked", true}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(app.log, LOCKED_OPS);
}

TEST(LockPolicy, BadArgumentsAreRejectedBeforeTheWindowIsLookedUp) {
  const nlohmann::json bad[] = {
      nlohmann::json::object(),          {{"locked", "true"}}, {{"locked", 1}},
      {{"locked", nullptr}},             {{"Locked", true}},   nlohmann::json::array({true}),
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

TEST(LockPolicy, NoMainWindowIsAnErrorAndTouchesNothing) {
  RecordingShell app;
  app.add_window("other");
  auto answer = call(app, "set_lock_state", {{"locked", true}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "main window not found");
  EXPECT_TRUE(app.log.empty());
}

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

TEST(Commands, UnknownNamesAreRefusedWithTheNameAndDoNothing) {
  for (std::string name : {"plugin:window|set_always_on_top", "Set_lock_state", "set_lock_state ",
                           "hide_to_tray\n", ""}) {
    RecordingShell app;
    app.add_window("main");
    auto answer = call(app, name, {{"locked", true}});
    ASSERT_FALSE(answer.ok) << name;
    EXPECT_NE(answer.value.get<std::string>().find(name), std::string::npos);
    EXPECT_TRUE(app.log.empty()) << name;
  }
}

TEST(LockPolicy, FromAnotherThreadEachOperationIsPostedInOrder) {
  RecordingShell app;
  app.add_window("main");
  std::thread([&] {
    EXPECT_TRUE(call(app, "set_lock_state", {{"locked", true}}).ok);
    EXPECT_TRUE(call(app, "set_lock_state", {{"locked", false}}).ok);
  }).join();
  EXPECT_TRUE(app.log.empty());  // nothing ran off the UI thread
  EXPECT_EQ(app.run_posted(), 10u);
  Log expected = LOCKED_OPS;
  expected.insert(expected.end(), UNLOCKED_OPS.begin(), UNLOCKED_OPS.end());
  EXPECT_EQ(app.log, expected);
}

// Off the UI thread nothing may ask for the window (the recording shell fails
// the test if anything does): the commands answer null at once and what they
// posted finds no window later and does nothing.
TEST(Commands, FromAnotherThreadWithoutAMainWindowTheyAnswerNullAndTouchNothing) {
  RecordingShell app;
  app.add_window("other");
  std::thread([&] {
    for (auto [name, args] : {std::pair<std::string, nlohmann::json>{"set_lock_state", {{"locked", true}}},
                              {"hide_to_tray", nlohmann::json::object()}}) {
      auto answer = call(app, name, args);
      EXPECT_TRUE(answer.ok) << name;
      EXPECT_TRUE(answer.value.is_null()) << name;
    }
  }).join();
  EXPECT_EQ(app.run_posted(), 6u);
  EXPECT_TRUE(app.log.empty());
}

TEST(HideToTray, FromAnotherThreadTheHideIsPosted) {
  RecordingShell app;
  app.add_window("main");
  std::thread([&] { EXPECT_TRUE(call(app, "hide_to_tray", nullptr).ok); }).join();
  EXPECT_TRUE(app.log.empty());
  EXPECT_EQ(app.run_posted(), 1u);
  EXPECT_EQ(app.log, Log{"main: hide"});
}

}  // namespace
}  // namespace veilora
