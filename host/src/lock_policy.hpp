#pragma once
// The lock window policy: the window operations that mirror the page's lock
// state, and the keeper that holds the main window to them between reports.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "covers.hpp"
#include "shell/shell.hpp"

namespace veilora {

enum class WindowOp {
  AlwaysOnTopOn,
  AlwaysOnTopOff,
  FullscreenOn,
  FullscreenOff,
  SkipTaskbarOn,
  SkipTaskbarOff,
  AllDesktopsOn,
  AllDesktopsOff,
  Show,
  Unminimize,
  Focus,
  Raise,
};

// The lock state as the page last reported it through set_lock_state: the
// host's one memory of the lock, so that it can hold the window to the lock
// window policy between reports. Written by set_lock_state.
class LockKeeper {
 public:
  void reported(bool locked) { state_ = locked ? LOCKED : UNLOCKED; }
  bool locked() const { return state_ == LOCKED; }
  // The page has reported at least once.
  bool known() const { return state_ != UNKNOWN; }

  // A repair of the cover is under way. The focus asked for
  // with it can be refused while the window is not in view yet (another
  // desktop, a restore not finished), so it is asked again once the window
  // reports itself covering.
  bool repairing = false;

  // UI thread only: the other monitors' covers, up while locked.
  Covers covers;

 private:
  enum : int { UNKNOWN, LOCKED, UNLOCKED };
  int state_ = UNKNOWN;
};

// The one keeper of the running program: what the page reported, for every
// part that acts on the main window.
LockKeeper& main_lock_keeper();

// The covers the host paints while the page draws: the mask at its strongest
// (70 %) over the page's background, and the page's background alone. Read
// as a mask, the first is never weaker than the page's own.
inline constexpr shell::Rgb MASK_COVER{109, 115, 129};
inline constexpr shell::Rgb PAGE_COVER{242, 244, 247};

// What a report of the page does to the main window: the cover it wears while
// it changes (see cover_for_report), then the lock window policy. Reads and
// updates `lock`. Any thread may call it.
void follow_lock_report(shell::App& app, bool locked, LockKeeper& lock);

// The cover a report calls for, if any: going locked the window is covered
// wherever it is, since it changes size under the page; the first report of
// an unlocked page (at start) covers a window not yet in view, which would
// otherwise show an unpainted page.
std::optional<std::pair<shell::Rgb, shell::CoverScope>> cover_for_report(bool locked,
                                                                         const LockKeeper& before);

// The operations that bring the window in line with the page's lock state, in order.
const std::vector<WindowOp>& lock_window_policy(bool locked);

// Runs one operation; its outcome is the caller's.
Status apply_window_op(shell::Window& window, WindowOp op);

// The operation's name in a failure's line, e.g. "fullscreen on".
std::string_view window_op_name(WindowOp op);

// Runs one operation; a failure is written down (window_failures) and the
// caller goes on.
void run_window_op(shell::Window& window, WindowOp op);

// Runs the policy on the main window, each operation through on_main_window:
// at once on the UI thread, otherwise posted to it in order. A failure is
// written down and the next operation runs.
void apply_lock_window_policy(shell::App& app, bool locked);

// True when a shown window has lost something the locked policy asks for:
// full screen, always-on-top, skip-taskbar, every desktop, or it is minimized
// or withdrawn. A window that is not shown (hidden to the tray) has not
// drifted.
bool lock_policy_drifted(const shell::WindowStates& states);

// The operations that put a drifted locked window back: out of minimized,
// then the locked policy again.
const std::vector<WindowOp>& lock_restore_ops();

// The main window's state changes while the page is locked: whatever took a
// state of the cover away (another program, the window manager's menu or
// keys, show-desktop, an unmap), the lock window policy is put back at once,
// and all of it again when another window manager takes over. A window of
// another program stacked above the cover is answered by raising the cover;
// the keyboard focus taken by another program is taken back. Only the unlock
// (a report of false), hiding the window and the program's exit take the
// cover down. The first report of a covering window after a repair asks for
// the focus once more.
void keep_lock_window_policy(shell::Window& window, const shell::WindowEvent& event, LockKeeper& lock);

}  // namespace veilora
