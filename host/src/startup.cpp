#include "startup.hpp"

#include "commands.hpp"
#include "main_window.hpp"
#include "single_instance.hpp"

namespace veilora {

void register_parts(shell::Builder& builder, std::string data_folder) {
  builder.single_instance(handle_handoff)
      .hotkey_facility()
      .commands(handle_command)
      .setup(make_setup_hook(std::move(data_folder)))
      .on_window_event(handle_window_event);
}

}  // namespace veilora
