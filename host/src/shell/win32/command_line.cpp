// The arguments from the wide command line, split by the system's rules;
// text that is not valid UTF-16 gets U+FFFD.
#include <windows.h>
#include <shellapi.h>

#include "shell/shell.hpp"
#include "wide.hpp"

namespace veilora::shell {

std::vector<std::string> command_line_arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(win32::narrow(wide[i]).value_or("\xEF\xBF\xBD"));
  LocalFree(wide);
  return arguments;
}

}  // namespace veilora::shell
