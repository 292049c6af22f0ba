// The options file: what a text gives, what a broken file becomes, and how
// writes keep what they do not own.
#include "settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace veilora {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as stored, for exact comparison. A file that cannot be opened reads
// as an empty text.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, so it is flushed and closed when the statement ends, and a load()
// right after sees the whole text. Existing content is replaced.
void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Gives each test an empty folder named after it, so tests of this fixture do not meet in one
// folder, and gathers the lines that Settings reports.
class SettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder =
        fs::path(::testing::TempDir()) /
        ("veilora-settings-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was cut short may have left files here, and the tests below count on an empty
    // start.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  Settings load() {
    // Each load() in a test adds to the same `lines`, so a count that stays at 1 after a second
    // load() shows that this load reported nothing. The callback holds `this`, so the settings
    // must not outlive the fixture.
    return Settings::load(folder.string(), [this](std::string_view line) { lines.emplace_back(line); });
  }
  fs::path file() const { return folder / "settings.json"; }

  fs::path folder;
  std::vector<std::string> lines;
};

TEST(SettingsParse, KnownKeysAreReadAndWrongValuesKeepTheirDefaults) {
  const Options defaults;
  Options all_changed;
  all_changed.cover_all_screens = false;
  all_changed.lock_before_sleep = false;
  all_changed.lock_with_system = true;
  all_changed.idle_lock_minutes = 15;
  struct Case {
    std::string text;
    Options expected;
  };
  // A wrong value costs only its own key, and the parse still succeeds. The number 0 must not pass
  // for false, and 1.5 must not be cut to 1, which is a valid time. A version above 1 with an
  // unknown key is no error either.
  const std::vector<Case> cases = {
      {R"({"version":1})", defaults},
      {R"({"version":1,"cover_all_screens":false,"lock_before_sleep":false,"lock_with_system":true,)"
       R"("idle_lock_minutes":15})",
       all_changed},
      // a value of the wrong type, or a time the menu does not offer
      {R"({"version":1,"lock_with_system":"yes","idle_lock_minutes":7})", defaults},
      {R"({"version":1,"idle_lock_minutes":1.5,"cover_all_screens":0})", defaults},
      {R"({"version":3,"later":"kept"})", defaults},
  };
  for (const auto& c : cases) {
    auto parsed = parse_settings(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed->options, c.expected) << c.text;
  }
}

TEST(SettingsParse, TextThatIsNoOptionsDocumentIsAnError) {
  // Unlike a wrong option value, these fail as a whole. The text must be one JSON object, with
  // nothing after it, whose version is a number of at least 1; a known option without a version is
  // not enough.
  for (const char* text : {"", "{", "[]", "null", "{}", R"({"version":"1"})", R"({"version":0})",
                           R"({"lock_with_system":true})", "{\"version\":1} trailing"}) {
    EXPECT_FALSE(parse_settings(text).ok()) << text;
  }
}

TEST(SettingsParse, WritingKeepsOtherKeysAndALaterVersion) {
  auto parsed = parse_settings(R"({"version":4,"later":{"a":[1,2]},"idle_lock_minutes":5})");
  ASSERT_TRUE(parsed.ok());
  Options options = parsed->options;
  options.lock_with_system = true;
  // The parsed document goes in beside the options: `later` and version 4 are not part of Options
  // and can only come from there.
  auto again = parse_settings(serialize_settings(options, parsed->document));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->options, options);
  EXPECT_EQ(again->document["version"], 4);
  EXPECT_EQ(again->document["later"], nlohmann::json::parse(R"({"a":[1,2]})"));
}

TEST_F(SettingsFolder, NoFileGivesTheDefaultsQuietly) {
  // A missing file is not treated as a broken one: no line is reported, and loading creates no
  // file.
  EXPECT_EQ(load().options(), Options{});
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(SettingsFolder, AnInvalidFileGivesTheDefaultsIsKeptAsBadAndSaidOnce) {
  // Cut off inside `true`, as an unfinished write would leave it.
  write(file(), "{\"version\":1,\"lock_with_system\":tru");
  Settings settings = load();
  EXPECT_EQ(settings.options(), Options{});
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(read(folder / "settings.json.bad"), "{\"version\":1,\"lock_with_system\":tru");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("settings.json"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("settings.json.bad"), std::string::npos) << lines[0];

  // The next change writes a good file beside the bad one.
  Options changed;
  changed.idle_lock_minutes = 1;
  ASSERT_TRUE(settings.change(changed).ok());
  // Reads the new file back from disk. The count below stays at 1, so this load found nothing to
  // complain about.
  EXPECT_EQ(load().options(), changed);
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(SettingsFolder, AChangeReplacesTheFileWholeAndKeepsUnknownKeys) {
  write(file(), R"({"version":1,"from_later":true,"cover_all_screens":false})");
  Settings settings = load();
  EXPECT_FALSE(settings.options().cover_all_screens);
  // Starts from the loaded options, so `cover_all_screens` keeps the file's false; a fresh Options
  // would write its default back.
  Options changed = settings.options();
  changed.lock_before_sleep = false;
  ASSERT_TRUE(settings.change(changed).ok());
  const auto stored = nlohmann::json::parse(read(file()));
  EXPECT_EQ(stored["from_later"], true);
  EXPECT_EQ(stored["lock_before_sleep"], false);
  EXPECT_EQ(stored["cover_all_screens"], false);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Comparing the whole list catches any extra file, whatever its name.
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"}) << "no temporary file left";
  EXPECT_EQ(load().options(), changed);
}

TEST_F(SettingsFolder, AFolderThatTakesNoWriteKeepsTheOptionsInMemoryAndSaysSoOnce) {
  fs::remove_all(folder);  // gone: nothing can be written there
  Settings settings = load();
  Options first;
  first.lock_with_system = true;
  EXPECT_FALSE(settings.change(first).ok());
  // Differs from `first`, so the final comparison shows that the second change was taken over too,
  // although its write failed like the first.
  Options second = first;
  second.idle_lock_minutes = 30;
  EXPECT_FALSE(settings.change(second).ok());
  EXPECT_EQ(settings.options(), second) << "kept for this run";
  // Two failed writes give one line, and its text is the one about keeping the options, so loading
  // from the missing folder reported nothing.
  ASSERT_EQ(lines.size(), 1u) << "said once";
  EXPECT_NE(lines[0].find("until the program ends"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace veilora
