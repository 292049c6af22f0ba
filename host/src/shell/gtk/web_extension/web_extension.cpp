// Loaded by WebKit into each web process the program's web context starts
// (the folder is set with the web context). It tunes the process's allocator
// and adds nothing to the page.
#include <dlfcn.h>
#include <link.h>
#include <webkit2/webkit-web-extension.h>

#include "scavenger_period.hpp"

namespace {

// The allocator's period variable, if this process's allocator exports one
// of the size of a double.
double* scavenger_period_variable() {
  void* found = dlsym(RTLD_DEFAULT, veilora::shell::gtk::SCAVENGER_PERIOD_SYMBOL);
  if (!found) return nullptr;
  Dl_info info{};
  ElfW(Sym)* symbol = nullptr;
  if (!dladdr1(found, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) || !symbol ||
      ELF64_ST_TYPE(symbol->st_info) != STT_OBJECT || symbol->st_size != sizeof(double)) {
    return nullptr;
  }
  return static_cast<double*>(found);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  if (double* period = scavenger_period_variable()) veilora::shell::gtk::lengthen_scavenger_period(*period);
}
