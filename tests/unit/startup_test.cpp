// Start-up's assembly and the main window's set-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "activation.hpp"
#include "page_bridge.hpp"
#include "main_window.hpp"
#include "recording_shell.hpp"
#include "startup.hpp"

namespace veilora {
namespace {

TEST(Startup, RegistersTheFiveParts) {
  shell::Builder builder;
  register_parts(builder, "/tmp/unused");
  EXPECT_TRUE(builder.handoff.has_value());
  EXPECT_TRUE(builder.hotkeys);  // what the backend reads to make the hotkey facility ready
  EXPECT_TRUE(builder.command_handler);
  EXPECT_TRUE(builder.setup_hook);
  EXPECT_EQ(builder.window_event_handlers.size(), 1u);
}

TEST(MainWindow, IsCreatedWithItsPropertiesAndTheBridgeScriptOnly) {
  auto config = main_window_config();
  EXPECT_EQ(config.label, "main");
  EXPECT_EQ(config.title, "Veilora");
  EXPECT_EQ(config.url, "index.html");
  EXPECT_EQ(config.width, 760.0);
  EXPECT_EQ(config.height, 620.0);
  EXPECT_EQ(config.min_width, 420.0);
  EXPECT_EQ(config.min_height, 420.0);
  EXPECT_TRUE(config.center);
  EXPECT_EQ(config.init_scripts, (std::vector<std::string>{lock_bridge_script()}));
  // The page's alert and confirmation are the program's dialogs, in the page's language.
  EXPECT_EQ(config.dialog_ok_text, "\u786E\u5B9A");
  EXPECT_EQ(config.dialog_cancel_text, "\u53D6\u6D88");
  // Hidden until the page's first report shows it, locked or not.
  EXPECT_EQ(config.hidden_until_shown_ms, 3000);
}

TEST(MainWindow, AWebViewPaintingInSoftwareTellsThePageSo) {
  const auto config = main_window_config(true);
  EXPECT_EQ(config.init_scripts,
            (std::vector<std::string>{lock_bridge_script(), std::string(SOFTWARE_PAINTING_SCRIPT)}));
  // Built by the set-up hook from what the shell says of its web view.
  testing::RecordingShell app;
  app.software = true;
  (void)make_setup_hook(::testing::TempDir() + "veilora-setup", std::make_shared<TrayPresence>())(app);
  ASSERT_EQ(app.created.size(), 1u);
  EXPECT_EQ(app.created[0].init_scripts, config.init_scripts);
}

TEST(MainWindow, CloseRequestsHideUnlockedAndAreRefusedWhileLocked) {
  const struct {
    bool locked;
    std::vector<std::string> ops;
  } cases[] = {{false, {"main: hide"}}, {true, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locked ? "locked" : "unlocked");
    testing::RecordingShell app;
    auto& window = app.add_window("main");
    TrayPresence tray{true};
    shell::WindowEvent close(shell::WindowEventKind::CloseRequested);
    window.failing = {"hide"};  // a failing hide is dropped
    handle_window_event(window, close, tray, c.locked);
    EXPECT_TRUE(close.close_prevented());  // never closed, either way
    EXPECT_EQ(app.log, c.ops);
  }
}

TEST(MainWindow, TheRegisteredCloseHandlerFollowsTheReportedLock) {
  shell::Builder builder;
  register_parts(builder, "/tmp/unused");
  testing::RecordingShell app;
  auto& window = app.add_window("main");
  auto close = [&] {
    shell::WindowEvent event(shell::WindowEventKind::CloseRequested);
    ::testing::internal::CaptureStderr();
    for (const auto& handler : builder.window_event_handlers) handler(window, event);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(event.close_prevented());
  };
  auto report = [&](bool locked) {
    ASSERT_TRUE(builder.command_handler(app, {"set_lock_state", {{"locked", locked}}}).ok);
    app.log.clear();
  };
  report(true);
  close();
  EXPECT_TRUE(app.log.empty());  // Alt+F4 on the cover leaves it up
  // hide_to_tray still hides a locked window: it is the page's own request.
  EXPECT_TRUE(builder.command_handler(app, {"hide_to_tray", nlohmann::json::object()}).ok);
  EXPECT_EQ(app.log, std::vector<std::string>{"main: hide"});
  report(false);
  close();  // no tray has shown the icon here: minimized, not hidden
  EXPECT_EQ(app.log, std::vector<std::string>{"main: minimize"});
}

// Without a notification area a hidden window could not be found again:
// closing minimizes it, says why once, and hides again once a tray shows
// the icon (the tray tells through its on_shown handler).
TEST(MainWindow, WithoutATrayCloseRequestsMinimizeAndSaySoOnce) {
  testing::RecordingShell app;
  app.icon.images.push_back({1, 1, {0, 0, 0, 255}});
  auto& window = app.add_window("main");
  auto tray = std::make_shared<TrayPresence>();
  ASSERT_TRUE(build_tray(app, tray));
  bool locked = false;
  const auto close = [&] {
    shell::WindowEvent event(shell::WindowEventKind::CloseRequested);
    ::testing::internal::CaptureStderr();
    handle_window_event(window, event, *tray, locked);
    EXPECT_TRUE(event.close_prevented());
    return ::testing::internal::GetCapturedStderr();
  };
  const std::string line = std::string(NO_TRAY_CLOSE_LINE) + "\n";
  struct Step {
    std::optional<bool> tray_shown;  // what the tray says first, if anything
    std::string operation;
    std::string said;
  };
  const std::vector<Step> steps = {
      {std::nullopt, "main: minimize", line},  // no word from the tray yet: none shows it
      {std::nullopt, "main: minimize", ""},   {true, "main: hide", ""},
      {false, "main: minimize", line},  // the tray went away: said again
      {false, "main: minimize", ""},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    if (steps[i].tray_shown) app.tray->on_shown(app, *steps[i].tray_shown);
    app.log.clear();
    EXPECT_EQ(close(), steps[i].said);
    EXPECT_EQ(app.log, std::vector<std::string>{steps[i].operation});
  }
  // Locked, the window is neither minimized nor hidden: the request is refused.
  locked = true;
  app.log.clear();
  EXPECT_EQ(close(), "");
  EXPECT_TRUE(app.log.empty());
}

TEST(SetupHook, BuildsWindowThenTrayThenHotkeyAndStopsAtTheFirstError) {
  {
    testing::RecordingShell app;
    app.icon.images.push_back({1, 1, {0, 0, 0, 255}});
    auto hook = make_setup_hook(::testing::TempDir() + "veilora-setup", std::make_shared<TrayPresence>());
    EXPECT_TRUE(hook(app));
    ASSERT_EQ(app.created.size(), 1u);
    EXPECT_TRUE(app.tray.has_value());
    ASSERT_EQ(app.shortcuts.size(), 1u);
    EXPECT_EQ(app.shortcuts[0].first, "ctrl+alt+l");
  }
  {
    testing::RecordingShell app;
    app.create_error = "no web view";
    auto status = make_setup_hook("/tmp/unused", std::make_shared<TrayPresence>())(app);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "no web view");
    EXPECT_FALSE(app.tray.has_value());
    EXPECT_TRUE(app.shortcuts.empty());
  }
  {
    testing::RecordingShell app;  // no default icon
    auto status = make_setup_hook("/tmp/unused", std::make_shared<TrayPresence>())(app);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "app icon missing");
    EXPECT_EQ(app.created.size(), 1u);  // the window stays
    EXPECT_TRUE(app.shortcuts.empty());
  }
  {
    ::testing::internal::CaptureStderr();
    testing::RecordingShell app;
    app.icon.images.push_back({1, 1, {0, 0, 0, 255}});
    app.shortcut_error = "taken";
    EXPECT_TRUE(make_setup_hook("/tmp/unused", std::make_shared<TrayPresence>())(app));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "global shortcut unavailable: taken\n");
  }
}

}  // namespace
}  // namespace veilora

namespace veilora {
namespace {

TEST(FatalDeathTest, WritesOneReportAndEndsAtOnceWithoutExitHandlers) {
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("exit handler ran\n", stderr); });
        struct Unwound {
          ~Unwound() { std::fputs("unwound\n", stderr); }
        } guard;
        shell::fatal("Failed to setup app: app icon missing");
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "^Failed to setup app: app icon missing\n$");
}

}  // namespace
}  // namespace veilora
