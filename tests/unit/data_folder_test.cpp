// The data-folder choice against a scripted platform: candidate order, the
// blank test of the user's data folder, the write probe step by step, and the
// profile variable. Two rule sets: Windows (backslash joins, LOCALAPPDATA,
// environment values in UTF-16, a fixed drive-D fallback) and Linux-like.
#include "data_folder.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace veilora {
namespace {

struct Rules {
  // parent_folder cuts at whichever of these comes last, and join adds none when the path already
  // ends in one of them. It must not be empty, since join reads the first character.
  std::string separators;  // the first one is put between joined parts
  // Tried in this order. Each root pairs a variable with a sub-path added to its value: HOME of
  // /home/ann with .local/share leads to /home/ann/.local/share/Veilora.
  std::vector<UserDataRoot> roots;
  std::string last_candidate;
};

const Rules WINDOWS_RULES{"\\/", {{"LOCALAPPDATA", ""}}, "D:\\OstrelData\\Veilora"};
const Rules LINUX_RULES{
    "/", {{"XDG_DATA_HOME", ""}, {"HOME", ".local/share"}}, "/home/ann/.local/share/Veilora"};

// Records every call that touches the system and fails whatever it is told.
// The environment holds UTF-16, as on Windows, so the conversion the Windows
// backend uses decides what counts as valid Unicode.
class ScriptedPlatform : public DataFolderPlatform {
 public:
  explicit ScriptedPlatform(Rules rules) : rules_(std::move(rules)) {}

  // Empty when the system cannot tell the path, in which case the folder beside the executable is
  // no candidate.
  std::optional<std::string> executable;
  // A missing key is an unset variable, while an empty string is one that is set but empty. Both
  // must lead to the next source, yet they take different routes there.
  std::map<std::string, std::u16string> environment;
  std::optional<std::string> temporary;
  std::set<std::string> uncreatable;              // create_folder_tree fails
  std::set<std::string> folders;                  // folder_exists is true for these
  std::set<std::string> unopenable;               // open_for_writing fails
  // An entry without a value is a failed write, and 0 is a write that took nothing. A number may
  // exceed the bytes offered, to play a platform that misreports.
  std::deque<std::optional<std::size_t>> writes;  // results in turn; when empty a write takes all
  bool delete_fails = false;
  bool copy_fails = false;
  bool set_environment_fails = false;
  bool portable = true;
  // Compared whole and in order by several tests. Path arithmetic and the fixed rules
  // (parent_folder, join, user_data_roots, fixed_last_candidate, portable_copy) are not logged,
  // since they touch nothing outside the process.
  std::vector<std::string> calls;

  std::optional<std::string> executable_path() override {
    calls.push_back("executable_path");
    return executable;
  }
  std::optional<std::string> read_environment(const std::string& name) override {
    calls.push_back("read_environment " + name);
    auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    // A value with an unpaired surrogate comes back empty, just as an unset variable does, so the
    // caller cannot tell the two apart and skips both.
    return utf8_from_utf16(found->second);
  }
  std::optional<std::string> temporary_folder() override {
    calls.push_back("temporary_folder");
    return temporary;
  }
  // For "E:\Tools\veilora.exe" the cut gives "E:\Tools". For "C:\veilora.exe" it leaves "C:",
  // which gets its backslash back. A bare "veilora.exe" has no separator and so no parent.
  std::optional<std::string> parent_folder(const std::string& path) override {
    std::size_t cut = path.find_last_of(rules_.separators);
    if (cut == std::string::npos) return std::nullopt;
    std::string parent = path.substr(0, cut);
    // The empty test has to come first, because back() on an empty string is undefined. path[cut]
    // puts back the separator the path really used, slash or backslash.
    if (parent.empty() || parent.back() == ':') parent += path[cut];  // "C:\" and "/" keep their separator
    return parent;
  }
  std::string join(const std::string& path, const std::string& name) override {
    // Keeps "C:\Local\" and "C:/Local/" from getting a second separator. The existing one stays as
    // written, so the result may mix both kinds.
    if (!path.empty() && rules_.separators.find(path.back()) != std::string::npos) return path + name;
    return path + rules_.separators[0] + name;
  }
  bool create_folder_tree(const std::string& path) override {
    // Logged before the answer is known, so a folder that cannot be created still shows up in
    // probed().
    calls.push_back("create " + path);
    return !uncreatable.count(path);
  }
  bool copy_folder_tree(const std::string& from, const std::string& to) override {
    calls.push_back("copy " + from + " -> " + to);
    return !copy_fails;
  }
  bool folder_exists(const std::string& path) override {
    calls.push_back("exists " + path);
    return folders.count(path) > 0;
  }
  std::optional<FileHandle> open_for_writing(const std::string& path) override {
    calls.push_back("open " + path);
    if (unopenable.count(path)) return std::nullopt;
    // An arbitrary handle. write and close check that the same one comes back to them.
    return FileHandle{7};
  }
  std::optional<std::size_t> write(FileHandle file, std::string_view bytes) override {
    // Logs what is offered, not what is taken: after a first write that takes one byte of "ok",
    // the next line must read "write k".
    calls.push_back("write " + std::string(bytes));
    EXPECT_EQ(file, FileHandle{7});
    if (writes.empty()) return bytes.size();
    auto result = writes.front();
    writes.pop_front();
    return result;
  }
  void close(FileHandle file) override {
    calls.push_back("close");
    EXPECT_EQ(file, FileHandle{7});
  }
  bool delete_file(const std::string& path) override {
    calls.push_back("delete " + path);
    return !delete_fails;
  }
  bool set_environment(const std::string& name, const std::string& value) override {
    calls.push_back("set_environment " + name + "=" + value);
    return !set_environment_fails;
  }
  std::vector<UserDataRoot> user_data_roots() override { return rules_.roots; }
  std::string fixed_last_candidate() override { return rules_.last_candidate; }
  bool portable_copy() override { return portable; }

