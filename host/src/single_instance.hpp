#pragma once
// What the running copy does when the program is started again.

#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace veilora {

// The hand-off callback: brings the main window forward with
// show_main_window. The later copy's arguments and working folder are
// ignored; errors are dropped.
void handle_handoff(shell::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace veilora
