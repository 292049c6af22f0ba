/*
 * Ends the process without running exit handlers or flushing stdio.
 */
#include <unistd.h>

#include "shell/shell.hpp"

namespace veilora::shell {

void end_process_at_once(int status) {
  _exit(status);
}

}  // namespace veilora::shell