  // The folders probed, in order.
  std::vector<std::string> probed() const {
    // Rebuilt from the create calls, the first step of each probe; 7 is the length of "create ".
    // prepare_data_folder creates a folder too, so this means folders probed only after
    // choose_data_folder alone.
    std::vector<std::string> created;
    for (const auto& call : calls) {
      if (call.rfind("create ", 0) == 0) created.push_back(call.substr(7));
    }
    return created;
  }

 private:
  Rules rules_;
};

// What the native platform of this binary was asked, across instances.
std::vector<std::string>& native_calls() {
  static std::vector<std::string> calls;
  return calls;
}

const std::string PROGRAM_FILES = "C:\\Program Files\\Veilora\\veilora.exe";
// The candidate beside the executable is called data, while the user, temporary and fixed ones end
// in the program's name.
const std::string PROGRAM_DATA = "C:\\Program Files\\Veilora\\data";
const std::u16string LOCAL = u"C:\\Users\\ann\\AppData\\Local";
const std::string LOCAL_DATA = "C:\\Users\\ann\\AppData\\Local\\Veilora";
// Ends in a backslash while LOCAL does not, so the two together show that joining yields exactly
// one separator either way.
const std::string TEMP = "C:\\Users\\ann\\AppData\\Local\\Temp\\";
const std::string TEMP_DATA = "C:\\Users\\ann\\AppData\\Local\\Temp\\Veilora";
const std::string LAST = "D:\\OstrelData\\Veilora";

struct WindowsCase {
  std::string name;
  std::optional<std::string> executable;
  std::optional<std::u16string> local_app_data;
  std::set<std::string> uncreatable;
  std::string chosen;
  // Ends with the chosen folder, except where the fixed last one is chosen, which is not probed.
  // This shows that the search stops at the first folder that takes a write.
  std::vector<std::string> probed;
};

// The order is data beside the executable, then the user's folder, then the temporary folder, then
// the fixed one. A candidate with no usable source is left out and costs no probe.
TEST(DataFolderChoiceTest, WindowsCandidatesInOrder) {
  // Blankness is only a test and does not trim: a value padded with spaces keeps them in the
  // folder's name. A relative value is accepted too, so "Local\Profile" becomes
  // "Local\Profile\Veilora".
  const std::vector<WindowsCase> cases = {
      {"writable executable folder (USB stick)",
       "E:\\Tools\\veilora.exe",
       LOCAL,
       {},
       "E:\\Tools\\data",
       {"E:\\Tools\\data"}},
      {"executable under the program folder",
       PROGRAM_FILES,
       LOCAL,
       {PROGRAM_DATA},
       LOCAL_DATA,
       {PROGRAM_DATA, LOCAL_DATA}},
      {"executable at a drive root", "C:\\veilora.exe", LOCAL, {}, "C:\\data", {"C:\\data"}},
      {"no executable path", std::nullopt, LOCAL, {}, LOCAL_DATA, {LOCAL_DATA}},
      {"executable path without a parent", "veilora.exe", LOCAL, {}, LOCAL_DATA, {LOCAL_DATA}},
      {"LOCALAPPDATA unset",
       PROGRAM_FILES,
       std::nullopt,
       {PROGRAM_DATA},
       TEMP_DATA,
       {PROGRAM_DATA, TEMP_DATA}},
      {"LOCALAPPDATA empty", PROGRAM_FILES, u"", {PROGRAM_DATA}, TEMP_DATA, {PROGRAM_DATA, TEMP_DATA}},
      {"LOCALAPPDATA only spaces",
       PROGRAM_FILES,
       u"   ",
       {PROGRAM_DATA},
       TEMP_DATA,
       {PROGRAM_DATA, TEMP_DATA}},
      {"LOCALAPPDATA tabs, line breaks, no-break and ideographic spaces",
       PROGRAM_FILES,
       u"\t\r\n\u00A0\u3000\u2028\u2029\u0085 ",
       {PROGRAM_DATA},
       TEMP_DATA,
       {PROGRAM_DATA, TEMP_DATA}},
      {"LOCALAPPDATA with an unpaired high surrogate",
       PROGRAM_FILES,
       std::u16string(u"C:\\Users\\") + char16_t(0xD800),
       {PROGRAM_DATA},
       TEMP_DATA,
       {PROGRAM_DATA, TEMP_DATA}},
      {"LOCALAPPDATA with a lone low surrogate",
       PROGRAM_FILES,
       std::u16string(u"C:\\") + char16_t(0xDC00) + u"x",
       {PROGRAM_DATA},
       TEMP_DATA,
       {PROGRAM_DATA, TEMP_DATA}},
      {"LOCALAPPDATA with a surrogate pair",
       PROGRAM_FILES,
       u"C:\\\U0001F600",
       {PROGRAM_DATA},
       "C:\\\xF0\x9F\x98\x80\\Veilora",
       {PROGRAM_DATA, "C:\\\xF0\x9F\x98\x80\\Veilora"}},
      {"LOCALAPPDATA padded: the untrimmed value is used",
       PROGRAM_FILES,
       u"  C:\\Local\u3000",
       {PROGRAM_DATA},
       "  C:\\Local\xE3\x80\x80\\Veilora",
       {PROGRAM_DATA, "  C:\\Local\xE3\x80\x80\\Veilora"}},
      {"LOCALAPPDATA relative",
       PROGRAM_FILES,
       u"Local\\Profile",
       {PROGRAM_DATA},
       "Local\\Profile\\Veilora",
       {PROGRAM_DATA, "Local\\Profile\\Veilora"}},
      {"LOCALAPPDATA ending with a backslash",
       PROGRAM_FILES,
       u"C:\\Local\\",
       {PROGRAM_DATA},
       "C:\\Local\\Veilora",
       {PROGRAM_DATA, "C:\\Local\\Veilora"}},
      {"LOCALAPPDATA ending with a slash",
       PROGRAM_FILES,
       u"C:/Local/",
       {PROGRAM_DATA},
       "C:/Local/Veilora",
       {PROGRAM_DATA, "C:/Local/Veilora"}},
      {"LOCALAPPDATA not writable",
       PROGRAM_FILES,
       LOCAL,
       {PROGRAM_DATA, LOCAL_DATA},
       TEMP_DATA,
       {PROGRAM_DATA, LOCAL_DATA, TEMP_DATA}},
      {"nothing writable: the fixed folder, unprobed",
       PROGRAM_FILES,
       LOCAL,
       {PROGRAM_DATA, LOCAL_DATA, TEMP_DATA},
       LAST,
       {PROGRAM_DATA, LOCAL_DATA, TEMP_DATA}},
      {"nothing writable and nothing in the environment",
       std::nullopt,
       std::nullopt,
       {TEMP_DATA},
       LAST,
       {TEMP_DATA}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform(WINDOWS_RULES);
    platform.executable = c.executable;
    // Left out of the map when the case has no value, which keeps unset distinct from the empty
    // string of another row.
    if (c.local_app_data) platform.environment["LOCALAPPDATA"] = *c.local_app_data;
    platform.temporary = TEMP;
    // Refusing the creation is the shortest way to fail a probe. The later steps have their own
    // tests further down.
    platform.uncreatable = c.uncreatable;
    EXPECT_EQ(choose_data_folder(platform).folder, c.chosen);
    EXPECT_EQ(platform.probed(), c.probed);
  }
}

TEST(DataFolderChoiceTest, PassingExecutableFolderLeavesEnvironmentAndTemporaryFolderAlone) {
  ScriptedPlatform platform(WINDOWS_RULES);
  platform.executable = PROGRAM_FILES;
  platform.environment["LOCALAPPDATA"] = LOCAL;
  platform.temporary = TEMP;
  EXPECT_EQ(choose_data_folder(platform).folder, PROGRAM_DATA);
  // The exact list shows that later candidates are looked up only when needed, and that a folder
  // which passes is not searched for a profile. The probe file is closed before it is deleted.
  const std::vector<std::string> expected = {
      "executable_path",
      "create " + PROGRAM_DATA,
      "open " + PROGRAM_DATA + "\\.write-probe",
      "write ok",
      "close",
      "delete " + PROGRAM_DATA + "\\.write-probe",
  };
  EXPECT_EQ(platform.calls, expected);
}

// An installed copy's folder is the system's: never its data folder, even
// where it takes a write (root's /usr/bin), and nothing is made there.
TEST(DataFolderChoiceTest, AnInstalledCopyNeverKeepsItsDataBesideItself) {
  ScriptedPlatform platform(LINUX_RULES);
  // Nothing is marked uncreatable, so /usr/bin/data would have passed a probe. This flag alone
  // keeps it from being chosen.
  platform.portable = false;
  platform.executable = "/usr/bin/veilora";
  platform.environment["HOME"] = u"/root";
  platform.temporary = "/tmp/veilora-0";
  EXPECT_EQ(choose_data_folder(platform).folder, "/root/.local/share/Veilora");
  EXPECT_EQ(platform.probed(), std::vector<std::string>{"/root/.local/share/Veilora"});
  // Stricter than checking the probes: no logged call may name the folder, be it an open, a delete
  // or a look for a profile. Asking for the executable's path stays allowed, because that line
  // holds no path.
  for (const auto& call : platform.calls) EXPECT_EQ(call.find("/usr/bin"), std::string::npos) << call;
}

TEST(DataFolderChoiceTest, TemporaryFolderRefusedByThePlatformIsSkipped) {
  ScriptedPlatform platform(WINDOWS_RULES);
  // With no executable path and no environment either, every candidate that needs probing drops
  // out and only the fixed folder is left.
  platform.temporary = std::nullopt;
  EXPECT_EQ(choose_data_folder(platform).folder, LAST);
  EXPECT_EQ(platform.probed(), std::vector<std::string>{});
}

// A folder that already holds a profile is kept when it no longer takes
// writes (full, read-only): a later candidate would hold a fresh profile,
// unlocked, with the factory PIN.
TEST(DataFolderChoiceTest, AFolderHoldingAProfileIsKeptWhenItNoLongerTakesWrites) {
  // What marks a folder as holding a profile is this sub-folder, the same one prepare_data_folder
  // later hands to the web view.
  const std::string local_profile = LOCAL_DATA + "\\webview2";
  const std::string program_profile = PROGRAM_DATA + "\\webview2";
  struct Case {
    std::string name;
    std::set<std::string> profiles;
    std::set<std::string> unopenable;               // read-only: the probe file cannot be made
    std::deque<std::optional<std::size_t>> writes;  // full: the probe's write takes nothing or fails
    std::set<std::string> uncreatable;
    std::string chosen;
    // False means that the probe failed and the folder was kept for its profile. The fixed last
    // folder reports true although it was not probed.
    bool writable;
    std::vector<std::string> probed;
  };
  // After a failed probe the folder is searched for a profile before the next candidate gets its
  // turn. With both folders read-only and the profile under LOCAL_DATA, PROGRAM_DATA is passed
  // over and LOCAL_DATA is kept with writable false.
  const std::vector<Case> cases = {
      {"read-only, with a profile",
       {program_profile},
       {PROGRAM_DATA + "\\.write-probe"},
       {},
       {},
       PROGRAM_DATA,
       false,
       {PROGRAM_DATA}},
      {"full: the write takes no byte", {program_profile}, {}, {0}, {}, PROGRAM_DATA, false, {PROGRAM_DATA}},
      {"full after one byte",
       {program_profile},
       {},
       {1, std::nullopt},
       {},
       PROGRAM_DATA,
       false,
       {PROGRAM_DATA}},
      {"cannot be created, yet a profile is there",
       {program_profile},
       {},
       {},
       {PROGRAM_DATA},
       PROGRAM_DATA,
       false,
       {PROGRAM_DATA}},
      {"read-only without a profile: the next one, writable",
       {local_profile},
       {PROGRAM_DATA + "\\.write-probe"},
       {},
       {},
       LOCAL_DATA,
       true,
       {PROGRAM_DATA, LOCAL_DATA}},
      {"two read-only, the second with a profile",
       {local_profile},
       {PROGRAM_DATA + "\\.write-probe", LOCAL_DATA + "\\.write-probe"},
       {},
       {},
       LOCAL_DATA,
       false,
       {PROGRAM_DATA, LOCAL_DATA}},
      {"a profile in a writable folder is simply writable",
       {program_profile},
       {},
       {},
       {},
       PROGRAM_DATA,
       true,
       {PROGRAM_DATA}},
      {"nothing writable, no profile: the fixed folder, unprobed",
       {},
       {},
       {},
       {PROGRAM_DATA, LOCAL_DATA, TEMP_DATA},
       LAST,
       true,
       {PROGRAM_DATA, LOCAL_DATA, TEMP_DATA}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform(WINDOWS_RULES);
    platform.executable = PROGRAM_FILES;
    platform.environment["LOCALAPPDATA"] = LOCAL;
    platform.temporary = TEMP;
    // folder_exists answers from this set only, so a row without profiles has none anywhere, even
    // in folders that were created.
    platform.folders = c.profiles;
    platform.unopenable = c.unopenable;
    platform.writes = c.writes;
    platform.uncreatable = c.uncreatable;
    EXPECT_EQ(choose_data_folder(platform), (DataFolderChoice{c.chosen, c.writable}));
    EXPECT_EQ(platform.probed(), c.probed);
  }
}

TEST(DataFolderChoiceTest, AFolderThatIsNotWritableIsSaidInOneLine) {
  ScriptedPlatform platform(WINDOWS_RULES);
  platform.executable = PROGRAM_FILES;
  platform.folders = {PROGRAM_DATA + "\\webview2"};
  platform.unopenable = {PROGRAM_DATA + "\\.write-probe"};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(choose_data_folder(platform).folder, PROGRAM_DATA);
  // Compares all of stderr, so a second line would fail too. Reading the capture also ends it,
  // which must happen before the next one starts, as only one can be active.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "data folder not writable: " + PROGRAM_DATA + "\n");

  // A writable folder, or the unprobed last one, is chosen without a word.
  for (bool writable_last : {false, true}) {
    ScriptedPlatform quiet(WINDOWS_RULES);
    quiet.executable = PROGRAM_FILES;
    // First round: the folder beside the executable passes. Second round: that one and the
    // temporary folder fail and LOCALAPPDATA is unset, so the choice falls to the fixed folder.
    if (writable_last) quiet.uncreatable = {PROGRAM_DATA, TEMP_DATA};
    quiet.temporary = TEMP;
    ::testing::internal::CaptureStderr();
    (void)choose_data_folder(quiet);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

// With writable false the base folder is neither created nor probed again. The profile is copied
// to where it can be written, and the variable points at the copy.
TEST(DataFolderPrepareTest, AFolderThatIsNotWritableIsWorkedOnThroughACopy) {
  const std::string kept = PROGRAM_DATA + "\\webview2";
  // Plain concatenation works because TEMP already ends in a backslash. The name differs from
  // TEMP_DATA, so the copy does not land in the folder that may itself be a candidate.
  const std::string copy = TEMP + "Veilora-kept-profile";
  struct Case {
    std::string name;
    std::optional<std::string> temporary;
    bool copy_fails;
    // The same path must come back as the result and go into the variable. When no copy can be
    // made it is the original folder, so preparing still succeeds.
    std::string profile;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"copied under the temporary folder",
       TEMP,
       false,
       copy,
       {"temporary_folder", "copy " + kept + " -> " + copy,
        "set_environment WEBVIEW2_USER_DATA_FOLDER=" + copy}},
      {"the copy fails: the folder itself",
       TEMP,
       true,
       kept,
       {"temporary_folder", "copy " + kept + " -> " + copy,
        "set_environment WEBVIEW2_USER_DATA_FOLDER=" + kept}},
      {"no temporary folder: the folder itself",
       std::nullopt,
       false,
       kept,
       {"temporary_folder", "set_environment WEBVIEW2_USER_DATA_FOLDER=" + kept}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform(WINDOWS_RULES);
    platform.temporary = c.temporary;
    platform.copy_fails = c.copy_fails;
    auto profile = prepare_data_folder(DataFolderChoice{PROGRAM_DATA, false}, platform);
    ASSERT_TRUE(profile.ok());
    EXPECT_EQ(*profile, c.profile);
    EXPECT_EQ(platform.calls, c.calls);
  }
  // A writable folder is prepared as it always was: no copy.
  ScriptedPlatform writable(WINDOWS_RULES);
  // Given on purpose: a copy would be possible here, so its absence comes from the writable flag
  // and not from a missing temporary folder.
  writable.temporary = TEMP;
  auto profile = prepare_data_folder(DataFolderChoice{PROGRAM_DATA, true}, writable);
  ASSERT_TRUE(profile.ok());
  EXPECT_EQ(*profile, kept);
  EXPECT_EQ(writable.calls, (std::vector<std::string>{"create " + PROGRAM_DATA,
                                                      "set_environment WEBVIEW2_USER_DATA_FOLDER=" + kept}));
}

// Expects a real code point, at most U+10FFFF and no surrogate. Anything below 0x10000 fits in one
// unit.
std::u16string utf16_of(char32_t cp) {
  if (cp < 0x10000) return std::u16string(1, static_cast<char16_t>(cp));
  cp -= 0x10000;
  // The 20 bits left after the subtraction are split in two halves of ten. U+1D159 leaves 0xD159,
  // whose upper bits are 0x34 and lower bits 0x159, giving D834 DD59.
  return {static_cast<char16_t>(0xD800 + (cp >> 10)), static_cast<char16_t>(0xDC00 + (cp & 0x3FF))};
}

// Every White_Space code point makes the user's folder blank; characters that
// merely look empty do not.
TEST(DataFolderChoiceTest, BlankTestUsesTheUnicodeWhiteSpaceSet) {
  const std::vector<char32_t> white_space = {
      0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
      0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // The zero-width characters, the byte order mark and the control characters lack the White_Space
  // property, so a value made of them is used as a folder name. The plain x is the ordinary case.
  const std::vector<char32_t> not_white_space = {0x001C, 0x001F, 0x00AD, 0x180E,  0x200B,
                                                 0x2060, 0xFEFF, 0x3164, 0x1D159, 'x'};
  const auto tried = [](char32_t cp) {
    ScriptedPlatform platform(WINDOWS_RULES);
    // The character stands on both sides of an ordinary space, so one wrongly taken for visible
    // makes the whole value count as a folder.
    platform.environment["LOCALAPPDATA"] = utf16_of(cp) + u" " + utf16_of(cp);
    platform.temporary = TEMP;
    (void)choose_data_folder(platform);
    // No executable is set, so the first probe is either the user's folder or, if that was blank,
    // the temporary one. front() needs at least one probe, which setting temporary guarantees.
    return platform.probed().front() != TEMP_DATA;
  };
  for (char32_t cp : white_space) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(cp));
    EXPECT_FALSE(tried(cp));
  }
  for (char32_t cp : not_white_space) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(cp));
    EXPECT_TRUE(tried(cp));
  }
}

struct LinuxCase {
  std::string name;
  std::map<std::string, std::u16string> environment;
  std::set<std::string> uncreatable;
  std::string chosen;
  // Only the environment reads, in order. They show whether HOME was consulted at all, which the
  // chosen folder alone would not.
  std::vector<std::string> reads;
};

// A platform may name more than one source for the user's folder: the first
// usable one is the only one tried.
TEST(DataFolderChoiceTest, LinuxUserFolderSources) {
  // Refused in every row, so that the search gets as far as the user's folder.
  const std::string exe_data = "/opt/veilora/data";
  const std::string temp_data = "/tmp/veilora-1000/Veilora";
  const std::vector<std::string> both = {"read_environment XDG_DATA_HOME", "read_environment HOME"};
  const std::vector<std::string> xdg_only = {"read_environment XDG_DATA_HOME"};
  // A source is usable if its value is set, valid and not blank; whether its folder takes a write
  // does not matter. So an unwritable XDG_DATA_HOME leads on to the temporary folder, not to HOME.
  const std::vector<LinuxCase> cases = {
      {"XDG_DATA_HOME set",
       {{"XDG_DATA_HOME", u"/data/ann"}, {"HOME", u"/home/ann"}},
       {exe_data},
       "/data/ann/Veilora",
       xdg_only},
      {"XDG_DATA_HOME unset", {{"HOME", u"/home/ann"}}, {exe_data}, "/home/ann/.local/share/Veilora", both},
      {"XDG_DATA_HOME blank",
       {{"XDG_DATA_HOME", u" \t\u00A0"}, {"HOME", u"/home/ann"}},
       {exe_data},
       "/home/ann/.local/share/Veilora",
       both},
      {"XDG_DATA_HOME not valid Unicode",
       {{"XDG_DATA_HOME", std::u16string(1, char16_t(0xDBFF))}, {"HOME", u"/home/ann"}},
       {exe_data},
       "/home/ann/.local/share/Veilora",
       both},
      {"XDG_DATA_HOME not writable: HOME is not tried",
       {{"XDG_DATA_HOME", u"/data/ann"}, {"HOME", u"/home/ann"}},
       {exe_data, "/data/ann/Veilora"},
       temp_data,
       xdg_only},
      {"HOME is the root folder", {{"HOME", u"/"}}, {exe_data}, "/.local/share/Veilora", both},
      {"neither set", {}, {exe_data}, temp_data, both},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform(LINUX_RULES);
    platform.executable = "/opt/veilora/veilora";
    platform.environment = c.environment;
    platform.temporary = "/tmp/veilora-1000";
    platform.uncreatable = c.uncreatable;
    EXPECT_EQ(choose_data_folder(platform).folder, c.chosen);
    std::vector<std::string> reads;
    for (const auto& call : platform.calls) {
      if (call.rfind("read_environment", 0) == 0) reads.push_back(call);
    }
    EXPECT_EQ(reads, c.reads);
  }
}

struct ProbeCase {
  std::string name;
  bool create_fails;
  bool open_fails;
  // An empty script lets the write take both bytes. That is also what the rows failing at an
  // earlier step use, where no write is reached.
  std::deque<std::optional<std::size_t>> writes;
  bool delete_fails;
  bool writable;
  std::vector<std::string> calls;
};

// Calls probe_writable directly, so each row can pin down how far the steps get. A failure to
// create or open ends the probe at once, and any failed write still closes the handle.
TEST(DataFolderProbeTest, StepsAndFailures) {
  const std::string create = "create F:\\x";
  const std::string open = "open F:\\x\\.write-probe";
  const std::string remove = "delete F:\\x\\.write-probe";
  // The probe writes "ok" until both bytes are taken: with {1, 1} it offers "ok" and then "k". A
  // claim of 3 for 2 bytes counts as failure, since subtracting it from what is left would wrap
  // around.
  const std::vector<ProbeCase> cases = {
      {"both bytes at once", false, false, {2}, false, true, {create, open, "write ok", "close", remove}},
      {"partial write, then the rest",
       false,
       false,
       {1, 1},
       false,
       true,
       {create, open, "write ok", "write k", "close", remove}},
      {"a write that takes nothing", false, false, {0}, false, false, {create, open, "write ok", "close"}},
      {"partial write, then nothing",
       false,
       false,
       {1, 0},
       false,
       false,
       {create, open, "write ok", "write k", "close"}},
      {"a failed write", false, false, {std::nullopt}, false, false, {create, open, "write ok", "close"}},
      {"partial write, then a failure",
       false,
       false,
       {1, std::nullopt},
       false,
       false,
       {create, open, "write ok", "write k", "close"}},
      {"a platform that claims more than it was given",
       false,
       false,
       {3},
       false,
       false,
       {create, open, "write ok", "close"}},
      {"folder cannot be created", true, false, {}, false, false, {create}},
      {"probe file cannot be opened", false, true, {}, false, false, {create, open}},
      {"probe file cannot be deleted",
       false,
       false,
       {},
       true,
       true,
       {create, open, "write ok", "close", remove}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform(WINDOWS_RULES);
    if (c.create_fails) platform.uncreatable = {"F:\\x"};
    if (c.open_fails) platform.unopenable = {"F:\\x\\.write-probe"};
    platform.writes = c.writes;
    // Failing to remove the probe file does not change the verdict: by then the folder has taken
    // the write, which is all that was asked.
    platform.delete_fails = c.delete_fails;
    EXPECT_EQ(probe_writable("F:\\x", platform), c.writable);
    EXPECT_EQ(platform.calls, c.calls);
  }
}

struct PrepareCase {
  std::string name;
  Rules rules;
  std::string base;
  bool create_fails;
  bool set_fails;
  // The value expected in the variable, and also the path returned when setting it succeeds.
  std::string variable_value;
};

// The two failures weigh differently. A base folder that cannot be created does not stop the
// preparation, while a variable that cannot be set makes the result an error.
TEST(DataFolderPrepareTest, CreatesBaseAndPointsTheWebViewAtItsSubfolder) {
  const std::vector<PrepareCase> cases = {
      {"Windows", WINDOWS_RULES, "C:\\Tools\\data", false, false, "C:\\Tools\\data\\webview2"},
      {"unprobed fallback that cannot be created", WINDOWS_RULES, LAST, true, false,
       "D:\\OstrelData\\Veilora\\webview2"},
      {"Linux", LINUX_RULES, "/home/ann/.local/share/Veilora", false, false,
       "/home/ann/.local/share/Veilora/webview2"},
      {"variable cannot be set", LINUX_RULES, "/srv/Veilora", false, true, "/srv/Veilora/webview2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform(c.rules);
    if (c.create_fails) platform.uncreatable = {c.base};
    platform.set_environment_fails = c.set_fails;
    // Only the folder is given, so this also relies on writable defaulting to true: the expected
    // calls hold a create and no copy.
    auto profile = prepare_data_folder(DataFolderChoice{c.base}, platform);
    EXPECT_EQ(profile.ok(), !c.set_fails);
    if (profile) {
      EXPECT_EQ(*profile, c.variable_value);  // the same folder travels on as a value
    } else {
      // The message has to name the variable, so that whoever reads the error knows what could not
      // be set.
      EXPECT_NE(profile.error().message.find("WEBVIEW2_USER_DATA_FOLDER"), std::string::npos);
    }
    // The sub-folder itself is left to the web view.
    const std::vector<std::string> expected = {
        "create " + c.base, "set_environment WEBVIEW2_USER_DATA_FOLDER=" + c.variable_value};
    // The same two calls are expected in every row, so a failed create must still be followed by
    // setting the variable.
    EXPECT_EQ(platform.calls, expected);
  }
}

TEST(DataFolderUnicodeTest, Utf16ConversionRefusesUnpairedSurrogates) {
  // The empty string converts to an empty string, not to a refusal. In the last row the second and
  // third units form a valid pair, but the first is left alone, and one bad unit refuses the whole
  // text.
  const std::vector<std::pair<std::u16string, std::optional<std::string>>> cases = {
      {u"", ""},
      {u"C:\\Users\\Zoë", "C:\\Users\\Zo\xC3\xAB"},
      {u"\u3000", "\xE3\x80\x80"},
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {std::u16string(1, char16_t(0xD83D)), std::nullopt},
      {std::u16string{char16_t(0xD83D), u'a'}, std::nullopt},
      {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, std::nullopt},
      {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, std::nullopt},
  };
  for (const auto& [utf16, utf8] : cases) {
    // Shows the length and first unit in place of the text, since the refused ones have no UTF-8
    // form to print. The guard avoids reading a unit from the empty row.
    SCOPED_TRACE(testing::Message() << "length " << utf16.size() << " first " << std::hex
                                    << (utf16.empty() ? 0 : unsigned(utf16[0])));
    EXPECT_EQ(utf8_from_utf16(utf16), utf8);
  }
}

TEST(DataFolderUnicodeTest, Utf8ValidityAndBlankness) {
  struct Case {
    std::string text;
    bool valid;
    bool blank;
  };
  // Text that is not valid is not blank either, even when it begins with a space. The overlong
  // forms matter because a lax decoder would read C0 A0 as 0x20, a plain space, and call the value
  // blank.
  const std::vector<Case> cases = {
      {"", true, true},
      {" \t\n", true, true},
      {"\xC2\xA0\xE3\x80\x80", true, true},
      {"/home/ann", true, false},
      {"\xF0\x9F\x98\x80", true, false},
      {"\xFF", false, false},
      {"\x80", false, false},
      {" \xC2", false, false},             // no-break space cut short
      {"\xC0\xA0", false, false},          // overlong space
      {"\xE0\x80\xA0", false, false},      // overlong space
      {"\xED\xA0\x80", false, false},      // a surrogate
      {"\xF4\x90\x80\x80", false, false},  // beyond U+10FFFF
      {"\xE3\x80", false, false},          // ideographic space cut short
  };
  for (const auto& c : cases) {
    // PrintToString escapes the bytes, so a failure in a row with broken UTF-8 can still be read.
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(is_valid_utf8(c.text), c.valid);
    EXPECT_EQ(is_blank(c.text), c.blank);
  }
}

// The set-up hook creates the folder again through the native platform.
TEST(DataFolderPrepareTest, CreateDataFolderUsesTheNativePlatform) {
  // The list is shared by the whole process, so calls left by an earlier user of the native
  // platform would otherwise be counted here.
  native_calls().clear();
  EXPECT_TRUE(create_data_folder("/srv/Veilora").ok());
  EXPECT_FALSE(create_data_folder("/readonly/Veilora").ok());
  // Calls arrive here only when their platform is destroyed, so this also needs create_data_folder
  // to have let go of its platform before it returns.
  EXPECT_EQ(native_calls(), (std::vector<std::string>{"create /srv/Veilora", "create /readonly/Veilora"}));
}

}  // namespace

// This binary has no backend: its native platform is a scripted one, so units
// that create the data folder (the set-up hook) touch no real files here.
std::unique_ptr<DataFolderPlatform> native_data_folder_platform() {
  // The function stands outside the unnamed namespace so that code in other units can link to it.
  // The class can still build on ScriptedPlatform, which is visible in the rest of this file.
  class Native final : public ScriptedPlatform {
   public:
    // Every path but this one can be created, which gives the tests one folder that fails without
    // touching the disk.
    Native() : ScriptedPlatform(LINUX_RULES) { uncreatable = {"/readonly/Veilora"}; }
    // Saves the log before it goes: the caller owns the platform through a base pointer and has no
    // access to calls. The base members are still alive while this body runs.
    ~Native() override { native_calls().insert(native_calls().end(), calls.begin(), calls.end()); }
  };
  return std::make_unique<Native>();
}

}  // namespace veilora
