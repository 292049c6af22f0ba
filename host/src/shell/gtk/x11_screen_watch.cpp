/*
 * Asks the X server about the screen and the window manager: whether a window is covered, viewable
 * or still there, where the focus is and what time the server has. The free functions query afresh
 * on each call and hold an ErrorTrap while they touch windows that may vanish. X11ScreenWatch
 * tells its owner when to ask again: its filter sees the X events before GDK does, gathers screen
 * changes into one idle call of changed_, and follows the owner of the window manager selection to
 * decide when manager_changed_ is due.
 */
#include "x11_screen_watch.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace veilora::shell::gtk {
namespace {

Display* xdisplay_of(GdkWindow* window) {
  return GDK_WINDOW_XDISPLAY(window);
}

Atom atom(GdkDisplay* display, const char* name) {
  return gdk_x11_get_xatom_by_name_for_display(display, name);
}

// Window errors are expected here: the windows read belong to others and may
// go at any moment.
class ErrorTrap {
 public:
  // Each push needs its pop; the destructor gives it on every way out of a function.
  explicit ErrorTrap(GdkDisplay* display) : display_(display) { gdk_x11_display_error_trap_push(display); }
  // This pop does not wait for the server: errors that arrive later for requests made under the
  // trap are dropped too.
  ~ErrorTrap() { gdk_x11_display_error_trap_pop_ignored(display_); }
  // A copy would pop the same trap twice.
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

 private:
  GdkDisplay* display_;
};

// A window of this client: GDK knows it.
bool ours(GdkDisplay* display, ::Window window) {
  return gdk_x11_window_lookup_for_display(display, window) != nullptr;
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  // Edges that merely touch do not overlap: a rectangle from 0 with width 100 and one starting at
  // 100 fail the test 100 < 100.
  bool overlaps(const Rect& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};

// A window's place on the screen, when it is viewable and stacked by the
// window manager (override-redirect windows are not, and nothing can be
// stacked over them for good).
std::optional<Rect> stacked_rect(Display* x, ::Window window, ::Window root) {
  XWindowAttributes attributes{};
  // Zero means the window has gone, so it covers nothing.
  if (!XGetWindowAttributes(x, window, &attributes)) return std::nullopt;
  if (attributes.map_state != IsViewable || attributes.override_redirect) return std::nullopt;
  int left = 0, top = 0;
  ::Window child = None;
  // The attributes give a position relative to the parent, which may be the window manager's
  // frame, so the window's origin is translated to root coordinates instead.
  if (!XTranslateCoordinates(x, window, root, 0, 0, &left, &top, &child)) return std::nullopt;
  return Rect{left, top, attributes.width, attributes.height};
}

// The window manager lists its windows bottom to top. The result is empty when the property is
// missing or has another type or format, and x11_covered then takes its other route.
std::vector<::Window> stacking_list(GdkDisplay* display, ::Window root) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<::Window> windows;
  if (XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), root, atom(display, "_NET_CLIENT_LIST_STACKING"), 0,
                         4096, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit properties over as an array of C longs, 8 bytes apart on 64-bit Linux, so
    // reading them as 32-bit integers would give wrong ids.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    windows.assign(items, items + count);
  }
  if (data) XFree(data);
  return windows;
}

// The root window's children, bottom to top.
std::vector<::Window> root_children(Display* x, ::Window root) {
  ::Window root_back = None, parent = None, *children = nullptr;
  unsigned int count = 0;
  std::vector<::Window> windows;
  if (XQueryTree(x, root, &root_back, &parent, &children, &count) && children) {
    windows.assign(children, children + count);
  }
  if (children) XFree(children);
  return windows;
}

// A missing or malformed property gives 0, the same as a stored 0.
unsigned long cardinal_of_root(GdkScreen* screen, const char* name) {
  GdkDisplay* display = gdk_screen_get_display(screen);
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0, value = 0;
  unsigned char* data = nullptr;
  ErrorTrap trap(display);
  if (XGetWindowProperty(x, gdk_x11_get_default_root_xwindow(), atom(display, name), 0, 1, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      data && format == 32 && count == 1) {
    value = reinterpret_cast<const unsigned long*>(data)[0];
  }
  if (data) XFree(data);
  return value;
}

::Window manager_selection_owner(GdkDisplay* display) {
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const std::string name = "WM_S" + std::to_string(XDefaultScreen(x));
  // Screen 0 gives WM_S0, the selection a window manager owns while it runs.
  return XGetSelectionOwner(x, atom(display, name.c_str()));
}

// Our own top-level windows, by id: another program may destroy one at any
// moment, and until its DestroyNotify is read every request on it fails.
std::set<unsigned long>& own_toplevels() {
  static std::set<unsigned long> windows;
  return windows;
}

XErrorHandler gdk_error_handler = nullptr;

// Drops an error only if it has one of these three codes and names a registered window. The rest
// goes on to the handler that was in place before, so other mistakes still show.
int tolerate_destroyed_toplevels(Display* display, XErrorEvent* error) {
  const bool gone =
      error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch;
  if (gone && own_toplevels().count(error->resourceid)) return 0;
  return gdk_error_handler ? gdk_error_handler(display, error) : 0;
}

}  // namespace

