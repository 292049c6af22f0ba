#pragma once
// The guard while the user is away: which system event locks when, with the
// options that decide it, and the options themselves as the tray shows them.
// Every lock here goes through lock_now.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lock_policy.hpp"
#include "options_menu.hpp"
#include "settings.hpp"
#include "shell/shell.hpp"

namespace veilora {

inline constexpr std::chrono::milliseconds IDLE_MINUTE{60'000};

// The one line at start when no sleep or session-lock event will come.
inline constexpr std::string_view SYSTEM_EVENTS_UNAVAILABLE = "locking before sleep unavailable: ";

// How long without input locks; zero: never.
std::chrono::milliseconds idle_lock_after(const Options& options);

// Ticks from `earlier` to `later` of a 32-bit millisecond counter that wraps
// (about every 49.7 days): unsigned arithmetic makes the wrap cancel out.
constexpr std::uint32_t ticks_between(std::uint32_t earlier, std::uint32_t later) {
  return later - earlier;
}

enum class AwayEvent { Sleep, SessionLock, Idle };

// Whether `event` locks, with these options and the page's lock state. Sleep
// runs lock_now even on a locked page (it brings the cover forward); the
// others leave a locked page alone.
bool locks_on(AwayEvent event, const Options& options, bool locked);

class Away {
 public:
  explicit Away(LockKeeper& lock);

  // The set-up hook's part, before the tray: the options of `data_folder`.
  void load(const std::string& data_folder, Settings::Report report = {});
  // The set-up hook's part, after the main window and the tray: the system's
  // events and the idle time are watched from here on. `report` gets the one
  // line when there are no system events.
  void start(shell::App& app, const std::function<void(std::string_view)>& report);

  // The tray's submenu as the options are now.
  shell::MenuItem submenu(shell::App& app);
  // A tray choice that is not one of the tray's own items.
  void menu_chosen(shell::App& app, std::string_view item_id);
  // Every lock state the page reports.
  void lock_reported(shell::App& app, bool locked);
  // Every event of the main window (its states, as the window manager has
  // put them).
  void window_event(shell::Window& window, const shell::WindowEvent& event);
  // Started with a lock request: the page locks as soon as it reports itself.
  void lock_when_loaded() { lock_on_load_ = true; }

  const Options& options() const { return settings_ ? settings_->options() : defaults_; }
  // Told each new value of the cover-all-screens option.
  std::function<void(shell::App&, bool)> on_cover_all_screens;

 private:
  void lock(shell::App& app);
  void sleeping(shell::App& app, std::function<void()> ready);
  void watch_idle(shell::App& app);
  void refresh_menu(shell::App& app);

  std::optional<Settings> settings_;
  Options defaults_;
  LockKeeper* lock_;
  void when_covering(shell::App& app, std::function<void()> ready);

  // Sleeps waiting for the page to report the lock, then for the window to
  // cover the screen, then for it to have painted.
  std::vector<std::function<void()>> waiting_for_lock_;
  std::vector<std::function<void()>> waiting_for_cover_;
  bool covering_ = false;  // the main window's last reported states cover the screen
  bool lock_on_load_ = false;
  bool page_reported_ = false;
};

}  // namespace veilora
