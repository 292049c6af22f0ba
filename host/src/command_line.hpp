#pragma once
// The program's command line: nothing, --show or --lock.

#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"
#include "shell/shell.hpp"

namespace veilora {

inline constexpr std::string_view OPTION_SHOW = "--show";
inline constexpr std::string_view OPTION_LOCK = "--lock";
inline constexpr std::string_view USAGE_LINE = "usage: veilora [--show | --lock]";
inline constexpr int USAGE_EXIT_STATUS = 2;

// What the start asks for, from the arguments after the program's own path.
// Nothing and --show bring the running copy's window forward (or start one);
// --lock locks it (or starts one locked). Anything else is an error.
Result<shell::HandoffRequest> parse_command_line(const std::vector<std::string>& arguments);

}  // namespace veilora
