// The data-folder platform on Linux. The candidates, in order:
//   1. <folder of the executable (/proc/self/exe)>/data, for a copy that is
//      not installed (unix_paths: installed_copy): a build folder, or a
//      folder the program was copied into. /usr/bin/data is never one.
//   2. $XDG_DATA_HOME/Veilora, or $HOME/.local/share/Veilora when XDG_DATA_HOME
//      is unset, blank or not valid UTF-8
//   3. <temporary folder>/veilora-<uid>/Veilora, the temporary folder being
//      $TMPDIR when absolute, else /tmp; the private folder veilora-<uid> is
//      made 0700 and skipped unless it is a real directory (no symlink) owned
//      by the user with mode 0700 exactly, since a shared temporary folder
//      would let another user plant the profile and its PIN hash (unix_paths)
//   4. <home folder from the password database>/.local/share/Veilora, used
//      without a probe (/var/lib/veilora-<uid>/Veilora for a user without one)
// Folders are made 0700, the probe file 0600.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data_folder.hpp"
#include "folder_tree.hpp"
#include "unix_paths.hpp"

namespace veilora {
namespace {

constexpr mode_t FOLDER_MODE = 0700;
constexpr mode_t FILE_MODE = 0600;

std::string uid_text() {
  return std::to_string(static_cast<unsigned long>(geteuid()));
}

bool is_folder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class LinuxDataFolderPlatform final : public DataFolderPlatform {
 public:
  std::optional<std::string> executable_path() override { return shell::gtk::executable_path(); }

  std::optional<std::string> read_environment(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
  }

  std::optional<std::string> temporary_folder() override {
    return shell::gtk::private_temporary_folder("veilora-" + uid_text());
  }

  std::optional<std::string> parent_folder(const std::string& path) override {
    std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return std::nullopt;  // "" or only slashes
    std::size_t slash = path.find_last_of('/', end);
    if (slash == std::string::npos) return std::nullopt;  // a bare name
    std::size_t parent_end = path.find_last_not_of('/', slash);
    if (parent_end == std::string::npos) return std::string("/");
    return path.substr(0, parent_end + 1);
  }

  std::string join(const std::string& path, const std::string& name) override {
    if (!path.empty() && path.back() == '/') return path + name;
    return path + "/" + name;
  }

  bool create_folder_tree(const std::string& path) override {
    if (path.empty()) return false;
    // Each missing folder on the way, from the top down.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      const std::string prefix = path.substr(0, slash);
      if (prefix.back() == '/') continue;
      if (::mkdir(prefix.c_str(), FOLDER_MODE) != 0 && errno != EEXIST) return false;
    }
    if (::mkdir(path.c_str(), FOLDER_MODE) != 0 && errno != EEXIST) return false;
    return is_folder(path);
  }

  bool folder_exists(const std::string& path) override { return is_folder(path); }

  bool copy_folder_tree(const std::string& from, const std::string& to) override {
    return veilora::copy_folder_tree(
        from, to,
        {[this](const std::filesystem::path& path) { return create_folder_tree(path.string()); },
         [](const std::filesystem::path& path) { return ::mkdir(path.c_str(), FOLDER_MODE) == 0; },
         [](const std::filesystem::path& path) { return ::chmod(path.c_str(), FILE_MODE) == 0; }});
  }

  std::optional<FileHandle> open_for_writing(const std::string& path) override {
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, FILE_MODE);
    if (fd < 0) return std::nullopt;
    return static_cast<FileHandle>(fd);
  }

  std::optional<std::size_t> write(FileHandle file, std::string_view bytes) override {
    for (;;) {
      ssize_t taken = ::write(descriptor(file), bytes.data(), bytes.size());
      if (taken >= 0) return static_cast<std::size_t>(taken);
      if (errno != EINTR) return std::nullopt;
    }
  }

  void close(FileHandle file) override { ::close(descriptor(file)); }

  bool delete_file(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

  bool set_environment(const std::string& name, const std::string& value) override {
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
  }

  std::vector<UserDataRoot> user_data_roots() override {
    return {{"XDG_DATA_HOME", ""}, {"HOME", ".local/share"}};
  }

  bool portable_copy() override {
    const auto executable = executable_path();
    return !executable || !shell::gtk::installed_copy(*executable);
  }

  std::string fixed_last_candidate() override {
    // The password database, not the environment: the last resort must not
    // move with variables that may be what broke the others.
    const struct passwd* entry = ::getpwuid(geteuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
      return join(join(entry->pw_dir, ".local/share"), std::string(DATA_FOLDER_APP_NAME));
    }
    return join("/var/lib/veilora-" + uid_text(), std::string(DATA_FOLDER_APP_NAME));
  }

 private:
  static int descriptor(FileHandle file) { return static_cast<int>(static_cast<std::uintptr_t>(file)); }
};

}  // namespace

std::unique_ptr<DataFolderPlatform> native_data_folder_platform() {
  return std::make_unique<LinuxDataFolderPlatform>();
}

}  // namespace veilora
