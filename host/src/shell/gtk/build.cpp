// Builder::build for Linux: the single-instance check first, then the
// interface module. Compiled into each executable, which names its module.
#include <dlfcn.h>

#include <string>

#include "load_order.hpp"
#include "unix_paths.hpp"
#include "gtk_single_instance.hpp"
#include "ui_module.hpp"

#ifndef VEILORA_UI_MODULE
#error "VEILORA_UI_MODULE names the interface module this executable loads"
#endif

namespace veilora::shell {
namespace {

std::string executable_folder() {
  const std::string full = gtk::executable_path().value_or("");
  const auto slash = full.rfind('/');
  return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

// Beside the executable (the build tree, a portable copy), else where the
// package installs it.
Result<gtk::UiBuildEntry> load_ui_module() {
  gtk::load_first(gtk::SELF_BINDING_LIBRARIES);
  const std::string folder = executable_folder();
  std::string errors;
  for (const std::string& candidate : {folder + "/" VEILORA_UI_MODULE,
                                       folder + "/" + gtk::INSTALLED_MODULE_FOLDER + "/" VEILORA_UI_MODULE}) {
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      if (const char* why = dlerror()) errors += std::string(errors.empty() ? "" : "; ") + why;
      continue;
    }
    if (void* entry = dlsym(module, gtk::UI_BUILD_ENTRY)) return reinterpret_cast<gtk::UiBuildEntry>(entry);
    errors += std::string(errors.empty() ? "" : "; ") + candidate + ": no entry point";
  }
  return make_error("cannot load the interface module: " + errors);
}

}  // namespace

Result<std::unique_ptr<Runner>> Builder::build(AppContext context) && {
  gtk::UiBuildCall call;
  // First of all: a later copy hands off and ends here, before anything of
  // the interface is loaded.
  if (handoff) {
    // The profile lives in the data folder this start chose (or, for one
    // that takes no writes, in a private copy): the folder around it.
    const auto slash = context.profile_folder.rfind('/');
    const std::string data_folder =
        slash == std::string::npos || slash == 0 ? std::string() : context.profile_folder.substr(0, slash);
    call.instance = gtk::SingleInstance::start(context.identity.identifier, data_folder, request);
  }
  auto entry = load_ui_module();
  if (!entry) return entry.error();
  call.registrations = this;
  call.context = &context;
  (*entry)(&call);
  if (!call.result) return make_error("the interface module built nothing");
  return std::move(*call.result);
}

}  // namespace veilora::shell
