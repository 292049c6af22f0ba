// Builder::build for Windows until the Win32 backend defines it: every start
// ends with a set-up failure.
#include "shell/shell.hpp"

namespace veilora::shell {

Result<std::unique_ptr<Runner>> Builder::build(AppContext) && {
  return make_error("the Windows interface is not built in");
}

}  // namespace veilora::shell
