#pragma once
// Start-up's assembly of the application from the program's parts.

#include <string>

#include "shell/shell.hpp"

namespace veilora {

// The five registrations, in their fixed order: single instance, hotkey
// facility, commands, set-up hook (owning the data folder), close handler.
void register_parts(shell::Builder& builder, std::string data_folder);

}  // namespace veilora
