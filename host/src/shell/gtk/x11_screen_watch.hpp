#pragma once
// What other X clients do around one of our windows, read from the X server:
// the window manager that comes, goes or is replaced, windows stacked above
// ours, the keyboard focus given to another program. The watch only reports;
// the window reads its states and the program decides.

#include <gdk/gdk.h>

#include <functional>
#include <optional>

namespace veilora::shell::gtk {

// Requests on `ours` that fail because another program destroyed it are
// not fatal: the window is built again once its destroy is read. Errors on
// other windows go to GDK's handler as before.
void x11_tolerate_destruction(GdkWindow* ours);

// True when the X keyboard focus is not in a window of this X client (it is
// in another program's window, or nowhere).
bool x11_focus_elsewhere(GdkWindow* ours);

// True when a viewable window of another client, one the window manager
// stacks (not override-redirect), lies above `ours` where the two overlap.
// With a window manager the stacking is its _NET_CLIENT_LIST_STACKING, else
// the root window's own children.
bool x11_covered(GdkWindow* ours);

// True when `ours` and every window around it down to the root are mapped.
bool x11_viewable(GdkWindow* ours);

// False once `ours` is gone from the server, as when another program
// destroyed it and its DestroyNotify is still on its way.
bool x11_exists(GdkWindow* ours);

// True while a window manager owns the screen's WM_S<n> selection.
bool x11_window_manager_present(GdkScreen* screen);

// The X server's time, read through a property change on `ours`; without
// waiting on a window another program may have destroyed (CurrentTime then).
guint32 x11_server_time(GdkWindow* ours);

// Gives `ours` the keyboard focus on the server itself, for when the window
// manager did not; only a viewable window can take it.
void x11_take_focus(GdkWindow* ours, guint32 time);

// Whether the window manager shows the desktop with every window out of view
// (_NET_SHOWING_DESKTOP), and the request to stop doing so.
bool x11_showing_desktop(GdkScreen* screen);
void x11_stop_showing_desktop(GdkScreen* screen);

class X11ScreenWatch {
 public:
  // `changed`: something that may change what the window reads of its
  // states happened around it (restacking, maps, the focus, show-desktop),
  // coalesced to one call per main-loop turn. `manager_changed`: another
  // window manager owns the screen, or none does; called once it has taken
  // `ours` in (reparented it), or at once when none is left.
  X11ScreenWatch(GdkWindow* ours, std::function<void()> changed, std::function<void()> manager_changed);
  ~X11ScreenWatch();
  X11ScreenWatch(const X11ScreenWatch&) = delete;
  X11ScreenWatch& operator=(const X11ScreenWatch&) = delete;

 private:
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self);
  static gboolean run_changed(gpointer self);
  void schedule_changed();
  void follow_window_manager();

  GdkWindow* ours_;
  std::function<void()> changed_;
  std::function<void()> manager_changed_;
  unsigned long manager_ = 0;  // the WM_S<n> owner window, 0 for none
  bool manager_pending_ = false;
  guint idle_ = 0;
};

}  // namespace veilora::shell::gtk
