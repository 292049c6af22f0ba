/*
 * Checks both directions of the options menu: options_submenu turns the current options into menu
 * items, and choose_option turns the id of a clicked item back into new options or a new
 * login-start setting. The ids tie the two together, so a change to an id on one side has to be
 * made on the other. The login-start state travels beside Options as an optional, where nullopt
 * means that the system offers none.
 */
#include "options_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veilora {
namespace {

using shell::MenuItemKind;

TEST(OptionsMenu, FourChecksThenTheIdleRadioItemsWithTheOptionsAsTheyAre) {
  Options options;
  options.idle_lock_minutes = 5;
  const shell::MenuItem menu = options_submenu(options, std::nullopt);
  EXPECT_EQ(menu.kind, MenuItemKind::Submenu);
  EXPECT_EQ(menu.text, OPTIONS_MENU_TEXT);
  ASSERT_EQ(menu.children.size(), 5u);
  const std::vector<std::string_view> texts = {OPTION_COVER_ALL_TEXT, OPTION_BEFORE_SLEEP_TEXT,
                                               OPTION_WITH_SYSTEM_TEXT, OPTION_LOGIN_START_TEXT};
  // The first three are the defaults of a fresh Options; the fourth is unchecked because no
  // login-start state was given.
  const std::vector<bool> checks = {true, true, false, false};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(menu.children[i].text, texts[i]);
    EXPECT_EQ(menu.children[i].kind, MenuItemKind::Check);
    EXPECT_EQ(menu.children[i].checked, checks[i]) << i;
  }
  EXPECT_FALSE(menu.children[3].enabled) << "no login start on this system";
  const shell::MenuItem& idle = menu.children[4];
  EXPECT_EQ(idle.text, OPTION_IDLE_MENU_TEXT);
  std::vector<std::string> radio_texts;
  for (const auto& radio : idle.children) {
    EXPECT_EQ(radio.kind, MenuItemKind::Radio);
    // Just one radio item may be checked, the one whose id ends in the current minutes: 5 gives
    // "options.idle.5".
    EXPECT_EQ(radio.checked, radio.id == "options.idle.5") << radio.id;
    radio_texts.push_back(radio.text);
  }
  EXPECT_EQ(radio_texts, (std::vector<std::string>{"\u4ECE\u4E0D", "1 \u5206\u949F", "5 \u5206\u949F",
                                                   "10 \u5206\u949F", "15 \u5206\u949F", "30 \u5206\u949F"}));
  // make_menu is run on the whole tree, because the items must also be accepted as a real menu.
  EXPECT_TRUE(shell::make_menu({menu}).ok()) << "ids are unique";
}

TEST(OptionsMenu, AChoiceTogglesItsOptionOrPicksItsTime) {
  const Options before;
  struct Case {
    std::string id;
    OptionChoice::Kind kind;
    // Points to the one flag a choice should flip; null means that no flag changes.
    bool Options::*flag;
    int minutes;
  };
  const std::vector<Case> cases = {
      {std::string(OPTION_COVER_ALL), OptionChoice::Kind::Options, &Options::cover_all_screens, 0},
      {std::string(OPTION_BEFORE_SLEEP), OptionChoice::Kind::Options, &Options::lock_before_sleep, 0},
      {std::string(OPTION_WITH_SYSTEM), OptionChoice::Kind::Options, &Options::lock_with_system, 0},
      {"options.idle.15", OptionChoice::Kind::Options, nullptr, 15},
      {"options.idle.0", OptionChoice::Kind::Options, nullptr, 0},
      {"options.idle.2", OptionChoice::Kind::None, nullptr, 0},
      {"options.idle.5x", OptionChoice::Kind::None, nullptr, 0},
      {"options.idle.", OptionChoice::Kind::None, nullptr, 0},
      {std::string(OPTIONS_MENU_ID), OptionChoice::Kind::None, nullptr, 0},
      {"quit", OptionChoice::Kind::None, nullptr, 0},
  };
  for (const auto& c : cases) {
    const OptionChoice choice = choose_option(before, false, c.id);
    EXPECT_EQ(choice.kind, c.kind) << c.id;
    // Without a choice the returned options carry no meaning, so they are not compared. That
    // covers a time that is not offered (2), trailing text (5x), a missing number, the submenu
    // itself and a foreign id.
    if (c.kind != OptionChoice::Kind::Options) continue;
    Options expected = before;
    if (c.flag) expected.*(c.flag) = !(before.*(c.flag));
    // For the rows that flip a flag the 0 is the default idle time, so this also checks that a
    // toggle leaves the time alone.
    expected.idle_lock_minutes = c.minutes;
    EXPECT_EQ(choice.options, expected) << c.id;
  }
  // Login start is the opposite of the state passed in. With no state there is nothing to flip, so
  // the same id then gives no choice.
  EXPECT_EQ(choose_option(before, true, OPTION_LOGIN_START).login_start, false);
  EXPECT_EQ(choose_option(before, false, OPTION_LOGIN_START).login_start, true);
  EXPECT_EQ(choose_option(before, std::nullopt, OPTION_LOGIN_START).kind, OptionChoice::Kind::None);
}

}  // namespace
}  // namespace veilora
