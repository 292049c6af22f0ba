#pragma once
// The tray's submenu of options: its items, made from the options as they
// are, and what choosing one of them changes.

#include <optional>
#include <string>
#include <string_view>

#include "settings.hpp"
#include "shell/shell.hpp"

namespace veilora {

inline constexpr std::string_view OPTIONS_MENU_ID = "options";
inline constexpr std::string_view OPTIONS_MENU_TEXT = "\u9009\u9879";
inline constexpr std::string_view OPTION_COVER_ALL = "options.cover_all_screens";
inline constexpr std::string_view OPTION_COVER_ALL_TEXT = "\u906E\u4F4F\u6240\u6709\u5C4F\u5E55";
inline constexpr std::string_view OPTION_BEFORE_SLEEP = "options.lock_before_sleep";
inline constexpr std::string_view OPTION_BEFORE_SLEEP_TEXT = "\u7761\u7720\u524D\u9501\u5B9A";
inline constexpr std::string_view OPTION_WITH_SYSTEM = "options.lock_with_system";
inline constexpr std::string_view OPTION_WITH_SYSTEM_TEXT =
    "\u968F\u7CFB\u7EDF\u9501\u5C4F\u4E00\u8D77\u9501\u5B9A";
inline constexpr std::string_view OPTION_LOGIN_START = "options.start_at_login";
inline constexpr std::string_view OPTION_LOGIN_START_TEXT = "\u5F00\u673A\u65F6\u542F\u52A8";
inline constexpr std::string_view OPTION_IDLE_MENU = "options.idle";
inline constexpr std::string_view OPTION_IDLE_MENU_TEXT = "\u7A7A\u95F2\u81EA\u52A8\u9501\u5B9A";
// The radio items are OPTION_IDLE_PREFIX followed by the minutes.
inline constexpr std::string_view OPTION_IDLE_PREFIX = "options.idle.";
inline constexpr std::string_view OPTION_IDLE_NEVER_TEXT = "\u4ECE\u4E0D";
inline constexpr std::string_view OPTION_MINUTES_SUFFIX = " \u5206\u949F";

// Where the system's login start stands: nothing when this system has none
// to offer (the item is then shown unchecked and disabled).
using LoginStartState = std::optional<bool>;

// The submenu 选项: four check items, then the idle submenu with one radio
// item per choice of IDLE_LOCK_MINUTES.
shell::MenuItem options_submenu(const Options& options, LoginStartState login);

// What choosing `item_id` asks for.
struct OptionChoice {
  enum class Kind { None, Options, LoginStart } kind = Kind::None;
  Options options;           // Kind::Options: the options after the choice
  bool login_start = false;  // Kind::LoginStart: the state asked for
};
OptionChoice choose_option(const Options& options, LoginStartState login, std::string_view item_id);

}  // namespace veilora
