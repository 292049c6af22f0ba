// The arguments as the process was given them: bytes, UTF-8 on this system.
#include "shell/shell.hpp"

namespace veilora::shell {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace veilora::shell
