/*
 * Turns the options into a tree of menu items and, the other way round, a chosen item's id into
 * the change it asks for. The two directions meet only in the id strings, so an id built in
 * options_submenu has to be recognised in choose_option. Neither function applies or stores
 * anything: the caller gets a changed copy, or the login state asked for, and acts on it.
 */
#include "options_menu.hpp"

#include <charconv>

namespace veilora {
namespace {

shell::MenuItem item(std::string_view id, std::string_view text, shell::MenuItemKind kind, bool checked,
                     bool enabled = true) {
  shell::MenuItem made;
  made.id = std::string(id);
  made.text = std::string(text);
  made.kind = kind;
  made.checked = checked;
  made.enabled = enabled;
  return made;
}

// 0 gets the word for never; 5 gives "5" followed by the minutes suffix.
std::string idle_text(int minutes) {
  if (minutes == 0) return std::string(OPTION_IDLE_NEVER_TEXT);
  return std::to_string(minutes) + std::string(OPTION_MINUTES_SUFFIX);
}

}  // namespace

shell::MenuItem options_submenu(const Options& options, LoginStartState login) {
  using Kind = shell::MenuItemKind;
  shell::MenuItem idle = item(OPTION_IDLE_MENU, OPTION_IDLE_MENU_TEXT, Kind::Submenu, false);
  for (int minutes : IDLE_LOCK_MINUTES) {
    // For 15 the id is "options.idle.15", which choose_option takes apart again. A value outside
    // IDLE_LOCK_MINUTES would leave no radio item checked.
    idle.children.push_back(item(std::string(OPTION_IDLE_PREFIX) + std::to_string(minutes),
                                 idle_text(minutes), Kind::Radio, options.idle_lock_minutes == minutes));
  }
  shell::MenuItem menu = item(OPTIONS_MENU_ID, OPTIONS_MENU_TEXT, Kind::Submenu, false);
  menu.children = {
      item(OPTION_COVER_ALL, OPTION_COVER_ALL_TEXT, Kind::Check, options.cover_all_screens),
      item(OPTION_BEFORE_SLEEP, OPTION_BEFORE_SLEEP_TEXT, Kind::Check, options.lock_before_sleep),
      item(OPTION_WITH_SYSTEM, OPTION_WITH_SYSTEM_TEXT, Kind::Check, options.lock_with_system),
      item(OPTION_LOGIN_START, OPTION_LOGIN_START_TEXT, Kind::Check, login.value_or(false),
           login.has_value()),
      std::move(idle),
  };
  return menu;
}

OptionChoice choose_option(const Options& options, LoginStartState login, std::string_view item_id) {
  OptionChoice choice;
  choice.options = options;
  // Flips one field in the copy held by `choice`; the caller's options stay as they are.
  auto toggle = [&choice](bool Options::*field) {
    choice.kind = OptionChoice::Kind::Options;
    choice.options.*field = !(choice.options.*field);
  };
  if (item_id == OPTION_COVER_ALL) {
    toggle(&Options::cover_all_screens);
  } else if (item_id == OPTION_BEFORE_SLEEP) {
    toggle(&Options::lock_before_sleep);
  } else if (item_id == OPTION_WITH_SYSTEM) {
    toggle(&Options::lock_with_system);
  } else if (item_id == OPTION_LOGIN_START) {
    // With no login start on offer the kind stays None, so choosing the item asks for nothing.
    if (login) {
      choice.kind = OptionChoice::Kind::LoginStart;
      choice.login_start = !*login;
    }
  } else if (item_id.starts_with(OPTION_IDLE_PREFIX)) {
    const std::string_view digits = item_id.substr(OPTION_IDLE_PREFIX.size());
    int minutes = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), minutes);
    for (int allowed : IDLE_LOCK_MINUTES) {
      // The whole rest of the id has to be a number on the list: "options.idle.10" gives 10, while
      // "options.idle.5x" (digits end early) and "options.idle.7" (not a choice) leave the kind
      // None.
      if (error == std::errc() && end == digits.data() + digits.size() && minutes == allowed) {
        choice.kind = OptionChoice::Kind::Options;
        choice.options.idle_lock_minutes = minutes;
      }
    }
  }
  return choice;
}

}  // namespace veilora
