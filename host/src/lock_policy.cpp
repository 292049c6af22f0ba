#include "lock_policy.hpp"

#include "main_window.hpp"
#include "window_failures.hpp"

namespace veilora {

const std::vector<WindowOp>& lock_window_policy(bool locked) {
  // Topmost before full screen on the way in; out of full screen before
  // dropping topmost on the way out. A locked window is on every desktop, so
  // switching desktops does not leave the screen uncovered.
  static const std::vector<WindowOp> lock{WindowOp::AlwaysOnTopOn, WindowOp::FullscreenOn,
                                          WindowOp::SkipTaskbarOn, WindowOp::AllDesktopsOn,
                                          WindowOp::Show,          WindowOp::Focus};
  static const std::vector<WindowOp> unlock{WindowOp::FullscreenOff,  WindowOp::AlwaysOnTopOff,
                                            WindowOp::SkipTaskbarOff, WindowOp::AllDesktopsOff,
                                            WindowOp::Show,           WindowOp::Focus};
  return locked ? lock : unlock;
}

bool lock_policy_drifted(const shell::WindowStates& states) {
  if (!states.shown) return false;
  return states.withdrawn || states.minimized || !states.always_on_top || !states.fullscreen ||
         !states.skip_taskbar || !states.all_desktops;
}

const std::vector<WindowOp>& lock_restore_ops() {
  static const std::vector<WindowOp> ops = [] {
    std::vector<WindowOp> all{WindowOp::Unminimize};
    const auto& policy = lock_window_policy(true);
    all.insert(all.end(), policy.begin(), policy.end());
    return all;
  }();
  return ops;
}

void keep_lock_window_policy(shell::Window& window, const shell::WindowEvent& event, LockKeeper& lock) {
  const bool manager_changed = event.kind() == shell::WindowEventKind::WindowManagerChanged;
  if (event.kind() != shell::WindowEventKind::StatesChanged && !manager_changed) return;
  if (window.label() != MAIN_WINDOW_LABEL) return;
  const shell::WindowStates& states = event.states();
  if (!lock.locked() || !states.shown) {
    lock.repairing = false;
    return;
  }
  if (manager_changed || lock_policy_drifted(states)) {
    // Window events arrive on the UI thread: run at once, so nothing waits
    // uncovered behind other work. A new window manager is asked for
    // everything: it does not know what the one before gave.
    for (WindowOp op : lock_restore_ops()) run_window_op(window, op);
    lock.repairing = true;
    return;
  }
  if (states.covered) run_window_op(window, WindowOp::Raise);
  // Covering again after a repair: the focus may not have been taken then.
  if (states.focus_elsewhere || lock.repairing) run_window_op(window, WindowOp::Focus);
  lock.repairing = false;
}

Status apply_window_op(shell::Window& window, WindowOp op) {
  switch (op) {
    case WindowOp::AlwaysOnTopOn: return window.set_always_on_top(true);
    case WindowOp::AlwaysOnTopOff: return window.set_always_on_top(false);
    case WindowOp::FullscreenOn: return window.set_fullscreen(true);
    case WindowOp::FullscreenOff: return window.set_fullscreen(false);
    case WindowOp::SkipTaskbarOn: return window.set_skip_taskbar(true);
    case WindowOp::SkipTaskbarOff: return window.set_skip_taskbar(false);
    case WindowOp::AllDesktopsOn: return window.set_all_desktops(true);
    case WindowOp::AllDesktopsOff: return window.set_all_desktops(false);
    case WindowOp::Show: return window.show();
    case WindowOp::Unminimize: return window.unminimize();
    case WindowOp::Focus: return window.focus();
    case WindowOp::Raise: return window.raise();
  }
  return make_error("unknown window operation");
}

std::string_view window_op_name(WindowOp op) {
  switch (op) {
    case WindowOp::AlwaysOnTopOn: return "always-on-top on";
    case WindowOp::AlwaysOnTopOff: return "always-on-top off";
    case WindowOp::FullscreenOn: return "fullscreen on";
    case WindowOp::FullscreenOff: return "fullscreen off";
    case WindowOp::SkipTaskbarOn: return "skip-taskbar on";
    case WindowOp::SkipTaskbarOff: return "skip-taskbar off";
    case WindowOp::AllDesktopsOn: return "all-desktops on";
    case WindowOp::AllDesktopsOff: return "all-desktops off";
    case WindowOp::Show: return "show";
    case WindowOp::Unminimize: return "unminimize";
    case WindowOp::Focus: return "focus";
    case WindowOp::Raise: return "raise";
  }
  return "unknown";
}

void run_window_op(shell::Window& window, WindowOp op) {
  window_failures().note(window_op_name(op), apply_window_op(window, op));
}

LockKeeper& main_lock_keeper() {
  static LockKeeper keeper;
  return keeper;
}

std::optional<std::pair<shell::Rgb, shell::CoverScope>> cover_for_report(bool locked,
                                                                         const LockKeeper& before) {
  if (locked && !before.locked()) return std::pair{MASK_COVER, shell::CoverScope::Always};
  if (!locked && !before.known()) return std::pair{PAGE_COVER, shell::CoverScope::OutOfView};
  return std::nullopt;
}

void follow_lock_report(shell::App& app, bool locked, LockKeeper& lock) {
  if (auto cover = cover_for_report(locked, lock)) {
    on_main_window(app, [cover = *cover](shell::Window& window) {
      window_failures().note("cover", window.cover_until_painted(cover.first, cover.second));
    });
  }
  lock.reported(locked);
  apply_lock_window_policy(app, locked);
}

void apply_lock_window_policy(shell::App& app, bool locked) {
  for (WindowOp op : lock_window_policy(locked)) {
    on_main_window(app, [op](shell::Window& window) { run_window_op(window, op); });
  }
}

}  // namespace veilora
