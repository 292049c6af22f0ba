/*
 * Asks the system for the program's own file and for folders that belong to this user alone. The
 * folder functions build on one another: the private temporary folder is made under the cleaned
 * temporary path and handed out only after the check of owner and mode.
 */
#include "unix_paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace veilora::shell::gtk {

std::optional<std::string> executable_path() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    // A result that fills the buffer may have been cut short: try a larger one.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      // readlink writes no closing NUL, so its return value alone marks the end of the path.
      buffer.resize(static_cast<std::size_t>(length));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool installed_copy(const std::string& executable) {
  const auto slash = executable.rfind('/');
  if (slash == std::string::npos) return false;
  // For /usr/bin/veilora this is /usr/bin/../lib/veilora, which stat resolves.
  const std::string modules = executable.substr(0, slash + 1) + INSTALLED_MODULE_FOLDER;
  struct stat info {};
  return ::stat(modules.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_private_folder(const std::string& path) {
  struct stat info {};
  // lstat looks at a link itself, where stat would judge the folder it points to.
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 0777) == 0700;
}

std::string temporary_folder() {
  const char* value = std::getenv("TMPDIR");
  std::string folder = value && value[0] == '/' ? value : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::optional<std::string> private_temporary_folder(const std::string& name) {
  const std::string base = temporary_folder();
  const std::string folder = base == "/" ? base + name : base + "/" + name;
  // An existing folder is accepted here only to be checked below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // Whoever made it, and whenever: it must be this user's alone.
  if (!is_private_folder(folder)) return std::nullopt;
  return folder;
}

}  // namespace veilora::shell::gtk
