#include "layer_shell.hpp"

#include "layer_cover.hpp"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell/gtk-layer-shell.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace veilora::shell::gtk {
namespace {

constexpr const char* LAYER_SHELL_INTERFACE = "zwlr_layer_shell_v1";
constexpr const char* LAYER_NAMESPACE = "veilora";

void note_global(void* found, wl_registry*, uint32_t, const char* interface, uint32_t) {
  if (std::strcmp(interface, LAYER_SHELL_INTERFACE) == 0) *static_cast<bool*>(found) = true;
}
void note_global_gone(void*, wl_registry*, uint32_t) {}

}  // namespace

bool compositor_offers_layer_shell() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return false;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return false;
  bool found = false;
  static const wl_registry_listener listener{note_global, note_global_gone};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &found);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return answered && found;
}

bool on_wayland_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_WAYLAND_DISPLAY(display);
}

void make_overlay_surface(GtkWindow* window, GdkMonitor* monitor, bool whole_output, bool keyboard) {
  if (!gtk_layer_is_layer_window(window)) {
    gtk_layer_init_for_window(window);
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk_layer_set_namespace(window, LAYER_NAMESPACE);
  }
  gtk_layer_set_monitor(window, monitor);
  for (GtkLayerShellEdge edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT,
                                 GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM}) {
    gtk_layer_set_anchor(window, edge, whole_output);
  }
  gtk_layer_set_exclusive_zone(window, whole_output ? -1 : 0);
  GtkLayerShellKeyboardMode mode = GTK_LAYER_SHELL_KEYBOARD_MODE_NONE;
  if (keyboard)
    mode = whole_output ? GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE : GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND;
  gtk_layer_set_keyboard_mode(window, mode);
}

LayerPlacement::LayerPlacement(GtkWidget* toplevel, GtkWidget* view, std::function<void()> changed)
    : toplevel_(toplevel), view_(view), changed_(std::move(changed)) {
  g_signal_connect(gtk_widget_get_display(toplevel_), "monitor-removed", G_CALLBACK(on_monitor_removed),
                   this);
}

LayerPlacement::~LayerPlacement() {
  if (place_source_) g_source_remove(place_source_);
  g_signal_handlers_disconnect_by_data(gtk_widget_get_display(toplevel_), this);
  if (layer_) {
    g_signal_handlers_disconnect_by_data(layer_, this);
    gtk_widget_destroy(layer_);  // and the web view, when it is there
  }
}

GtkWindow* LayerPlacement::holder() const {
  GtkWidget* parent = gtk_widget_get_parent(view_);
  return GTK_WINDOW(parent ? parent : toplevel_);
}

void LayerPlacement::set_above(bool on) {
  if (above_ == on && !(on && layer_lost_)) return;
  above_ = on;
  schedule();
}

void LayerPlacement::set_fullscreen(bool on) {
  if (fullscreen_ == on && !(on && layer_lost_)) return;
  fullscreen_ = on;
  schedule();
}

void LayerPlacement::show() {
  visible_ = true;
  schedule();
}

void LayerPlacement::hide() {
  visible_ = false;
  schedule();
}

void LayerPlacement::focus() {
  // A layer surface that covers its output has the keyboard by its kind.
  if (layer_ && !layer_lost_) return;
  if (gtk_widget_get_visible(toplevel_)) gtk_window_present(GTK_WINDOW(toplevel_));
}

// The operations of one request come in a row (on top, full screen, shown):
// the windows are set once they are all in, before the next frame.
void LayerPlacement::schedule() {
  if (place_source_) return;
  place_source_ = g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer self) -> gboolean {
        auto* placement = static_cast<LayerPlacement*>(self);
        placement->place_source_ = 0;
        placement->place();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

GtkWidget* LayerPlacement::make_layer_window() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), gtk_window_get_title(GTK_WINDOW(toplevel_)));
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(toplevel_), &width, &height);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  // The compositor closes a layer surface by closing its window.
  g_signal_connect(window, "delete-event", G_CALLBACK(on_layer_delete), this);
  g_signal_connect(window, "map-event", G_CALLBACK(on_layer_mapping), this);
  g_signal_connect(window, "unmap-event", G_CALLBACK(on_layer_mapping), this);
  return window;
}

// Full screen: every edge of the output, over other surfaces' reserved
// space, and the keyboard; otherwise a window-sized surface in the middle.
void LayerPlacement::configure_layer() {
  GdkMonitor* monitor =
      wanted_monitor_ ? monitor_with_area(gtk_widget_get_display(toplevel_), *wanted_monitor_) : nullptr;
  make_overlay_surface(GTK_WINDOW(layer_), monitor, fullscreen_, true);
}