// The error handler serves the whole process; once it is in place, further calls only add their
// window's id.
void x11_tolerate_destruction(GdkWindow* window) {
  if (!gdk_error_handler) {
    gdk_error_handler = XSetErrorHandler(tolerate_destroyed_toplevels);
    // Set before GDK's own (never): leave it in place.
    if (!gdk_error_handler) XSetErrorHandler(nullptr);
  }
  own_toplevels().insert(GDK_WINDOW_XID(window));
}

// Climbs from the focused window towards the root and answers false at the first window GDK knows.
// `window` only supplies the display, so focus in another window of this program is not elsewhere.
// No focus at all, or focus that follows the pointer, counts as elsewhere.
bool x11_focus_elsewhere(GdkWindow* window) {
  GdkDisplay* display = gdk_window_get_display(window);
  Display* x = xdisplay_of(window);
  ErrorTrap trap(display);
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  // The focus may sit on a child of one of our windows, or of its frame.
  for (int depth = 0; focus != None && focus != PointerRoot && depth < 32; ++depth) {
    if (ours(display, focus)) return false;
    ::Window root = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(x, focus, &root, &parent, &children, &n)) break;
    // Xlib allocates the child list even though only the parent is wanted here.
    if (children) XFree(children);
    if (parent == None || parent == root) break;
    focus = parent;
  }
  return true;
}

// True as soon as one foreign window above ours overlaps it, even in part. A window that is not
// viewable, or is override-redirect, is reported as not covered.
bool x11_covered(GdkWindow* window) {
  GdkDisplay* display = gdk_window_get_display(window);
  Display* x = xdisplay_of(window);
  const ::Window root = gdk_x11_get_default_root_xwindow();
  const ::Window xid = GDK_WINDOW_XID(window);
  ErrorTrap trap(display);
  const auto ours_at = stacked_rect(x, xid, root);
  if (!ours_at) return false;
  // Relies on bottom-to-top order: what comes before `me` lies below and is passed over. In the
  // stack A, me, B only B is compared.
  auto above_overlaps = [&](const std::vector<::Window>& stack, ::Window me) {
    bool above = false;
    for (::Window w : stack) {
      if (w == me) {
        above = true;
        continue;
      }
      // The program's own windows, such as its dialogs, do not count as covering.
      if (!above || ours(display, w)) continue;
      if (auto rect = stacked_rect(x, w, root); rect && rect->overlaps(*ours_at)) return true;
    }
    return false;
  };
  if (x11_window_manager_present(gdk_window_get_screen(window))) {
    const auto stack = stacking_list(display, root);
    // A list that lacks our window says nothing about what is above it, so the search then goes on
    // with the root's children.
    for (::Window w : stack) {
      if (w == xid) return above_overlaps(stack, xid);
    }
  }
  // No window manager (or none that lists its stacking): the root window's
  // children are the windows themselves; ours is the one holding our window.
  ::Window top = xid;
  for (int depth = 0; depth < 32; ++depth) {
    ::Window root_back = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(x, top, &root_back, &parent, &children, &n)) return false;
    if (children) XFree(children);
    if (parent == root || parent == None) break;
    top = parent;
  }
  // `top` marks our place because a framed window is not itself a child of the root; the overlap
  // is still measured against our window's own rectangle.
  return above_overlaps(root_children(x, root), top);
}

bool x11_viewable(GdkWindow* window) {
  ErrorTrap trap(gdk_window_get_display(window));
  XWindowAttributes attributes{};
  // IsViewable also requires that all ancestors are mapped, which a map request alone does not
  // show.
  return XGetWindowAttributes(xdisplay_of(window), GDK_WINDOW_XID(window), &attributes) &&
         attributes.map_state == IsViewable;
}

