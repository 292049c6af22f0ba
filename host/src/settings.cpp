/*
 * Reads the options file into memory and writes it back whole on each change. Settings::load goes
 * through read_file and parse_settings, and keeps the parsed JSON document beside the options.
 * Settings::change lays the options over that document with serialize_settings, writes the text to
 * a temporary file and renames it into place. Failures travel as values and end in one line
 * through say.
 */
#include "settings.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace veilora {
namespace {

namespace fs = std::filesystem;

constexpr const char* KEY_VERSION = "version";
constexpr const char* KEY_COVER_ALL = "cover_all_screens";
constexpr const char* KEY_BEFORE_SLEEP = "lock_before_sleep";
constexpr const char* KEY_WITH_SYSTEM = "lock_with_system";
constexpr const char* KEY_IDLE = "idle_lock_minutes";

// Paths are UTF-8; on Windows the file functions take UTF-16.
fs::path native(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::FILE* open_file(const std::string& path, bool write) {
#if defined(_WIN32)
  // Binary mode on both sides keeps Windows from translating line ends.
  return _wfopen(native(path).c_str(), write ? L"wb" : L"rb");
#else
  return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

std::string errno_text(int error) {
  return std::strerror(error);
}

enum class ReadOutcome { Read, Missing, Failed };

ReadOutcome read_file(const std::string& path, std::string& text, std::string& why) {
  std::FILE* file = open_file(path, false);
  if (!file) {
    const int error = errno;
    // A file that is not there is kept apart from a failed read, since load treats it as a normal
    // first start.
    if (error == ENOENT) return ReadOutcome::Missing;
    why = errno_text(error);
    return ReadOutcome::Failed;
  }
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  // Taken before fclose, which may overwrite errno.
  const int error = errno;
  std::fclose(file);
  if (failed) {
    why = errno_text(error);
    return ReadOutcome::Failed;
  }
  return ReadOutcome::Read;
}

// The whole text reaches the disk before the call returns.
Status write_durably(const std::string& path, const std::string& text) {
  std::FILE* file = open_file(path, true);
  if (!file) return make_error(errno_text(errno));
  // fwrite may only fill the C library's buffer; fflush hands it to the system, and the sync call
  // below forces it to the disk. Each step runs only if the one before succeeded.
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  int error = ok ? 0 : errno;
#if defined(_WIN32)
  if (ok && _commit(_fileno(file)) != 0) ok = false, error = errno;
#else
  if (ok && fsync(fileno(file)) != 0) ok = false, error = errno;
#endif
  // The file is closed even after a failure, but the first error is the one reported.
  if (std::fclose(file) != 0 && ok) ok = false, error = errno;
  if (!ok) return make_error(errno_text(error));
  return {};
}

// Leaves `into` untouched, and so at its default, when the key is missing or its value is unfit.
// The non-bool branch is meant for the idle minutes alone, as it checks against their list.
template <class T>
void read_key(const nlohmann::json& document, const char* key, T& into) {
  auto it = document.find(key);
  if (it == document.end()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) into = it->template get<bool>();
  } else {
    if (it->is_number_integer()) {
      const auto value = it->template get<long long>();
      // Compared as long long before narrowing: 4294967301 would become 5 as a 32-bit int, but is
      // refused here. 7 is refused too, as it is no choice.
      if (std::find(IDLE_LOCK_MINUTES.begin(), IDLE_LOCK_MINUTES.end(), value) != IDLE_LOCK_MINUTES.end()) {
        into = static_cast<int>(value);
      }
    }
  }
}

}  // namespace

Result<ParsedSettings> parse_settings(std::string_view text) {
  // With exceptions off, bad text yields a discarded value, tested next.
  nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return make_error("not JSON");
  if (!document.is_object()) return make_error("not a JSON object");
  auto version = document.find(KEY_VERSION);
  // A missing version, "1" as a string, 1.5 and 0 are all refused.
  if (version == document.end() || !version->is_number_integer() || version->get<long long>() < 1) {
    return make_error("no version");
  }
  ParsedSettings parsed;
  read_key(document, KEY_COVER_ALL, parsed.options.cover_all_screens);
  read_key(document, KEY_BEFORE_SLEEP, parsed.options.lock_before_sleep);
  read_key(document, KEY_WITH_SYSTEM, parsed.options.lock_with_system);
  read_key(document, KEY_IDLE, parsed.options.idle_lock_minutes);
  // Moved last, after the keys have been read from it.
  parsed.document = std::move(document);
  return parsed;
}

std::string serialize_settings(const Options& options, const nlohmann::json& document) {
  nlohmann::json out = document.is_object() ? document : nlohmann::json::object();
  // A file from a later version keeps its number: its other keys are its own.
  long long version = SETTINGS_VERSION;
  if (auto it = out.find(KEY_VERSION); it != out.end() && it->is_number_integer()) {
    // A stored 3 stays 3; a missing version becomes SETTINGS_VERSION.
    version = std::max(version, it->get<long long>());
  }
  out[KEY_VERSION] = version;
  out[KEY_COVER_ALL] = options.cover_all_screens;
  out[KEY_BEFORE_SLEEP] = options.lock_before_sleep;
  out[KEY_WITH_SYSTEM] = options.lock_with_system;
  out[KEY_IDLE] = options.idle_lock_minutes;
  return out.dump(2) + "\n";
}

Settings::Settings(std::string folder, Report report)
    : folder_(std::move(folder)), report_(std::move(report)) {}

std::string Settings::path() const {
  const std::u8string joined = (native(folder_) / std::string(SETTINGS_FILE_NAME)).u8string();
  return std::string(joined.begin(), joined.end());
}

void Settings::say(const std::string& line) const {
  if (report_) {
    report_(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
}

// `settings` starts with the defaults and an empty document, so each early or failed exit can
// return it as it is.
Settings Settings::load(std::string folder, Report report) {
  Settings settings(std::move(folder), std::move(report));
  const std::string file = settings.path();
  std::string text, why;
  switch (read_file(file, text, why)) {
    case ReadOutcome::Missing: return settings;
    case ReadOutcome::Read:
      if (auto parsed = parse_settings(text)) {
        settings.options_ = parsed->options;
        settings.document_ = std::move(parsed->document);
        return settings;
      } else {
        why = parsed.error().message;
      }
      break;
    case ReadOutcome::Failed: break;
  }
  std::error_code error;
  // Moving the file aside keeps the next change from overwriting it. If the rename fails, the
  // message leaves out the part about the kept file.
  fs::rename(native(file), native(file + std::string(SETTINGS_BAD_SUFFIX)), error);
  settings.say("options file " + file + " cannot be used (" + why + "): the defaults apply" +
               (error ? std::string() : ", the file is kept as " + file + std::string(SETTINGS_BAD_SUFFIX)));
  return settings;
}

Status Settings::change(const Options& options) {
  // Set before the write, so the choice holds even when saving fails.
  options_ = options;
  const std::string file = path();
  // In the same folder as the target, so the rename stays within one file system.
  const std::string temp = file + std::string(SETTINGS_TEMP_SUFFIX);
  Status written = write_durably(temp, serialize_settings(options_, document_));
  if (written) {
    std::error_code error;
    fs::rename(native(temp), native(file), error);
    if (error) written = make_error(error.message());
  }
  if (!written) {
    // Clears away what a failed attempt left; an error here adds nothing to the one already held.
    std::error_code ignored;
    fs::remove(native(temp), ignored);
    // Only the message is limited to once per object; the error is returned on each failed call.
    if (!said_unsaved_) {
      said_unsaved_ = true;
      say("options cannot be saved in " + folder_ + " (" + written.error().message +
          "): they last until the program ends");
    }
    return written;
  }
  return {};
}

}  // namespace veilora
