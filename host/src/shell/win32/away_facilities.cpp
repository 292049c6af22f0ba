// The application's tray-menu changes, system events and idle time: each
// hands over to its own piece of the backend.
#include <cstdlib>

#include "away_window.hpp"
#include "wide.hpp"
#include "win32_app.hpp"
#include "win32_tray.hpp"

namespace veilora::shell::win32 {
namespace {

// The program's minute, which the inspection build lets tests shorten.
std::chrono::milliseconds scaled(std::chrono::milliseconds after) {
#if defined(VEILORA_INSPECT)
  if (const char* minute = std::getenv("VEILORA_INSPECT_MINUTE_MS"); minute && *minute) {
    const long long ms = std::atoll(minute);
    if (ms > 0) return std::chrono::milliseconds(after.count() * ms / 60'000);
  }
#endif
  return after;
}

}  // namespace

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
  away_->set_idle(scaled(after), std::move(on_idle));
  return {};
}

}  // namespace veilora::shell::win32
