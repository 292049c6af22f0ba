#include "x11_server.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <string_view>

namespace veilora::shell::gtk {

std::vector<unsigned long> server_property(GdkWindow* gdk, const char* name, const char* type) {
  GdkDisplay* display = gdk_window_get_display(gdk);
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  gdk_x11_display_error_trap_push(display);
  if (XGetWindowProperty(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk),
                         gdk_x11_get_xatom_by_name_for_display(display, name), 0, 64, False,
                         gdk_x11_get_xatom_by_name_for_display(display, type), &actual, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items out as longs, sign-extended.
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) values.push_back(items[i] & 0xFFFFFFFFul);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  if (data) XFree(data);
  return values;
}

bool server_says_iconic(GdkWindow* gdk) {
  const auto state = server_property(gdk, "WM_STATE", "WM_STATE");
  return !state.empty() && state[0] == IconicState;
}

bool server_says_managed(GdkWindow* gdk) {
  const auto state = server_property(gdk, "WM_STATE", "WM_STATE");
  return !state.empty() && state[0] != WithdrawnState;
}

void server_map_again(GdkWindow* gdk) {
  gdk_x11_display_error_trap_push(gdk_window_get_display(gdk));
  XMapWindow(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk));
  XFlush(GDK_WINDOW_XDISPLAY(gdk));
  gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(gdk));
}

bool server_says_focused(GdkWindow* gdk) {
  Display* x = GDK_WINDOW_XDISPLAY(gdk);
  const ::Window ours = GDK_WINDOW_XID(gdk);
  ::Window focus = None;
  int revert = 0;
  gdk_x11_display_error_trap_push(gdk_window_get_display(gdk));
  XGetInputFocus(x, &focus, &revert);
  // The focus may sit on a child of the toplevel.
  bool found = false;
  for (int depth = 0; focus != None && focus != PointerRoot && depth < 32 && !found; ++depth) {
    if (focus == ours) {
      found = true;
      break;
    }
    ::Window root = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(x, focus, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    if (parent == root) break;
    focus = parent;
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(gdk));
  return found;
}

std::optional<std::pair<int, int>> server_frame_size_before_mapping(GdkWindow* gdk) {
  if (!gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(gdk),
                                           gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS"))) {
    return std::nullopt;
  }
  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = GDK_WINDOW_XID(gdk);
  request.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  XSendEvent(x, gdk_x11_get_default_root_xwindow(), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &request);
  XFlush(x);
  for (int attempt = 0; attempt < 20; ++attempt) {
    const auto extents = server_property(gdk, "_NET_FRAME_EXTENTS", "CARDINAL");  // left, right, top, bottom
    if (extents.size() == 4) {
      return std::pair<int, int>(static_cast<int>(extents[0] + extents[1]),
                                 static_cast<int>(extents[2] + extents[3]));
    }
    g_usleep(500);
  }
  return std::nullopt;
}

bool read_window_manager_states(GdkWindow* gdk, WindowStates& states) {
  constexpr unsigned long ALL_DESKTOPS = 0xFFFFFFFF;
  GdkDisplay* display = gdk_window_get_display(gdk);
  bool hidden = false, sticky = false;
  for (unsigned long atom : server_property(gdk, "_NET_WM_STATE", "ATOM")) {
    const char* name = gdk_x11_get_xatom_name_for_display(display, static_cast<Atom>(atom));
    const std::string_view state = name ? name : "";
    if (state == "_NET_WM_STATE_ABOVE") states.always_on_top = true;
    if (state == "_NET_WM_STATE_FULLSCREEN") states.fullscreen = true;
    if (state == "_NET_WM_STATE_SKIP_TASKBAR") states.skip_taskbar = true;
    if (state == "_NET_WM_STATE_HIDDEN") hidden = true;
    if (state == "_NET_WM_STATE_STICKY") sticky = true;
  }
  const auto desktop = server_property(gdk, "_NET_WM_DESKTOP", "CARDINAL");
  states.all_desktops = sticky || (!desktop.empty() && desktop[0] == ALL_DESKTOPS);
  return hidden;
}

}  // namespace veilora::shell::gtk
