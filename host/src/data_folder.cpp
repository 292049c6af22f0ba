#include "data_folder.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "shell/shell.hpp"
#include "shell/utf8.hpp"

namespace veilora {
namespace {

using shell::next_code_point;

// The Unicode White_Space property (PropList.txt).
bool is_white_space(char32_t cp) {
  static constexpr std::array<char32_t, 9> singles = {0x0020, 0x0085, 0x00A0, 0x1680, 0x2028,
                                                      0x2029, 0x202F, 0x205F, 0x3000};
  if (cp >= 0x0009 && cp <= 0x000D) return true;
  if (cp >= 0x2000 && cp <= 0x200A) return true;
  return std::find(singles.begin(), singles.end(), cp) != singles.end();
}

const std::string app_name(DATA_FOLDER_APP_NAME);

// Candidate 1: beside the executable.
std::optional<std::string> executable_candidate(DataFolderPlatform& platform) {
  if (!platform.portable_copy()) return std::nullopt;
  auto executable = platform.executable_path();
  if (!executable) return std::nullopt;
  auto parent = platform.parent_folder(*executable);
  if (!parent) return std::nullopt;
  return platform.join(*parent, std::string(DATA_FOLDER_EXE_SUBFOLDER));
}

// Candidate 2: the user's own data folder. The blank test only decides
// whether it is tried; the folder is built from the untrimmed value.
std::optional<std::string> user_data_candidate(DataFolderPlatform& platform) {
  for (const UserDataRoot& root : platform.user_data_roots()) {
    auto value = platform.read_environment(root.variable);
    if (!value || is_blank(*value)) continue;
    std::string folder = root.relative.empty() ? *value : platform.join(*value, root.relative);
    return platform.join(folder, app_name);
  }
  return std::nullopt;
}

// Candidate 3: under the temporary folder.
std::optional<std::string> temporary_candidate(DataFolderPlatform& platform) {
  auto temporary = platform.temporary_folder();
  if (!temporary) return std::nullopt;
  return platform.join(*temporary, app_name);
}

}  // namespace

bool is_blank(std::string_view utf8) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    auto cp = next_code_point(utf8, pos);
    if (!cp || !is_white_space(*cp)) return false;
  }
  return true;
}

bool probe_writable(const std::string& folder, DataFolderPlatform& platform) {
  if (!platform.create_folder_tree(folder)) return false;

  const std::string probe = platform.join(folder, std::string(PROBE_FILE_NAME));
  auto file = platform.open_for_writing(probe);
  if (!file) return false;

  std::string_view rest = PROBE_FILE_CONTENTS;
  while (!rest.empty()) {
    auto taken = platform.write(*file, rest);
    if (!taken || *taken == 0 || *taken > rest.size()) {
      platform.close(*file);
      return false;
    }
    rest.remove_prefix(*taken);
  }
  platform.close(*file);

  // A probe file left behind does not make the folder less writable.
  (void)platform.delete_file(probe);
  return true;
}

namespace {

DataFolderChoice first_usable_candidate(DataFolderPlatform& platform) {
  // Each candidate is looked at only when the ones before it failed, so a
  // passing executable folder leaves the environment and temporary folder alone.
  using Candidate = std::optional<std::string> (*)(DataFolderPlatform&);
  for (Candidate candidate : {&executable_candidate, &user_data_candidate, &temporary_candidate}) {
    auto folder = candidate(platform);
    if (!folder) continue;
    if (probe_writable(*folder, platform)) return {*folder, true};
    // Full or read-only, but the stored PIN and lock are there: a later
    // candidate would start a fresh profile, unlocked, with the factory PIN.
    if (platform.folder_exists(platform.join(*folder, std::string(WEB_VIEW_SUBFOLDER))))
      return {*folder, false};
  }
  return {platform.fixed_last_candidate(), true};
}

}  // namespace

DataFolderChoice choose_data_folder(DataFolderPlatform& platform) {
  DataFolderChoice choice = first_usable_candidate(platform);
  if (!choice.writable) shell::write_stderr_line(std::string(DATA_FOLDER_NOT_WRITABLE) + choice.folder);
  return choice;
}

Result<std::string> prepare_data_folder(const DataFolderChoice& choice, DataFolderPlatform& platform) {
  std::string profile = platform.join(choice.folder, std::string(WEB_VIEW_SUBFOLDER));
  if (choice.writable) {
    // Only the unprobed last candidate can fail here; the web view gets to try.
    (void)platform.create_folder_tree(choice.folder);
  } else if (auto temporary = platform.temporary_folder()) {
    const std::string copy = platform.join(*temporary, std::string(KEPT_PROFILE_COPY));
    if (platform.copy_folder_tree(profile, copy)) profile = copy;
  }
  const std::string variable(WEB_VIEW_FOLDER_VARIABLE);
  if (!platform.set_environment(variable, profile)) {
    return make_error("cannot set " + variable + " to " + profile);
  }
  return profile;
}

Status create_data_folder(const std::string& base) {
  if (!native_data_folder_platform()->create_folder_tree(base)) return make_error("cannot create " + base);
  return {};
}

}  // namespace veilora
