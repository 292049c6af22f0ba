/*
 * Finds the web extensions folder from the place the running module was loaded from, and returns
 * it only if it exists.
 */
#include "web_extensions.hpp"

#include <dlfcn.h>
#include <glib.h>

namespace veilora::shell::gtk {

std::optional<std::string> web_extensions_folder_beside(const std::string& module_path) {
  const auto slash = module_path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string folder = module_path.substr(0, slash + 1) + WEB_EXTENSIONS_FOLDER;
  if (!g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) return std::nullopt;
  return folder;
}

std::optional<std::string> web_extensions_folder() {
  Dl_info info{};
  // The function's own address lies in this module, so dladdr names the module's file and not the
  // launcher's.
  if (!dladdr(reinterpret_cast<const void*>(&web_extensions_folder), &info) || !info.dli_fname) {
    return std::nullopt;
  }
  return web_extensions_folder_beside(info.dli_fname);
}

}  // namespace veilora::shell::gtk
