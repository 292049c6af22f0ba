/*
 * Covers one monitor with a plain colour by means of an overlay surface, and tells its owner when
 * the cover comes or goes. The native window is replaceable: it is built at creation, and dropped
 * and built anew when the cover has been lost. Window signals carry a raw pointer to the cover and
 * lead to one state report, which calls the owner's handler only on a change.
 */
#include "layer_cover.hpp"

#include "layer_shell.hpp"

namespace veilora::shell::gtk {

// Position and size must match GDK's geometry exactly; the first match wins, and null means no
// output has that area now. The monitor belongs to the display and is not to be released.
GdkMonitor* monitor_with_area(GdkDisplay* display, const Rect& area) {
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry;
    gdk_monitor_get_geometry(monitor, &geometry);
    if (Rect{geometry.x, geometry.y, geometry.width, geometry.height} == area) return monitor;
  }
  return nullptr;
}

Result<std::unique_ptr<LayerCover>> LayerCover::create(const Rect& area, Rgb colour,
                                                       CoverStatesHandler on_states) {
  std::unique_ptr<LayerCover> cover(new LayerCover(area, colour, std::move(on_states)));
  if (Status built = cover->build(); !built) return built.error();
  return cover;
}

LayerCover::~LayerCover() {
  drop();
}

void LayerCover::drop() {
  if (!window_) return;
  // Disconnecting comes before destroying, so that nothing the destruction emits reaches this
  // object or its handler.
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  window_ = nullptr;
}

// A new window each time: one that has been shown cannot become a layer surface.
Status LayerCover::build() {
  // The output is looked up at each build, since it may have changed, and before any window
  // exists, so a failure leaves window_ null.
  GdkMonitor* monitor = monitor_with_area(gdk_display_get_default(), area_);
  if (!monitor) return make_error("no output shows the monitor to cover");
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  closed_ = false;
  // The surface role has to be set before the window is shown below.
  make_overlay_surface(GTK_WINDOW(window_), monitor, true, false);
  gtk_widget_set_app_paintable(window_, TRUE);
  gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(window_, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_mapping), this);
  g_signal_connect(window_, "unmap-event", G_CALLBACK(on_mapping), this);
  // The compositor closes a layer surface by closing its window.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(window_, "button-release-event", G_CALLBACK(on_button), this);
  gtk_widget_show(window_);
  return {};
}

Status LayerCover::set_colour(Rgb colour) {
  colour_ = colour;
  // Without a window the colour is only stored, and the next build draws with it.
  if (window_) gtk_widget_queue_draw(window_);
  return {};
}

Status LayerCover::cover_again() {
  if (window_ && !closed_ && gtk_widget_get_mapped(window_)) return {};
  drop();
  return build();
}

// Mapped and not closed, the surface is everything a cover is: over every
// window, on every workspace, in no task list, over its whole output.
void LayerCover::report_states() {
  WindowStates now;
  if (window_ && !closed_ && gtk_widget_get_mapped(window_)) {
    now.shown = now.always_on_top = now.fullscreen = now.skip_taskbar = now.all_desktops = true;
  }
  // One closing can report twice, from on_delete and from the unmap event; the second finds
  // nothing changed and stays silent.
  if (reported_ == now) return;
  reported_ = now;
  on_states_(*this, now);
}

gboolean LayerCover::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
  const Rgb c = static_cast<LayerCover*>(self)->colour_;
  // Cairo takes channels from 0 to 1: 255 becomes 1.0 and 51 becomes 0.2.
  cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
  cairo_paint(cr);
  return TRUE;
}

gboolean LayerCover::on_mapping(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<LayerCover*>(self)->report_states();
  return FALSE;
}

gboolean LayerCover::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* cover = static_cast<LayerCover*>(self);
  // Set before hiding, so that a report during the hide already counts the cover as gone.
  cover->closed_ = true;
  gtk_widget_hide(cover->window_);
  cover->report_states();
  // Stops GTK's default of destroying the window, so window_ stays valid until drop().
  return TRUE;
}

// A click on the cover goes nowhere.
gboolean LayerCover::on_button(GtkWidget*, GdkEvent*, gpointer) {
  return TRUE;
}

}  // namespace veilora::shell::gtk
