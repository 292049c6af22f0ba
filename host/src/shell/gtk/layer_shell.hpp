#pragma once
// A window on a native Wayland display. Wayland has no "above", no
// taskbar hint and no sticky state for ordinary windows; a compositor with
// the layer-shell protocol has surfaces above every window instead, on every
// workspace and in no task list. So the web view is shown in an ordinary
// top-level window while not on top, and while on top in an overlay-layer
// surface, anchored to every edge of its output when full screen, with the
// keyboard to itself while it covers the output.
//
// A window that has been shown cannot become a layer surface, so the layer
// surface is a window of its own, made one before it is shown, and the web
// view moves between the two.

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "shell/shell.hpp"

namespace veilora::shell::gtk {

// Whether the session's Wayland compositor offers the layer-shell protocol,
// asked before GTK opens a display: then GTK runs on Wayland, else on X11
// (through XWayland on a Wayland session).
bool compositor_offers_layer_shell();

// Whether GTK's display is a Wayland one.
bool on_wayland_display();

// Makes `window`, not shown yet, an overlay-layer surface: with `whole_output`
// anchored to every edge of `monitor` (nullptr: the compositor's choice of
// output), over the space other surfaces reserve, else the window's own size
// in the middle. `keyboard`: it takes the keyboard to itself while it covers
// the output; without, it never takes it.
void make_overlay_surface(GtkWindow* window, GdkMonitor* monitor, bool whole_output, bool keyboard);

class LayerPlacement {
 public:
  // `toplevel` holds `view` now; `changed` is called whenever what states()
  // reports may have changed.
  LayerPlacement(GtkWidget* toplevel, GtkWidget* view, std::function<void()> changed);
  ~LayerPlacement();
  LayerPlacement(const LayerPlacement&) = delete;
  LayerPlacement& operator=(const LayerPlacement&) = delete;

  void set_above(bool on);
  void set_fullscreen(bool on);
  void show();
  void hide();
  void focus();
  // Shown and above, the layer surface has every state a window on top has:
  // no task list entry, on every workspace. One the compositor closed (its
  // output went away, or it closed it for its own reasons) is shown without
  // any of them until it is asked for again.
  WindowStates states() const;
  // The window that holds the web view now.
  GtkWindow* holder() const;
  // The output the layer surface goes on from now on (an area no output
  // shows: the compositor's choice).
  void set_monitor(const Rect& area);
  // The area of the output the web view is shown on, when GDK can tell.
  std::optional<Rect> monitor_area() const;

 private:
  void schedule();
  void place();
  GtkWidget* make_layer_window();
  void configure_layer();
  void move_view_to(GtkWidget* window);
  void drop_layer();
  void lost_layer();

  static gboolean on_layer_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_layer_mapping(GtkWidget*, GdkEvent*, gpointer self);
  static void on_monitor_removed(GdkDisplay*, GdkMonitor* monitor, gpointer self);

  GtkWidget* toplevel_;
  GtkWidget* view_;
  std::function<void()> changed_;
  GtkWidget* layer_ = nullptr;
  GdkMonitor* layer_monitor_ = nullptr;  // the output the layer surface was seen on
  std::optional<Rect> wanted_monitor_;   // where the program asked for it
  bool above_ = false;
  bool fullscreen_ = false;
  bool visible_ = true;      // shown as the program asked: GTK shows the window once it is built
  bool layer_lost_ = false;  // the compositor closed the layer surface
  guint place_source_ = 0;
};

}  // namespace veilora::shell::gtk
