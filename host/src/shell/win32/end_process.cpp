#include <windows.h>

#include <cstdlib>

#include "shell/shell.hpp"

namespace veilora::shell {

void end_process_at_once(int status) {
  // Runs no DLL detach code either, which ExitProcess would.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  std::_Exit(status);  // not reached
}

}  // namespace veilora::shell
