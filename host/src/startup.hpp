#pragma once
// Start-up's assembly of the application from the program's parts, and the
// set-up hook that builds the window, the tray and the hotkey.

#include <memory>
#include <string>

#include "shell/shell.hpp"
#include "tray.hpp"

namespace veilora {

class Away;

// The set-up hook, the event loop's first act: creates the data folder again
// (a failure is ignored), then the main window, then the tray, then registers
// the lock hotkey. A window or tray error ends it with that error; a hotkey
// that cannot be registered only writes its one line. The tray keeps `tray`
// up to date. With `away`, the tray carries the options submenu, and the
// system's events and the idle time are watched once the hotkey is there.
shell::SetupHook make_setup_hook(std::string data_folder, std::shared_ptr<TrayPresence> tray,
                                 std::shared_ptr<Away> away = nullptr);

// The five registrations, in their fixed order: single instance, hotkey
// facility, commands, set-up hook (owning the data folder), close handler;
// then what a later copy's lock request runs, and what this start hands off.
void register_parts(shell::Builder& builder, const std::string& data_folder,
                    shell::HandoffRequest request = shell::HandoffRequest::Show);

}  // namespace veilora
