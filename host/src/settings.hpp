#pragma once
// The program's options, kept by the host in <data folder>/settings.json.
//
// The file is a JSON object with a "version" number and one key per option;
// keys this version does not know are kept as they are when the file is
// written again. A file that cannot be read or is not such an object gives
// the defaults; it is moved aside as settings.json.bad and one line says so.
// Every write goes to a temporary file beside it, flushed to disk and then
// renamed over the old one, so an end at any moment leaves the old file or
// the new one, never half of one. A folder that takes no write keeps the
// options in memory until the program ends, and says so once.

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace veilora {

inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";
inline constexpr std::string_view SETTINGS_BAD_SUFFIX = ".bad";
inline constexpr std::string_view SETTINGS_TEMP_SUFFIX = ".tmp";
inline constexpr int SETTINGS_VERSION = 1;

// The idle times the user can choose, in minutes; 0 is never.
inline constexpr std::array<int, 6> IDLE_LOCK_MINUTES = {0, 1, 5, 10, 15, 30};

struct Options {
  bool cover_all_screens = true;
  bool lock_before_sleep = true;
  bool lock_with_system = false;  // off: a system that locks itself would ask for two unlocks
  int idle_lock_minutes = 0;      // one of IDLE_LOCK_MINUTES

  bool operator==(const Options&) const = default;
};

// The options a document holds and the document itself (for its other keys).
// An error when the text is not JSON, not an object, or has no positive
// integer "version". A known key with a value of the wrong type or out of
// range keeps its default.
struct ParsedSettings {
  Options options;
  nlohmann::json document;
};
Result<ParsedSettings> parse_settings(std::string_view text);

// `options` written over `document` (its other keys kept), as the file's text.
std::string serialize_settings(const Options& options, const nlohmann::json& document);

class Settings {
 public:
  using Report = std::function<void(std::string_view line)>;

  // Reads <folder>/settings.json. A missing file gives the defaults quietly.
  // `report` gets each one-line message (standard error by default).
  static Settings load(std::string folder, Report report = {});

  const Options& options() const { return options_; }
  // Takes `options` at once and writes them; a failed write keeps them in
  // memory (said once) and is returned.
  Status change(const Options& options);

  std::string path() const;

 private:
  Settings(std::string folder, Report report);
  void say(const std::string& line) const;

  std::string folder_;
  Report report_;
  Options options_;
  nlohmann::json document_ = nlohmann::json::object();
  bool said_unsaved_ = false;
};

}  // namespace veilora
