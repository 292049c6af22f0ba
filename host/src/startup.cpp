#include "startup.hpp"

#include <string_view>

#include "activation.hpp"
#include "away.hpp"
#include "commands.hpp"
#include "data_folder.hpp"
#include "hotkey.hpp"
#include "main_window.hpp"
#include "profile_room.hpp"
#include "single_instance.hpp"
#include "tray.hpp"

namespace veilora {

shell::SetupHook make_setup_hook(std::string data_folder, std::shared_ptr<TrayPresence> tray,
                                 std::shared_ptr<Away> away) {
  return [data_folder = std::move(data_folder), tray = std::move(tray),
          away = std::move(away)](shell::App& app) -> Status {
    // Start-up made it already; a failure here changes nothing.
    (void)create_data_folder(data_folder);

    if (auto window = app.create_window(main_window_config(app.paints_in_software())); !window)
      return window.error();

    if (away) {
      away->load(data_folder);
      Status built = build_tray(app, tray, away->submenu(app),
                                [away](shell::App& a, const std::string& id) { away->menu_chosen(a, id); });
      if (!built) return built;
    } else if (Status built = build_tray(app, tray); !built) {
      return built;
    }

    register_lock_hotkey(app);
    if (away) away->start(app, [](std::string_view line) { shell::write_stderr_line(line); });
    return {};
  };
}

void register_parts(shell::Builder& builder, const std::string& data_folder, shell::HandoffRequest request) {
  // What the page last reported: the commands write it, the window's state
  // changes are held to it.
  LockKeeper* lock = &main_lock_keeper();
  // Whether the tray icon is shown: the close handler hides the window only then.
  auto tray = std::make_shared<TrayPresence>();
  auto away = std::make_shared<Away>(*lock);
  if (request == shell::HandoffRequest::Lock) away->lock_when_loaded();
  // The option switches the other monitors' covers.
  away->on_cover_all_screens = [lock](shell::App&, bool on) { lock->covers.set_cover_all_screens(on); };
  builder.single_instance(handle_handoff)
      .hotkey_facility()
      .commands([lock, away, data_folder](shell::App& app, const shell::CommandCall& call) {
        // The page asks before it says a change is saved.
        if (call.name == CMD_PROFILE_STATUS) return profile_status(data_folder);
        shell::CommandAnswer answer = handle_command(app, call, *lock);
        if (call.name == CMD_SET_LOCK_STATE && answer.ok) away->lock_reported(app, lock->locked());
        return answer;
      })
      .setup(make_setup_hook(data_folder, tray, away))
      .on_window_event([lock, tray, away](shell::Window& window, shell::WindowEvent& event) {
        handle_window_event(window, event, *tray, lock->locked());
        keep_lock_window_policy(window, event, *lock);
        away->window_event(window, event);  // a sleep waits for the cover
      });
  builder.lock_requests([](shell::App& app) { lock_now(app); }).handoff_request(request);
}

}  // namespace veilora
