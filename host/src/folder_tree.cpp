#include "folder_tree.hpp"

namespace veilora {

bool copy_folder_tree(const std::filesystem::path& from, const std::filesystem::path& to,
                      const FolderTreeRules& rules) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::remove_all(to, error);
  if (error || !rules.make_tree(to)) return false;
  fs::recursive_directory_iterator walk(from, error), end;
  for (; !error && walk != end; walk.increment(error)) {
    const fs::path target = to / fs::relative(walk->path(), from, error);
    if (error) return false;
    const fs::file_status status = walk->symlink_status(error);
    if (error) return false;
    if (fs::is_directory(status)) {
      if (!rules.make_folder(target)) return false;
    } else if (fs::is_regular_file(status)) {
      if (!fs::copy_file(walk->path(), target, error) || !rules.own_file(target)) return false;
    }
    // Links and anything else stay behind: the copy holds only what is there.
  }
  return !error;
}

}  // namespace veilora
