#pragma once
// Copying a folder tree, the same walk on every platform: folders and regular
// files only (links and anything else stay behind), each made by the
// platform's own rule (owner-only, writable by the owner).

#include <filesystem>
#include <functional>

namespace veilora {

struct FolderTreeRules {
  // Makes the copy's top folder and every missing one above it.
  std::function<bool(const std::filesystem::path&)> make_tree;
  // Makes one folder of the copy, below a folder made already.
  std::function<bool(const std::filesystem::path&)> make_folder;
  // Fixes up one copied file: the copy is for the owner to write.
  std::function<bool(const std::filesystem::path&)> own_file;
};

// Replaces `to` with a copy of the tree `from`. False when the copy is not
// complete.
bool copy_folder_tree(const std::filesystem::path& from, const std::filesystem::path& to,
                      const FolderTreeRules& rules);

}  // namespace veilora
