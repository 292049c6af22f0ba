// The tray unit against the recording shell: what it hands the shell, and
// what its two handlers do to the main window.
#include "tray.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "activation.hpp"
#include "page_bridge.hpp"
#include "recording_shell.hpp"

namespace veilora {
namespace {

using testing::RecordingShell;
using Kind = shell::TrayEvent::Kind;
using shell::ButtonState;
using shell::MouseButton;

shell::Icon one_pixel_icon() {
  return shell::Icon{{shell::Image{1, 1, {1, 2, 3, 4}}}};
}

const std::vector<std::string> kShowSteps = {"main: cover 242,244,247 out_of_view",
                                             "main: to_current_desktop", "main: show", "main: unminimize",
                                             "main: focus"};

// lock_now up to the trigger; the window comes forward once the page has run it.
std::vector<std::string> lock_steps() {
  return {"main: dismiss_page_dialog", "main: cover 109,115,129 out_of_view",
          "main: eval " + std::string(LOCK_TRIGGER_SCRIPT)};
}

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell.icon = one_pixel_icon();
    shell.add_window("main");
  }
  // Builds the tray and returns what the shell was given.
  const shell::TrayConfig& built() {
    Status status = build_tray(shell, std::make_shared<TrayPresence>());
    EXPECT_TRUE(status.ok()) << status.error().message;
    EXPECT_TRUE(shell.tray.has_value());
    return *shell.tray;
  }
  RecordingShell shell;
};

TEST_F(TrayTest, HandsTheShellTheTextsIconAndSettings) {
  const auto& tray = built();
  // Written out as bytes so that a changed character (a half-width
  // parenthesis, a second space) cannot slip through.
  EXPECT_EQ(tray.tooltip,
            "Veilora\xEF\xBC\x88"
            "Ctrl+Alt+L \xE9\x94\x81\xE5\xAE\x9A\xEF\xBC\x89");
  EXPECT_FALSE(tray.menu_on_left_click);
  ASSERT_EQ(tray.icon.images.size(), 1u);
  EXPECT_EQ(tray.icon.images[0].rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_TRUE(tray.on_menu);
  EXPECT_TRUE(tray.on_tray);

  struct Expected {
    const char* id;
    std::string text;
  };
  const std::vector<Expected> expected = {
      {"show", "\xE6\x98\xBE\xE7\xA4\xBA\xE7\xAA\x97\xE5\x8F\xA3"},
      {"lock",
       "\xE7\xAB\x8B\xE5\x8D\xB3\xE9\x94\x81\xE5\xAE\x9A\xE3\x80\x80"
       "Ctrl+Alt+L"},
      {"quit", "\xE9\x80\x80\xE5\x87\xBA"},
  };
  ASSERT_EQ(tray.menu.items.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& item = tray.menu.items[i];
    EXPECT_EQ(item.id, expected[i].id) << "item " << i;
    EXPECT_EQ(item.text, expected[i].text) << "item " << i;
    EXPECT_TRUE(item.enabled) << item.id;
  }
  EXPECT_TRUE(shell.log.empty()) << "building touches no window";
}

TEST_F(TrayTest, MissingIconFailsBeforeTheTrayIsBuilt) {
  shell.icon = {};
  Status status = build_tray(shell, std::make_shared<TrayPresence>());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "app icon missing");
  EXPECT_FALSE(shell.tray.has_value());
}

TEST_F(TrayTest, ShellFailureToBuildTheTrayIsReturned) {
  shell.tray_error = "no notification area";
  Status status = build_tray(shell, std::make_shared<TrayPresence>());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "no notification area");
}

TEST_F(TrayTest, MenuItemsRunTheirActionAndNearMissesNothing) {
  const auto& tray = built();
  struct Case {
    std::string id;
    std::vector<std::string> log;
    std::vector<int> exits;
  };
  const std::vector<Case> cases = {
      {"show", kShowSteps, {}},
      {"lock", lock_steps(), {}},
      {"quit", {}, {0}},
      {"Show", {}, {}},
      {"LOCK", {}, {}},
      {"quit ", {}, {}},
      {" show", {}, {}},
      {"sho", {}, {}},
      {"", {}, {}},
      {std::string("lock\0", 5), {}, {}},
  };
  for (const auto& c : cases) {
    shell.log.clear();
    shell.exit_codes.clear();
    tray.on_menu(shell, c.id);
    EXPECT_EQ(shell.log, c.log) << "id '" << c.id << "'";
    EXPECT_EQ(shell.exit_codes, c.exits) << "id '" << c.id << "'";
  }
}

TEST_F(TrayTest, QuitExitsWithoutTouchingTheWindowEvenWithoutOne) {
  RecordingShell bare;
  bare.icon = one_pixel_icon();
  ASSERT_TRUE(build_tray(bare, std::make_shared<TrayPresence>()).ok());
  bare.tray->on_menu(bare, "quit");
  bare.tray->on_menu(bare, "show");
  bare.tray->on_menu(bare, "lock");
  EXPECT_EQ(bare.exit_codes, std::vector<int>{0});
  EXPECT_TRUE(bare.log.empty());
}

TEST_F(TrayTest, OnlyTheLeftButtonsReleaseBringsTheWindowForward) {
  const auto& tray = built();
  struct Case {
    Kind kind;
    MouseButton button;
    ButtonState state;
    bool shows;
  };
  const std::vector<Case> cases = {
      {Kind::Click, MouseButton::Left, ButtonState::Up, true},
      {Kind::Click, MouseButton::Left, ButtonState::Down, false},
      {Kind::Click, MouseButton::Right, ButtonState::Up, false},
      {Kind::Click, MouseButton::Right, ButtonState::Down, false},
      {Kind::Click, MouseButton::Middle, ButtonState::Up, false},
      {Kind::Click, MouseButton::Middle, ButtonState::Down, false},
      {Kind::DoubleClick, MouseButton::Left, ButtonState::Up, false},
      {Kind::DoubleClick, MouseButton::Left, ButtonState::Down, false},
  };
  for (const auto& c : cases) {
    shell.log.clear();
    tray.on_tray(shell, shell::TrayEvent{c.kind, c.button, c.state});
    EXPECT_EQ(shell.log, c.shows ? kShowSteps : std::vector<std::string>{})
        << "kind " << static_cast<int>(c.kind) << " button " << static_cast<int>(c.button) << " state "
        << static_cast<int>(c.state);
    EXPECT_TRUE(shell.exit_codes.empty());
  }
}

TEST_F(TrayTest, AnOptionsSubmenuGoesBetweenLockAndQuitAndItsChoicesGoToTheirHandler) {
  shell::MenuItem options;
  options.id = "options";
  options.text = "Options";
  options.kind = shell::MenuItemKind::Submenu;
  shell::MenuItem check;
  check.id = "options.a";
  check.text = "A";
  check.kind = shell::MenuItemKind::Check;
  options.children.push_back(check);
  std::vector<std::string> others;
  ASSERT_TRUE(build_tray(shell, std::make_shared<TrayPresence>(), options,
                         [&others](shell::App&, const std::string& id) { others.push_back(id); }));
  std::vector<std::string> ids;
  for (const auto& item : shell.tray->menu.items) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"show", "lock", "options", "quit"}));
  shell.tray->on_menu(shell, "options.a");
  shell.tray->on_menu(shell, "show");
  EXPECT_EQ(others, std::vector<std::string>{"options.a"}) << "the tray's own items stay its own";
  EXPECT_EQ(shell.log, kShowSteps);
}

}  // namespace
}  // namespace veilora