// GDK learns of a destruction only when it reads the event, so the server is asked as well.
bool x11_exists(GdkWindow* window) {
  if (gdk_window_is_destroyed(window)) return false;
  ErrorTrap trap(gdk_window_get_display(window));
  XWindowAttributes attributes{};
  return XGetWindowAttributes(xdisplay_of(window), GDK_WINDOW_XID(window), &attributes) != 0;
}

bool x11_window_manager_present(GdkScreen* screen) {
  return manager_selection_owner(gdk_screen_get_display(screen)) != None;
}

// Gets the server's clock by writing an empty property on our own window: the resulting
// PropertyNotify carries the time. The window must have property events selected, or no such event
// comes and the result is CurrentTime.
guint32 x11_server_time(GdkWindow* window) {
  GdkDisplay* display = gdk_window_get_display(window);
  Display* x = xdisplay_of(window);
  const ::Window xid = GDK_WINDOW_XID(window);
  const Atom stamp = atom(display, "VEILORA_TIMESTAMP");
  {
    ErrorTrap trap(display);
    XChangeProperty(x, xid, stamp, stamp, 8, PropModeReplace, nullptr, 0);
    // Waits until the server has handled the change, so its event is queued before the search
    // below.
    XSync(x, False);
  }
  struct Wanted {
    ::Window window;
    Atom atom;
  } wanted{xid, stamp};
  auto matches = [](Display*, XEvent* event, XPointer arg) -> Bool {
    const auto* w = reinterpret_cast<const Wanted*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == w->window &&
           event->xproperty.atom == w->atom;
  };
  // Only our own note is taken from the queue; after the sync it is there
  // unless the window is gone.
  XEvent event{};
  if (XCheckIfEvent(x, &event, matches, reinterpret_cast<XPointer>(&wanted))) {
    return static_cast<guint32>(event.xproperty.time);
  }
  return CurrentTime;
}

void x11_take_focus(GdkWindow* window, guint32 time) {
  // Focusing a window that is not viewable is a BadMatch error. The window can still be unmapped
  // after this check, and the trap below takes care of that.
  if (!x11_viewable(window)) return;
  ErrorTrap trap(gdk_window_get_display(window));
  // The server ignores a request whose time is earlier than the last focus change.
  XSetInputFocus(xdisplay_of(window), GDK_WINDOW_XID(window), RevertToParent, time);
}

bool x11_showing_desktop(GdkScreen* screen) {
  return cardinal_of_root(screen, "_NET_SHOWING_DESKTOP") != 0;
}

// The property belongs to the window manager, so it is asked by message to leave the mode, with 0
// as the wanted state, and not written directly.
void x11_stop_showing_desktop(GdkScreen* screen) {
  GdkDisplay* display = gdk_screen_get_display(screen);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = gdk_x11_get_default_root_xwindow();
  request.xclient.message_type = atom(display, "_NET_SHOWING_DESKTOP");
  request.xclient.format = 32;
  request.xclient.data.l[0] = 0;
  // These masks send the message to clients that selected substructure events on the root window,
  // as a window manager does.
  XSendEvent(GDK_DISPLAY_XDISPLAY(display), gdk_x11_get_default_root_xwindow(), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
}

X11ScreenWatch::X11ScreenWatch(GdkWindow* ours, std::function<void()> changed,
                               std::function<void()> manager_changed)
    : ours_(ours), changed_(std::move(changed)), manager_changed_(std::move(manager_changed)) {
  // The reference keeps the GdkWindow object valid even after its X window is destroyed, which the
  // callbacks then test for.
  g_object_ref(ours_);
  GdkWindow* root = gdk_screen_get_root_window(gdk_window_get_screen(ours_));
  // Maps, restacking and the window manager's root properties, through GDK
  // so that its own selection on the root window keeps them.
  gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_SUBSTRUCTURE_MASK |
                                                        GDK_PROPERTY_CHANGE_MASK));
  // A null window makes the filter see all events, among them those of the manager's window, which
  // GDK does not know.
  gdk_window_add_filter(nullptr, filter, this);
  manager_ = manager_selection_owner(gdk_window_get_display(ours_));
  if (manager_ != None) {
    ErrorTrap trap(gdk_window_get_display(ours_));
    // Makes the server report the destruction of the manager's window directly.
    XSelectInput(xdisplay_of(ours_), manager_, StructureNotifyMask);
  }
}

