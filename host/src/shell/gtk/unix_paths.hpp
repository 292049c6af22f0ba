#pragma once
// Paths of the Linux backend's platform part: the running program's own file,
// and folders only this user can use. The single-instance facility and the
// data-folder choice share these, so both follow the same rules.

#include <optional>
#include <string>

namespace veilora::shell::gtk {

// The full path of the running program's file (/proc/self/exe, however
// long), or nothing.
std::optional<std::string> executable_path();

// Where an installed copy keeps its interface module, relative to the
// executable's folder: <prefix>/bin/veilora beside <prefix>/lib/veilora.
inline constexpr const char* INSTALLED_MODULE_FOLDER = "../lib/veilora";

// True when the executable at `executable` is an installed copy: its folder
// has INSTALLED_MODULE_FOLDER beside it. A build folder or a folder the
// program was copied into holds its module beside the executable instead.
bool installed_copy(const std::string& executable);

// True when `path` is a real folder (not a symbolic link) owned by this user
// with the permission bits 0700 exactly.
bool is_private_folder(const std::string& path);

// The temporary folder: $TMPDIR when it is an absolute path, else /tmp;
// without trailing slashes.
std::string temporary_folder();

// temporary_folder()/<name>, made 0700 when missing, and only when it then
// passes is_private_folder: a shared temporary folder would let another user
// plant or read what goes in it. Nothing otherwise.
std::optional<std::string> private_temporary_folder(const std::string& name);

}  // namespace veilora::shell::gtk
