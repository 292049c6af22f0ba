// The app core both backends build on, under a backend whose event loop is a
// plain queue of wake-ups: the posted-task queue, the window registry, the
// hotkey guard, event dispatch, and exit() with the order of teardown.
#include "shell/app_core.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "recording_shell.hpp"

namespace veilora::shell {
namespace {

// Says on standard error when it goes, so a death test can read the order.
struct Marker {
  explicit Marker(std::string what) : name(std::move(what)) {}
  Marker(const Marker&) = delete;
  Marker& operator=(const Marker&) = delete;
  ~Marker() { std::fprintf(stderr, "%s\n", name.c_str()); }
  std::string name;
};

testing::RecordingShell& recorder() {
  static testing::RecordingShell shell;
  return shell;
}

class MarkedWindow final : public testing::RecordingWindow {
 public:
  explicit MarkedWindow(const std::string& label)
      : RecordingWindow(recorder(), label), marker_("window " + label) {}

 private:
  Marker marker_;
};

class QueueBackend final : public AppCore {
 public:
  explicit QueueBackend(Builder registrations = {}) : AppCore(AppContext{}, std::move(registrations)) {}
  ~QueueBackend() override { tear_down(); }

  // The facilities a backend starts, each saying when it goes.
  void start_facilities(bool hotkeys) {
    keep(Facility::SingleInstance, std::make_unique<Marker>("single instance"));
    if (hotkeys) keep(Facility::Hotkeys, std::make_unique<Marker>("hotkeys"));
    keep(Facility::Inspector, std::make_unique<Marker>("inspector"));
    (void)build_tray({});
  }

  Status build_tray(TrayConfig) override {
    keep(Facility::Tray, std::make_unique<Marker>("tray"));
    return {};
  }

  // Runs the loop's wake-ups until it is quit or has nothing left.
  void turn() {
    while (!quit_ && wakes_ > 0) {
      --wakes_;
      run_posted();
    }
  }

  int wakes_refused = 0;  // wake-ups that fail before the next succeeds
  bool quit_ = false;
  std::vector<std::string> shortcuts;
  std::string refuse_window;  // make_window fails for this label

 private:
  bool wake_ui_thread() override {
    if (wakes_refused > 0) {
      --wakes_refused;
      return false;
    }
    ++wakes_;
    return true;
  }
  void run_event_loop(const std::function<void()>& first) override {
    first();
    turn();
  }
  void quit_event_loop() override { quit_ = true; }
  Result<std::unique_ptr<Window>> make_window(const WindowConfig& config) override {
    if (config.label == refuse_window) return make_error("no native window");
    return std::unique_ptr<Window>(new MarkedWindow(config.label));
  }
  Status add_shortcut(const std::string& accelerator, const ShortcutInfo&, ShortcutHandler) override {
    shortcuts.push_back(accelerator);
    return {};
  }
  void release_platform() override { std::fprintf(stderr, "platform\n"); }
  // No monitors: the covers have tests of their own against the recording shell.
  std::vector<Monitor> monitors() override { return {}; }
  Status watch_monitors(std::function<void(App&)>) override { return make_error("no monitors here"); }
  Result<std::unique_ptr<Cover>> create_cover(const Rect&, Rgb, CoverStatesHandler) override {
    return make_error("no covers here");
  }

  int wakes_ = 0;
};

WindowConfig labelled(std::string label) {
  WindowConfig config;
  config.label = std::move(label);
  return config;
}

TEST(AppCorePosting, TasksRunInTheOrderPostedAlsoFromAnotherThreadAndAfterARefusedWakeUp) {
  QueueBackend app;
  std::vector<int> ran;
  app.wakes_refused = 1;
  app.post([&] { ran.push_back(1); });  // its wake-up is refused
  app.turn();
  EXPECT_TRUE(ran.empty());
  std::thread([&] { app.post([&] { ran.push_back(2); }); }).join();
  app.post([&] { ran.push_back(3); });
  app.turn();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(AppCoreWindows, OneWindowALabelAndAFailedOneLeavesNothing) {
  QueueBackend app;
  app.refuse_window = "broken";
  auto main = app.create_window(labelled("main"));
  ASSERT_TRUE(main);
  EXPECT_EQ(app.find_window("main"), *main);

  auto again = app.create_window(labelled("main"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "a window labelled 'main' exists");

  auto broken = app.create_window(labelled("broken"));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "no native window");
  EXPECT_EQ(app.find_window("broken"), nullptr);
  // Nothing was registered under the label: trying again asks the backend again.
  EXPECT_EQ(app.create_window(labelled("broken")).error().message, "no native window");
}

TEST(AppCoreHotkeys, ShortcutsReachTheBackendOnlyWithTheFacility) {
  QueueBackend without;
  without.start_facilities(false);
  const Status refused = without.register_shortcut("ctrl+shift+l", ShortcutInfo{}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the hotkey facility is not available");
  EXPECT_TRUE(without.shortcuts.empty());

  QueueBackend with;
  with.start_facilities(true);
  EXPECT_TRUE(with.register_shortcut("ctrl+shift+l", ShortcutInfo{}, {}));
  EXPECT_EQ(with.shortcuts, std::vector<std::string>{"ctrl+shift+l"});
}

TEST(AppCoreEvents, EveryHandlerSeesTheEventInTheOrderRegistered) {
  Builder registrations;
  std::vector<std::string> seen;
  registrations.on_window_event([&](Window& w, WindowEvent&) { seen.push_back("first " + w.label()); });
  registrations.on_window_event([&](Window&, WindowEvent& e) {
    seen.push_back("second");
    e.prevent_close();
  });
  QueueBackend app(std::move(registrations));
  auto main = app.create_window(labelled("main"));
  ASSERT_TRUE(main);
  WindowEvent close(WindowEventKind::CloseRequested);
  app.dispatch_window_event(**main, close);
  EXPECT_EQ(seen, (std::vector<std::string>{"first main", "second"}));
  EXPECT_TRUE(close.close_prevented());
}

// exit() ends the process with the first status it was given, the same
// before the loop runs and inside it, and takes everything down in one
// order: the tray first, the windows before what the backend made for them.
TEST(AppCoreExitDeathTest, TheFirstStatusStandsAndTeardownKeepsItsOrder) {
  const char* order = "^tray\nhotkeys\ninspector\nwindow main\nplatform\n$";
  struct Case {
    const char* name;
    bool in_loop;
  };
  for (const Case& c : {Case{"before the loop", false}, Case{"in the loop", true}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          Builder registrations;
          registrations.setup([](App& app) {
            app.exit(3);
            app.exit(4);
            app.post([] { std::fprintf(stderr, "ran after exit\n"); });
            return Status{};
          });
          auto app = std::make_unique<QueueBackend>(std::move(registrations));
          app->start_facilities(true);
          (void)app->create_window(labelled("main"));
          if (c.in_loop) app->run();
          app->exit(3);
          app->exit(4);
        },
        ::testing::ExitedWithCode(3), order);
  }
}

}  // namespace
}  // namespace veilora::shell
