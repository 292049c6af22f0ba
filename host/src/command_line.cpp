/*
 * Turns the start's arguments into a request by exact match; a repeated option or an extra
 * argument yields the usage line as error.
 */
#include "command_line.hpp"

namespace veilora {

Result<shell::HandoffRequest> parse_command_line(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return shell::HandoffRequest::Show;
  if (arguments.size() == 1 && arguments[0] == OPTION_SHOW) return shell::HandoffRequest::Show;
  if (arguments.size() == 1 && arguments[0] == OPTION_LOCK) return shell::HandoffRequest::Lock;
  return make_error(std::string(USAGE_LINE));
}

}  // namespace veilora
