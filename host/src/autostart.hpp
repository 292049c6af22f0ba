#pragma once
// Starting at login: the entry the program writes for the system, and how an
// entry found there is read. An entry the user changed or turned off is
// theirs: the program reads it, and never writes over or removes it.

#include <optional>
#include <string>
#include <string_view>

namespace veilora {

// ---------------------------------------------------------------- XDG autostart

inline constexpr std::string_view AUTOSTART_FOLDER = "autostart";
inline constexpr std::string_view AUTOSTART_FILE_NAME = "veilora.desktop";
// The last line of an entry the program wrote: a sum of every line above it,
// so an entry the user edited no longer matches.
inline constexpr std::string_view AUTOSTART_SUM_KEY = "X-Veilora-Sum=";

// `path` quoted for a desktop entry's Exec key.
std::string desktop_exec_quote(std::string_view path);

// The entry that starts `program` at login.
std::string autostart_entry(std::string_view program);

enum class AutostartEntry {
  None,     // no file
  Ours,     // written by the program, unchanged
  UserOn,   // the user's (edited or their own), starting the program
  UserOff,  // the user's, turned off (Hidden=true or the desktop's own key)
};
AutostartEntry classify_autostart_entry(const std::optional<std::string>& text);

// Whether the system starts the program with this entry.
constexpr bool autostart_starts(AutostartEntry entry) {
  return entry == AutostartEntry::Ours || entry == AutostartEntry::UserOn;
}

// What turning the option `on` does to the entry found: write the program's
// entry, remove the file, or leave it as it is.
enum class AutostartStep { Write, Remove, Leave };
AutostartStep autostart_step(AutostartEntry found, bool on);

// ---------------------------------------------------------------- Windows Run key

inline constexpr std::string_view RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view STARTUP_APPROVED_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr std::string_view RUN_VALUE_NAME = "Veilora";

// The Run value: the program's path in double quotes.
std::string run_value(std::string_view program);

// The StartupApproved value's bytes: the user turned the entry off in the
// system's start-up list when the first byte is odd. No value: not turned off.
bool startup_approved_off(std::string_view bytes);

}  // namespace veilora
