#include "gtk_cover.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
// Xlib names its own status type with a macro that hides veilora::Status.
#undef Status

#include <algorithm>
#include <string_view>
#include <vector>

#include "gtk_app.hpp"
#include "gtk_window.hpp"
#include "layer_cover.hpp"
#include "layer_shell.hpp"
#include "x11_server.hpp"

namespace veilora::shell::gtk {
namespace {

Rect geometry_of(GdkMonitor* monitor) {
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  return {r.x, r.y, r.width, r.height};
}

}  // namespace

std::vector<Monitor> display_monitors(GdkDisplay* display) {
  std::vector<Monitor> monitors;
  // The X server's own list: GDK leaves out a monitor that no output shows
  // (one defined on a part of a screen, as `xrandr --setmonitor` can).
  int event_base = 0, error_base = 0, count = 0;
  Display* x = GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
  if (x && XRRQueryExtension(x, &event_base, &error_base)) {
    gdk_x11_display_error_trap_push(display);
    XRRMonitorInfo* list = XRRGetMonitors(x, gdk_x11_get_default_root_xwindow(), True, &count);
    gdk_x11_display_error_trap_pop_ignored(display);
    for (int i = 0; list && i < count; ++i) {
      monitors.push_back({{list[i].x, list[i].y, list[i].width, list[i].height}, list[i].primary != 0});
    }
    if (list) XRRFreeMonitors(list);
  }
  if (!monitors.empty()) return monitors;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (!monitor) continue;
    monitors.push_back({geometry_of(monitor), gdk_monitor_is_primary(monitor) != FALSE});
  }
  return monitors;
}

int monitor_index(GdkDisplay* display, const Rect& area) {
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor && geometry_of(monitor) == area) return i;
  }
  return -1;
}

