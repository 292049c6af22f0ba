#include "load_order.hpp"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>

namespace veilora::shell::gtk {

const std::initializer_list<const char*> SELF_BINDING_LIBRARIES = {"libflite_cmu_time_awb.so.1"};

std::vector<std::string> load_first(std::initializer_list<const char*> sonames) {
  std::vector<std::string> loaded;
  for (const char* soname : sonames) {
    // Kept loaded for the life of the process, as WebKit keeps it anyway.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) continue;
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name == '/') {
      loaded.emplace_back(map->l_name);
    }
  }
  if (loaded.empty()) return loaded;
  // The loader takes colons or spaces between the entries.
  std::string preload;
  if (const char* current = std::getenv("LD_PRELOAD"); current && *current) preload = current;
  for (const std::string& path : loaded) preload += (preload.empty() ? "" : ":") + path;
  ::setenv("LD_PRELOAD", preload.c_str(), 1);
  return loaded;
}

}  // namespace veilora::shell::gtk
