#include "window_failures.hpp"

#include "shell/shell.hpp"

namespace veilora {

void WindowFailures::note(std::string_view operation, const Status& outcome) {
  if (outcome) return;
  const std::string& reason = outcome.error().message;
  if (!written_.emplace(std::string(operation), reason).second) return;
  shell::write_stderr_line(std::string(WINDOW_OPERATION_FAILED_PREFIX) + std::string(operation) +
                           " failed: " + reason);
}

WindowFailures& window_failures() {
  static WindowFailures failures;
  return failures;
}

}  // namespace veilora