std::optional<Rect> monitor_area_of(GdkWindow* window) {
  if (!window) return std::nullopt;
  GdkRectangle frame;
  gdk_window_get_frame_extents(window, &frame);
  // The monitor with the most of the window on it, else the one whose
  // middle is closest to the window's.
  const Rect* best = nullptr;
  long long most = 0;
  double closest = 0;
  const auto monitors = display_monitors(gdk_window_get_display(window));
  for (const auto& m : monitors) {
    const long long w =
        std::min(frame.x + frame.width, m.area.x + m.area.width) - std::max(frame.x, m.area.x);
    const long long h =
        std::min(frame.y + frame.height, m.area.y + m.area.height) - std::max(frame.y, m.area.y);
    const long long shared = w > 0 && h > 0 ? w * h : 0;
    const double dx = (frame.x + frame.width / 2.0) - (m.area.x + m.area.width / 2.0);
    const double dy = (frame.y + frame.height / 2.0) - (m.area.y + m.area.height / 2.0);
    const double distance = dx * dx + dy * dy;
    if (!best || shared > most || (shared == most && most == 0 && distance < closest)) {
      best = &m.area;
      most = shared;
      closest = distance;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

// ---------------------------------------------------------------- watching

MonitorWatch::MonitorWatch(GdkDisplay* display, std::function<void()> changed)
    : display_(display),
      screen_(gdk_display_get_default_screen(display)),
      changed_(std::move(changed)),
      last_(display_monitors(display)) {
  g_signal_connect_swapped(display_, "monitor-added", G_CALLBACK(on_change), this);
  g_signal_connect_swapped(display_, "monitor-removed", G_CALLBACK(on_change), this);
  g_signal_connect_swapped(screen_, "monitors-changed", G_CALLBACK(on_change), this);
  // A monitor without an output comes and goes with no word from GDK; the
  // X server then only reconfigures the root window.
  if (!GDK_IS_X11_DISPLAY(display_)) return;
  root_ = gdk_get_default_root_window();
  gdk_window_set_events(root_, static_cast<GdkEventMask>(gdk_window_get_events(root_) | GDK_STRUCTURE_MASK));
  gdk_window_add_filter(root_, on_root_event, this);
}

MonitorWatch::~MonitorWatch() {
  if (root_) gdk_window_remove_filter(root_, on_root_event, this);
  g_signal_handlers_disconnect_by_data(display_, this);
  g_signal_handlers_disconnect_by_data(screen_, this);
  if (pending_) g_source_remove(pending_);
}

GdkFilterReturn MonitorWatch::on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  const auto* event = static_cast<const XEvent*>(xevent);
  if (event->type == ConfigureNotify && event->xconfigure.window == gdk_x11_get_default_root_xwindow()) {
    on_change(self);
  }
  return GDK_FILTER_CONTINUE;
}

void MonitorWatch::on_change(gpointer self) {
  auto* watch = static_cast<MonitorWatch*>(self);
  // One change of the X server's monitors comes as several events: the list
  // is read once it is whole. Ahead of redrawing, so a new monitor is
  // covered before anything else is painted.
  if (!watch->pending_) watch->pending_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, run, watch, nullptr);
}

gboolean MonitorWatch::run(gpointer self) {
  auto* watch = static_cast<MonitorWatch*>(self);
  watch->pending_ = 0;
  auto now = display_monitors(watch->display_);
  if (now == watch->last_) return G_SOURCE_REMOVE;
  watch->last_ = std::move(now);
  watch->changed_();
  return G_SOURCE_REMOVE;
}

// ---------------------------------------------------------------- a cover

GtkCover::GtkCover(const Rect& area, Rgb colour, CoverStatesHandler on_states)
    : area_(area), colour_(colour), on_states_(std::move(on_states)) {}

Result<std::unique_ptr<GtkCover>> GtkCover::create(const Rect& area, Rgb colour,
                                                   CoverStatesHandler on_states) {
  std::unique_ptr<GtkCover> cover(new GtkCover(area, colour, std::move(on_states)));
  cover->build();
  if (!cover->window_) return make_error("cannot create a cover window");
  return cover;
}

GtkCover::~GtkCover() {
  if (!window_) return;
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
}

void GtkCover::build() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_) return;
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_widget_add_events(window_, GDK_PROPERTY_CHANGE_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  gtk_window_set_title(window, "Veilora cover");
  gtk_window_set_decorated(window, FALSE);
  // The keyboard stays with the main window: the window manager neither
  // gives this one the focus when it maps nor when it is clicked.
  gtk_window_set_accept_focus(window, FALSE);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_stick(window);
  // Placed on its monitor too, so it covers there even where no window
  // manager makes it full screen.
  gtk_window_set_default_size(window, area_.width, area_.height);
  gtk_window_move(window, area_.x, area_.y);
  gtk_widget_set_app_paintable(window_, TRUE);

  g_signal_connect(window_, "draw", G_CALLBACK(on_draw), this);
  for (const char* signal : {"map-event", "unmap-event", "property-notify-event", "window-state-event",
                             "button-press-event", "button-release-event"}) {
    g_signal_connect(window_, signal, G_CALLBACK(on_event), this);
  }

  gtk_widget_realize(window_);
  // The X server fills the window with the colour from its first frame,
  // before GTK has drawn it: nothing of what was there shows through.
  if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
    const GdkRGBA rgba{colour_.red / 255.0, colour_.green / 255.0, colour_.blue / 255.0, 1.0};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(gdk, &rgba);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  request_fullscreen();
  gtk_widget_show(window_);
}

// Full screen on its monitor; where GDK does not know the monitor, the
// window manager fits it to the one the window is on.
void GtkCover::request_fullscreen() {
  GtkWindow* window = GTK_WINDOW(window_);
  const int index = monitor_index(gtk_widget_get_display(window_), area_);
  if (index >= 0) {
    gtk_window_fullscreen_on_monitor(window, gtk_widget_get_screen(window_), index);
  } else {
    gtk_window_move(window, area_.x, area_.y);
    gtk_window_fullscreen(window);
  }
}

