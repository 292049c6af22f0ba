// The login start entries: what the program writes, and how an entry found
// is told apart as the program's or the user's.
#include "autostart.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veilora {
namespace {

// The whole path is wrapped in double quotes, which is enough for a space. A percent sign is
// doubled because a single one starts a field code in Exec. A double quote, a dollar sign or a
// backtick comes out with two backslashes before it, one for the quoting and one for the escaping
// of the file's string values.
TEST(AutostartEntry, ExecQuotesEveryCharacterTheKeyTreatsSpecially) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/usr/bin/veilora", "\"/usr/bin/veilora\""},
      {"/home/a b/veilora", "\"/home/a b/veilora\""},
      {"/opt/100%/v", "\"/opt/100%%/v\""},
      {"/x/\"q\"/$HOME/`id`/a\\b", "\"/x/\\\\\"q\\\\\"/\\\\$HOME/\\\\`id\\\\`/a\\\\\\b\""},
  };
  for (const auto& [path, quoted] : cases) EXPECT_EQ(desktop_exec_quote(path), quoted) << path;
}

// An entry counts as the program's own by its content apart from the path, so one written for
// another path is still Ours, while a single changed setting makes it the user's.
TEST(AutostartEntry, TheProgramsEntryIsItsOwnUntilSomeoneChangesIt) {
  const std::string ours = autostart_entry("/usr/bin/veilora");
  EXPECT_NE(ours.find("Exec=\"/usr/bin/veilora\"\n"), std::string::npos) << ours;
  EXPECT_EQ(classify_autostart_entry(ours), AutostartEntry::Ours);
  EXPECT_EQ(classify_autostart_entry(autostart_entry("/elsewhere/veilora")), AutostartEntry::Ours)
      << "a moved program still knows its entry";

  std::string edited = ours;
  // 14 is the length of "Terminal=false". If the generated entry no longer held that text, find
  // would give npos and replace would throw.
  edited.replace(edited.find("Terminal=false"), 14, "Terminal=true");
  EXPECT_EQ(classify_autostart_entry(edited), AutostartEntry::UserOn);
  EXPECT_EQ(classify_autostart_entry(ours + "Hidden=true\n"), AutostartEntry::UserOff);
  // No file at all is None, which is not the same as an empty file: that one exists and reads as
  // UserOn in the next test.
  EXPECT_EQ(classify_autostart_entry(std::nullopt), AutostartEntry::None);
}

// Two keys can turn an entry off, Hidden=true and X-GNOME-Autostart-enabled=false. Spaces around
// the equals sign and a carriage return at the line end must not hide the value.
TEST(AutostartEntry, TheUsersOwnEntryReadsOnUnlessTurnedOff) {
  const std::vector<std::pair<std::string, AutostartEntry>> cases = {
      {"[Desktop Entry]\nExec=veilora\n", AutostartEntry::UserOn},
      {"[Desktop Entry]\nExec=veilora\nHidden=true\n", AutostartEntry::UserOff},
      {"[Desktop Entry]\nExec=veilora\nHidden = true\r\n", AutostartEntry::UserOff},
      {"[Desktop Entry]\nHidden=false\n", AutostartEntry::UserOn},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", AutostartEntry::UserOff},
      // only the main group counts
      {"[Desktop Entry]\nExec=v\n[Desktop Action x]\nHidden=true\n", AutostartEntry::UserOn},
      {"", AutostartEntry::UserOn},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(classify_autostart_entry(text), expected) << text;
}

// The eight rows are the full product of four kinds of entry and the switch on or off. An entry of
// the program's own is written again when the switch is on, and a user's entry is left alone even
// where it disagrees with the switch.
TEST(AutostartEntry, OnlyTheProgramsOwnEntryIsWrittenOrRemoved) {
  struct Case {
    AutostartEntry found;
    bool on;
    AutostartStep step;
  };
  const std::vector<Case> cases = {
      {AutostartEntry::None, true, AutostartStep::Write},
      {AutostartEntry::None, false, AutostartStep::Leave},
      {AutostartEntry::Ours, true, AutostartStep::Write},
      {AutostartEntry::Ours, false, AutostartStep::Remove},
      {AutostartEntry::UserOn, true, AutostartStep::Leave},
      {AutostartEntry::UserOn, false, AutostartStep::Leave},
      {AutostartEntry::UserOff, true, AutostartStep::Leave},
      {AutostartEntry::UserOff, false, AutostartStep::Leave},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(autostart_step(c.found, c.on), c.step) << static_cast<int>(c.found) << " " << c.on;
  }
}

// Only the first byte decides: 2 and 6 are even and not off, 3 and 7 are odd and off, whatever
// follows. No value at all also means not off.
TEST(RunKey, TheValueIsTheQuotedPathAndAnOddApprovalByteIsOff) {
  EXPECT_EQ(run_value("C:\\Program Files\\Veilora\\veilora.exe"),
            "\"C:\\Program Files\\Veilora\\veilora.exe\"");
  EXPECT_FALSE(startup_approved_off(""));
  // The length is passed because the literal contains null bytes; without it the string would end
  // at the first one.
  EXPECT_FALSE(startup_approved_off(std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12)));
  EXPECT_FALSE(startup_approved_off(std::string("\x06\0\0\0", 4)));
  EXPECT_TRUE(startup_approved_off(std::string("\x03\0\0\0\x10\x20\x30\x40\0\0\0\0", 12)));
  EXPECT_TRUE(startup_approved_off(std::string("\x07", 1)));
}

}  // namespace
}  // namespace veilora
