#include "startup.hpp"

#include "commands.hpp"
#include "data_folder.hpp"
#include "hotkey.hpp"
#include "main_window.hpp"
#include "profile_room.hpp"
#include "single_instance.hpp"
#include "tray.hpp"

namespace veilora {

shell::SetupHook make_setup_hook(std::string data_folder, std::shared_ptr<TrayPresence> tray) {
  return [data_folder = std::move(data_folder), tray = std::move(tray)](shell::App& app) -> Status {
    // Start-up made it already; a failure here changes nothing.
    (void)create_data_folder(data_folder);

    if (auto window = app.create_window(main_window_config(app.paints_in_software())); !window)
      return window.error();

    if (Status built = build_tray(app, tray); !built) return built;

    register_lock_hotkey(app);
    return {};
  };
}

void register_parts(shell::Builder& builder, std::string data_folder) {
  // What the page last reported: the commands write it, the window's state
  // changes are held to it.
  LockKeeper* lock = &main_lock_keeper();
  // Whether the tray icon is shown: the close handler hides the window only then.
  auto tray = std::make_shared<TrayPresence>();
  builder.single_instance(handle_handoff)
      .hotkey_facility()
      .commands([lock, data_folder](shell::App& app, const shell::CommandCall& call) {
        // The page asks before it says a change is saved.
        if (call.name == CMD_PROFILE_STATUS) return profile_status(data_folder);
        return handle_command(app, call, *lock);
      })
      .setup(make_setup_hook(data_folder, tray))
      .on_window_event([lock, tray](shell::Window& window, shell::WindowEvent& event) {
        handle_window_event(window, event, *tray, lock->locked());
        keep_lock_window_policy(window, event, *lock);
      });
}

}  // namespace veilora