Status GtkCover::set_colour(Rgb colour) {
  if (colour == colour_) return {};
  colour_ = colour;
  if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
    const GdkRGBA rgba{colour_.red / 255.0, colour_.green / 255.0, colour_.blue / 255.0, 1.0};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(gdk, &rgba);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  gtk_widget_queue_draw(window_);
  return {};
}

Status GtkCover::cover_again() {
  GtkWindow* window = GTK_WINDOW(window_);
  if (managed_ && gtk_widget_get_visible(window_) && !read_states().shown) {
    // Unmapped by another program: GTK still takes it for shown. Taken down
    // the proper way, it maps anew with every state asked for.
    gtk_widget_hide(window_);
    managed_ = false;
  }
  if (!gtk_widget_get_visible(window_)) {
    gtk_window_move(window, area_.x, area_.y);
    gtk_widget_show(window_);
    return {};
  }
  // Each asks the window manager again, also for a state GTK believes set.
  if (read_states().minimized) gtk_window_deiconify(window);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_stick(window);
  if (GdkWindow* gdk = gtk_widget_get_window(window_)) {
    gdk_window_set_skip_taskbar_hint(gdk, TRUE);
    gdk_window_set_skip_pager_hint(gdk, TRUE);
  }
  request_fullscreen();
  return {};
}

WindowStates GtkCover::read_states() const {
  WindowStates states;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk || !gtk_widget_get_visible(window_)) return states;
  const auto icccm = server_property(gdk, "WM_STATE", "WM_STATE");
  states.shown = !icccm.empty() && (icccm[0] == NormalState || icccm[0] == IconicState);
  if (!states.shown) return states;
  const bool hidden = read_window_manager_states(gdk, states);
  states.minimized = hidden || icccm[0] == IconicState;
  return states;
}

void GtkCover::report_states() {
  const WindowStates now = read_states();
  if (now.shown) managed_ = true;
  if (reported_ == now) return;
  reported_ = now;
  on_states_(*this, now);
}

gboolean GtkCover::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
  const Rgb c = static_cast<GtkCover*>(self)->colour_;
  cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
  cairo_paint(cr);
  return TRUE;
}

gboolean GtkCover::on_event(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* cover = static_cast<GtkCover*>(self);
  switch (event->type) {
    // A click on the cover goes nowhere.
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: return TRUE;
    case GDK_PROPERTY_NOTIFY: {
      GdkAtom atom = event->property.atom;
      if (atom != gdk_atom_intern_static_string("_NET_WM_STATE") &&
          atom != gdk_atom_intern_static_string("_NET_WM_DESKTOP") &&
          atom != gdk_atom_intern_static_string("WM_STATE")) {
        return FALSE;
      }
      break;
    }
    default: break;
  }
  cover->report_states();
  return FALSE;
}

// ---------------------------------------------------------------- the app's side

std::vector<Monitor> GtkApp::monitors() {
  return display_monitors(gdk_display_get_default());
}

Status GtkApp::watch_monitors(std::function<void(App&)> handler) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return make_error("no display");
  monitor_watch_ =
      std::make_unique<MonitorWatch>(display, [this, handler = std::move(handler)] { handler(*this); });
  return {};
}

Result<std::unique_ptr<Cover>> GtkApp::create_cover(const Rect& area, Rgb colour,
                                                    CoverStatesHandler on_states) {
  if (on_wayland_display()) {
    auto cover = LayerCover::create(area, colour, std::move(on_states));
    if (!cover) return cover.error();
    return std::unique_ptr<Cover>(std::move(*cover));
  }
  // A cover is kept on top and read back through the X server.
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) return make_error("covers need an X display");
  auto cover = GtkCover::create(area, colour, std::move(on_states));
  if (!cover) return cover.error();
  return std::unique_ptr<Cover>(std::move(*cover));
}

// ---------------------------------------------------------------- the main window's side

std::optional<Rect> GtkShellWindow::monitor_area() const {
  if (layer_) return layer_->monitor_area();
  return monitor_area_of(gtk_widget_get_window(window_));
}

}  // namespace veilora::shell::gtk