void LayerPlacement::set_monitor(const Rect& area) {
  if (wanted_monitor_ == area) return;
  wanted_monitor_ = area;
  if (layer_ && !layer_lost_) configure_layer();
}

std::optional<Rect> LayerPlacement::monitor_area() const {
  GtkWidget* shown = layer_ && !layer_lost_ ? layer_ : toplevel_;
  GdkWindow* gdk = gtk_widget_get_window(shown);
  GdkMonitor* monitor = gdk && gtk_widget_get_mapped(shown)
                            ? gdk_display_get_monitor_at_window(gtk_widget_get_display(shown), gdk)
                            : nullptr;
  if (!monitor) return std::nullopt;
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  return Rect{geometry.x, geometry.y, geometry.width, geometry.height};
}

void LayerPlacement::move_view_to(GtkWidget* window) {
  GtkWidget* parent = gtk_widget_get_parent(view_);
  if (parent == window) return;
  g_object_ref(view_);
  if (parent) gtk_container_remove(GTK_CONTAINER(parent), view_);
  gtk_container_add(GTK_CONTAINER(window), view_);
  g_object_unref(view_);
  gtk_widget_show(view_);
  gtk_widget_grab_focus(view_);
}

void LayerPlacement::drop_layer() {
  if (!layer_) return;
  GtkWidget* old = layer_;
  layer_ = nullptr;
  layer_monitor_ = nullptr;
  g_signal_handlers_disconnect_by_data(old, this);
  gtk_widget_destroy(old);
}

void LayerPlacement::place() {
  if (above_) {
    // A closed surface is gone for good: a new window, made a layer surface
    // before it is shown.
    if (layer_lost_) {
      move_view_to(toplevel_);
      drop_layer();
      layer_lost_ = false;
    }
    if (!layer_) layer_ = make_layer_window();
    configure_layer();
    move_view_to(layer_);
    gtk_widget_hide(toplevel_);
    if (visible_) {
      gtk_widget_show(layer_);
    } else {
      gtk_widget_hide(layer_);
    }
  } else {
    move_view_to(toplevel_);
    drop_layer();
    layer_lost_ = false;
    if (fullscreen_) {
      gtk_window_fullscreen(GTK_WINDOW(toplevel_));
    } else {
      gtk_window_unfullscreen(GTK_WINDOW(toplevel_));
    }
    if (visible_) {
      gtk_widget_show(toplevel_);
    } else {
      gtk_widget_hide(toplevel_);
    }
  }
  if (changed_) changed_();
}

WindowStates LayerPlacement::states() const {
  WindowStates states;
  if (layer_) {
    if (!visible_) return states;
    // Closed by the compositor: still shown as far as the program is
    // concerned, and without everything the layer surface gave it.
    states.shown = layer_lost_ || gtk_widget_get_mapped(layer_);
    if (layer_lost_ || !gtk_widget_get_mapped(layer_)) return states;
    states.always_on_top = states.skip_taskbar = states.all_desktops = true;
    states.fullscreen = fullscreen_;
    return states;
  }
  states.shown = gtk_widget_get_mapped(toplevel_);
  if (!states.shown) return states;
  GdkWindow* gdk = gtk_widget_get_window(toplevel_);
  const GdkWindowState now = gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
  states.fullscreen = (now & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  states.minimized = (now & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return states;
}

void LayerPlacement::lost_layer() {
  if (!layer_ || layer_lost_) return;
  layer_lost_ = true;
  gtk_widget_hide(layer_);
  if (changed_) changed_();
}

gboolean LayerPlacement::on_layer_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<LayerPlacement*>(self)->lost_layer();
  return TRUE;  // the window stays; it is replaced when asked for again
}

gboolean LayerPlacement::on_layer_mapping(GtkWidget* widget, GdkEvent*, gpointer self) {
  auto* placement = static_cast<LayerPlacement*>(self);
  if (GdkWindow* gdk = gtk_widget_get_window(widget); gdk && gtk_widget_get_mapped(widget)) {
    placement->layer_monitor_ = gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), gdk);
  }
  if (placement->changed_) placement->changed_();
  return FALSE;
}

// The compositor closes the surfaces of an output it lets go of; one that
// does not is treated the same.
void LayerPlacement::on_monitor_removed(GdkDisplay*, GdkMonitor* monitor, gpointer self) {
  auto* placement = static_cast<LayerPlacement*>(self);
  if (placement->layer_ && placement->layer_monitor_ == monitor) placement->lost_layer();
}

}  // namespace veilora::shell::gtk