// The filter and the idle source hold `this`, so both must be gone before the object is.
X11ScreenWatch::~X11ScreenWatch() {
  gdk_window_remove_filter(nullptr, filter, this);
  if (idle_) g_source_remove(idle_);
  g_object_unref(ours_);
}

void X11ScreenWatch::schedule_changed() {
  // One pending call stands for a whole burst: ten events before the main loop gets to it lead to
  // one call of changed_.
  if (!idle_) idle_ = g_idle_add_full(G_PRIORITY_DEFAULT, run_changed, this, nullptr);
}

gboolean X11ScreenWatch::run_changed(gpointer self) {
  auto* watch = static_cast<X11ScreenWatch*>(self);
  // Cleared before the callback, so a change noticed during it can schedule another call, and the
  // destructor does not remove a source that has ended.
  watch->idle_ = 0;
  if (gdk_window_is_destroyed(watch->ours_)) return G_SOURCE_REMOVE;
  watch->changed_();
  return G_SOURCE_REMOVE;
}

// The selection owner is the window manager: it changes when another one
// replaces it, and is none once it has gone.
void X11ScreenWatch::follow_window_manager() {
  GdkDisplay* display = gdk_window_get_display(ours_);
  const ::Window owner = manager_selection_owner(display);
  // A root property change and a destroyed window both lead here, so finding the same owner again
  // is normal and must not notify twice.
  if (owner == manager_) return;
  manager_ = owner;
  if (owner == None) {
    // With no manager left, no reparenting will follow to wait for, so the news goes out at once.
    manager_pending_ = false;
    manager_changed_();
    return;
  }
  ErrorTrap trap(display);
  XSelectInput(xdisplay_of(ours_), owner, StructureNotifyMask);
  // The new one has not taken our window in yet: it knows nothing of it.
  manager_pending_ = true;
}

// Only looks at events and keeps GDK's handling intact, except for root substructure events and
// the manager's own destruction, which it takes out of the stream.
GdkFilterReturn X11ScreenWatch::filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  auto* watch = static_cast<X11ScreenWatch*>(self);
  const XEvent* event = static_cast<const XEvent*>(xevent);
  if (gdk_window_is_destroyed(watch->ours_)) return GDK_FILTER_CONTINUE;
  GdkDisplay* display = gdk_window_get_display(watch->ours_);
  const ::Window root = gdk_x11_get_default_root_xwindow();
  const ::Window xid = GDK_WINDOW_XID(watch->ours_);
  switch (event->type) {
    case PropertyNotify:
      if (event->xproperty.window != root) break;
      if (event->xproperty.atom == atom(display, "_NET_SUPPORTING_WM_CHECK")) {
        watch->follow_window_manager();
      } else if (event->xproperty.atom == atom(display, "_NET_CLIENT_LIST_STACKING") ||
                 event->xproperty.atom == atom(display, "_NET_ACTIVE_WINDOW") ||
                 event->xproperty.atom == atom(display, "_NET_SHOWING_DESKTOP")) {
        watch->schedule_changed();
      }
      break;
    case DestroyNotify:
      if (event->xdestroywindow.window == watch->manager_) {
        watch->follow_window_manager();
        return GDK_FILTER_REMOVE;
      }
      // `event` is the window the notice was selected on and `window` the one destroyed, so this
      // matches destroyed children of the root.
      if (event->xdestroywindow.event == root) {
        watch->schedule_changed();
        return GDK_FILTER_REMOVE;
      }
      break;
    case ReparentNotify:
      // A parent other than the root means that a frame has been put around our window.
      if (event->xreparent.window == xid && event->xreparent.parent != root && watch->manager_pending_) {
        // Taken in by the new window manager: now it can be asked.
        watch->manager_pending_ = false;
        watch->manager_changed_();
      }
      if (event->xreparent.event == root && event->xreparent.window != root) {
        watch->schedule_changed();
        return GDK_FILTER_REMOVE;
      }
      break;
    // In these events the first window field is the one reported on, or the parent for
    // CreateNotify, and the second is the window concerned. xany and xmap read those two places
    // for all of them. Events about the root itself hold the root in both fields and pass on to
    // GDK.
    case MapNotify:
    case UnmapNotify:
    case ConfigureNotify:
    case CirculateNotify:
    case CreateNotify:
    case GravityNotify:
      // Root substructure events: selected here alone, so kept from GDK.
      if (event->xany.window == root && event->xmap.window != root) {
        watch->schedule_changed();
        return GDK_FILTER_REMOVE;
      }
      break;
    default: break;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace veilora::shell::gtk
