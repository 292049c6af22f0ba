#pragma once
// The web view's data folder: which base folder the profile (and with it the
// stored PIN hash) lives in, chosen anew at every start from a fixed list of
// candidates, the first one that really takes a write.
//
// The choice runs over DataFolderPlatform, so the same code serves every
// backend and runs in unit tests against a scripted platform.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"
#include "shell/utf8.hpp"

namespace veilora {

inline constexpr std::string_view DATA_FOLDER_EXE_SUBFOLDER = "data";
inline constexpr std::string_view DATA_FOLDER_APP_NAME = "Veilora";
inline constexpr std::string_view WEB_VIEW_SUBFOLDER = "webview2";
inline constexpr std::string_view WEB_VIEW_FOLDER_VARIABLE = "WEBVIEW2_USER_DATA_FOLDER";
inline constexpr std::string_view PROBE_FILE_NAME = ".write-probe";
inline constexpr std::string_view PROBE_FILE_CONTENTS = "ok";

// An open file as the platform knows it (a descriptor, a HANDLE).
enum class FileHandle : std::uintptr_t {};

// Where candidate 2 comes from: the value of `variable`, joined with
// `relative` when that is not empty. A platform lists one or more; the first
// whose value is set, valid Unicode and not blank is used, and only that one
// is tried.
struct UserDataRoot {
  std::string variable;
  std::string relative;
};

// Text is UTF-8 throughout.
class DataFolderPlatform {
 public:
  virtual ~DataFolderPlatform() = default;

  // The full path of the running program's file, or nothing.
  virtual std::optional<std::string> executable_path() = 0;
  // The variable's value, or nothing when it is unset or not valid Unicode.
  virtual std::optional<std::string> read_environment(const std::string& name) = 0;
  // The folder temporary files go to; nothing when the platform cannot offer
  // one that is safe to use (then candidate 3 is skipped).
  virtual std::optional<std::string> temporary_folder() = 0;
  // The folder that contains `path`, or nothing.
  virtual std::optional<std::string> parent_folder(const std::string& path) = 0;
  // `path` and the relative `name`, joined by the platform's rule.
  virtual std::string join(const std::string& path, const std::string& name) = 0;
  // Creates every missing folder on the way; true also when it exists.
  virtual bool create_folder_tree(const std::string& path) = 0;
  // True when `path` is a folder that exists.
  virtual bool folder_exists(const std::string& path) = 0;
  // Replaces `to` with a copy of the folder tree `from`: folders and files
  // only (links are left out), every copy writable by the owner alone.
  // False when the copy is not complete.
  virtual bool copy_folder_tree(const std::string& from, const std::string& to) = 0;
  // Creates or empties the file; others may still read, write or delete it.
  virtual std::optional<FileHandle> open_for_writing(const std::string& path) = 0;
  // How many bytes the file took, or nothing on failure.
  virtual std::optional<std::size_t> write(FileHandle file, std::string_view bytes) = 0;
  virtual void close(FileHandle file) = 0;
  virtual bool delete_file(const std::string& path) = 0;
  // For this process and the processes it starts.
  virtual bool set_environment(const std::string& name, const std::string& value) = 0;

  // Candidate 2's sources, in order.
  virtual std::vector<UserDataRoot> user_data_roots() = 0;
  // The answer when no candidate passes; used without a probe.
  virtual std::string fixed_last_candidate() = 0;
  // False for a copy installed into the system (by its package or an install
  // step): the folder beside it is the system's, so candidate 1 is skipped
  // even where it would take a write (as for root). Candidate 1 is for a
  // portable copy, one that keeps its data beside itself.
  virtual bool portable_copy() { return true; }
};

// The platform of the backend this program is built with.
std::unique_ptr<DataFolderPlatform> native_data_folder_platform();

// Where the profile lives, and whether its folder takes writes.
struct DataFolderChoice {
  std::string folder;
  // False for a candidate that failed the probe but already holds a profile
  // (its WEB_VIEW_SUBFOLDER exists): the stored PIN hash and lock state are
  // read from there, and what the page writes is not kept.
  bool writable = true;

  bool operator==(const DataFolderChoice&) const = default;
};

inline constexpr std::string_view DATA_FOLDER_NOT_WRITABLE = "data folder not writable: ";

// The first candidate that passes probe_writable or already holds a profile,
// else the fixed last one. A full or read-only folder must not trade the
// stored lock and PIN for a fresh profile with the factory PIN. Never fails;
// for a folder that is not writable it writes one line on standard error
// (DATA_FOLDER_NOT_WRITABLE and the folder).
DataFolderChoice choose_data_folder(DataFolderPlatform& platform);

// True when `folder` can be created and a probe file written in it.
bool probe_writable(const std::string& folder, DataFolderPlatform& platform);

// Where the web view works on the profile of a folder that is not writable:
// this name under the temporary folder.
inline constexpr std::string_view KEPT_PROFILE_COPY = "Veilora-kept-profile";

// After the choice: points the web-view runtime at the profile folder through
// WEBVIEW2_USER_DATA_FOLDER and returns that folder. Failing to set the
// variable is the only error.
// A writable choice: its base is created (a failure is ignored: the web view
// gets to try) and the profile is its WEB_VIEW_SUBFOLDER, itself left to the
// web view's creation.
// A folder that is not writable keeps the stored profile, but the web view
// cannot open its storage where it may not write (a database whose journal is
// gone wants new files beside it): it works on a fresh copy under the
// temporary folder, so the stored PIN and lock are read and what the page
// writes lasts until the next start. Where no copy can be made, the folder
// itself is used.
Result<std::string> prepare_data_folder(const DataFolderChoice& choice, DataFolderPlatform& platform);

// Creates `base` once more with the native platform (the set-up hook).
Status create_data_folder(const std::string& base);

// Unicode helpers of the choice.
using shell::is_valid_utf8;
// True when every code point is Unicode White_Space (also for empty text).
// Text that is not valid UTF-8 is not blank.
bool is_blank(std::string_view utf8);
using shell::utf8_from_utf16;

}  // namespace veilora
