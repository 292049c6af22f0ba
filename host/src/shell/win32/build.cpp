// Builder::build for Windows: the single-instance check first of all, then
// the application on this (the UI) thread.
#include "shell/shell.hpp"
#include "win32_single_instance.hpp"
#include "win32_app.hpp"

namespace veilora::shell {

Result<std::unique_ptr<Runner>> Builder::build(AppContext context) && {
  // A later copy hands off and ends inside claim().
  std::unique_ptr<veilora::shell::win32::SingleInstance> instance;
  if (handoff) instance = veilora::shell::win32::SingleInstance::claim(context.identity.identifier, request);
  auto app =
      veilora::shell::win32::Win32App::create(std::move(context), std::move(*this), std::move(instance));
  if (!app) return app.error();
  return std::unique_ptr<Runner>(std::move(*app));
}

}  // namespace veilora::shell
