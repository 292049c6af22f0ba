// The application's tray-menu changes, system events and idle time: each
// hands over to its own piece of the backend.
#include "away_window.hpp"
#include "shell/program_minute.hpp"
#include "wide.hpp"
#include "win32_app.hpp"
#include "win32_tray.hpp"

namespace veilora::shell::win32 {

Status Win32App::make_away_window() {
  if (away_) return {};
  auto made = AwayWindow::create(*this, instance_handle_, widen(context().identity.identifier + "-away"));
  if (!made) return made.error();
  away_ = std::move(*made);
  return {};
}

Status Win32App::set_tray_menu(shell::Menu menu) {
  if (!tray_ || !holds(Facility::Tray)) return make_error("there is no tray icon");
  return tray_->set_menu(menu);
}

Status Win32App::watch_system(shell::SystemEvents events) {
  if (Status made = make_away_window(); !made) return made;
  away_->set_system_events(std::move(events));
  return {};
}

Status Win32App::watch_idle(std::chrono::milliseconds after, std::function<void(shell::App&)> on_idle) {
  if (Status made = make_away_window(); !made) return made;
  away_->set_idle(in_program_minutes(after), std::move(on_idle));
  return {};
}

}  // namespace veilora::shell::win32
