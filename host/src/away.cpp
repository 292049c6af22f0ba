#include "away.hpp"

#include <string>
#include <utility>

#include "activation.hpp"
#include "main_window.hpp"
#include "tray.hpp"

namespace veilora {
namespace {

LoginStartState login_state(shell::App& app) {
  auto state = app.login_start();
  if (!state) return std::nullopt;
  return *state;
}

// `ready` once the main window has painted what it shows now; at once when
// there is no main window to wait for.
void after_paint(shell::App& app, std::function<void()> ready) {
  if (shell::Window* window = app.find_window(MAIN_WINDOW_LABEL)) {
    window->when_painted(std::move(ready));
  } else {
    ready();
  }
}

}  // namespace

std::chrono::milliseconds idle_lock_after(const Options& options) {
  return IDLE_MINUTE * options.idle_lock_minutes;
}

bool locks_on(AwayEvent event, const Options& options, bool locked) {
  switch (event) {
    case AwayEvent::Sleep: return options.lock_before_sleep;
    case AwayEvent::SessionLock: return options.lock_with_system && !locked;
    case AwayEvent::Idle: return options.idle_lock_minutes != 0 && !locked;
  }
  return false;
}

Away::Away(LockKeeper& lock) : lock_(&lock) {}

void Away::load(const std::string& data_folder, Settings::Report report) {
  settings_.emplace(Settings::load(data_folder, std::move(report)));
}

void Away::start(shell::App& app, const std::function<void(std::string_view)>& report) {
  shell::SystemEvents events;
  events.on_sleep = [this](shell::App& a, std::function<void()> ready) { sleeping(a, std::move(ready)); };
  events.on_session_lock = [this](shell::App& a) {
    if (locks_on(AwayEvent::SessionLock, options(), lock_->locked())) lock(a);
  };
  if (Status watching = app.watch_system(std::move(events)); !watching && report) {
    report(std::string(SYSTEM_EVENTS_UNAVAILABLE) + watching.error().message);
  }
  watch_idle(app);
  if (on_cover_all_screens) on_cover_all_screens(app, options().cover_all_screens);
}

void Away::sleeping(shell::App& app, std::function<void()> ready) {
  if (!locks_on(AwayEvent::Sleep, options(), lock_->locked())) {
    ready();
    return;
  }
  const bool was_locked = lock_->locked();
  lock(app);
  // A page that locks now reports it; one locked already reports nothing.
  if (was_locked) {
    when_covering(app, std::move(ready));
  } else {
    waiting_for_lock_.push_back(std::move(ready));
  }
}

void Away::lock(shell::App& app) {
  // A page still loading would miss the trigger: it locks once it reports.
  if (!page_reported_) lock_on_load_ = true;
  lock_now(app);
}

void Away::lock_reported(shell::App& app, bool locked) {
  page_reported_ = true;
  if (lock_on_load_) {
    lock_on_load_ = false;
    if (!locked) lock_now(app);
  }
  if (!locked) return;
  auto waiting = std::move(waiting_for_lock_);
  waiting_for_lock_.clear();
  for (auto& ready : waiting) when_covering(app, std::move(ready));
}

void Away::when_covering(shell::App& app, std::function<void()> ready) {
  // The lock window policy has asked for full screen; the window manager
  // grants it a moment later, and only a window at its full size can paint
  // the screen.
  if (covering_) {
    after_paint(app, std::move(ready));
  } else {
    waiting_for_cover_.push_back(std::move(ready));
  }
}

void Away::window_event(shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEventKind::StatesChanged || window.label() != MAIN_WINDOW_LABEL) return;
  const shell::WindowStates& states = event.states();
  covering_ = states.shown && states.fullscreen && !states.minimized;
  if (!covering_) return;
  auto waiting = std::move(waiting_for_cover_);
  waiting_for_cover_.clear();
  for (auto& ready : waiting) window.when_painted(std::move(ready));
}

void Away::watch_idle(shell::App& app) {
  // Stopped (zero) or set anew; an error only means no idle lock here.
  (void)app.watch_idle(idle_lock_after(options()), [this](shell::App& a) {
    if (locks_on(AwayEvent::Idle, options(), lock_->locked())) lock(a);
  });
}

shell::MenuItem Away::submenu(shell::App& app) {
  return options_submenu(options(), login_state(app));
}

void Away::refresh_menu(shell::App& app) {
  if (auto menu = make_tray_menu(submenu(app))) (void)app.set_tray_menu(std::move(*menu));
}

void Away::menu_chosen(shell::App& app, std::string_view item_id) {
  const OptionChoice choice = choose_option(options(), login_state(app), item_id);
  switch (choice.kind) {
    case OptionChoice::Kind::None: return;
    case OptionChoice::Kind::LoginStart: (void)app.set_login_start(choice.login_start); break;
    case OptionChoice::Kind::Options: {
      const Options before = options();
      if (!settings_) return;
      (void)settings_->change(choice.options);  // a failed write keeps them for this run, said once
      if (before.idle_lock_minutes != options().idle_lock_minutes) watch_idle(app);
      if (before.cover_all_screens != options().cover_all_screens && on_cover_all_screens) {
        on_cover_all_screens(app, options().cover_all_screens);
      }
      break;
    }
  }
  refresh_menu(app);
}

}  // namespace veilora
