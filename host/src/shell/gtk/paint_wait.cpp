#include "paint_wait.hpp"

namespace veilora::shell::gtk {
namespace {

// Frames with the web view at one size before it counts as settled, and
// frames painted after the web process's answer.
constexpr int SETTLED_FRAMES = 2;
constexpr int FRAMES_AFTER = 2;

struct Wait {
  enum class Phase { Mapping, Settling, Drawing, Painting };

  GtkWidget* widget = nullptr;
  WebKitWebView* view = nullptr;
  std::function<void()> done;
  Phase phase = Phase::Mapping;
  int frames = 0;
  int width = -1, height = -1;
  GdkFrameClock* clock = nullptr;
  gulong paint_handler = 0;
  gulong map_handler = 0;
  gulong destroy_handler = 0;
  GCancellable* cancellable = g_cancellable_new();

  void finish() {
    if (paint_handler) g_signal_handler_disconnect(clock, paint_handler);
    if (map_handler) g_signal_handler_disconnect(widget, map_handler);
    if (destroy_handler) g_signal_handler_disconnect(widget, destroy_handler);
    if (clock) g_object_unref(clock);
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    g_object_unref(view);
    g_object_unref(widget);
    auto call = std::move(done);
    delete this;
    if (call) call();
  }

  void next_frame() { gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT); }

  void start_frames() {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    clock = gdk ? gdk_window_get_frame_clock(gdk) : nullptr;
    if (!clock) {
      finish();
      return;
    }
    g_object_ref(clock);
    phase = Phase::Settling;
    paint_handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(on_after_paint), this);
    next_frame();
  }

  static void on_after_paint(Wait* self) {
    switch (self->phase) {
      case Phase::Mapping: return;
      case Phase::Settling: {
        const int width = gtk_widget_get_allocated_width(GTK_WIDGET(self->view));
        const int height = gtk_widget_get_allocated_height(GTK_WIDGET(self->view));
        if (width == self->width && height == self->height) {
          ++self->frames;
        } else {
          self->frames = 0;
          self->width = width;
          self->height = height;
        }
        if (self->frames >= SETTLED_FRAMES) {
          // The answer comes once the web process has drawn the page at
          // the view's present size.
          self->phase = Phase::Drawing;
          webkit_web_view_get_snapshot(self->view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                       WEBKIT_SNAPSHOT_OPTIONS_NONE, self->cancellable, on_snapshot, self);
          return;
        }
        self->next_frame();
        return;
      }
      case Phase::Drawing: return;
      case Phase::Painting:
        if (++self->frames >= FRAMES_AFTER) {
          self->finish();
          return;
        }
        self->next_frame();
        return;
    }
  }

  static void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (surface) cairo_surface_destroy(surface);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // finished already
    auto* self = static_cast<Wait*>(data);
    self->phase = Phase::Painting;
    self->frames = 0;
    gtk_widget_queue_draw(self->widget);
    self->next_frame();
  }

  static gboolean on_map(GtkWidget*, GdkEvent*, Wait* self) {
    g_signal_handler_disconnect(self->widget, self->map_handler);
    self->map_handler = 0;
    self->start_frames();
    return FALSE;
  }

  static void on_destroy(Wait* self) { self->finish(); }
};

}  // namespace

void wait_painted(GtkWindow* window, WebKitWebView* view, std::function<void()> done) {
  if (!window || !view) {
    done();
    return;
  }
  auto* wait = new Wait;
  wait->widget = GTK_WIDGET(g_object_ref(window));
  wait->view = WEBKIT_WEB_VIEW(g_object_ref(view));
  wait->done = std::move(done);
  wait->destroy_handler =
      g_signal_connect_swapped(wait->widget, "destroy", G_CALLBACK(Wait::on_destroy), wait);
  if (gtk_widget_get_mapped(wait->widget)) {
    wait->start_frames();
  } else {
    wait->map_handler = g_signal_connect(wait->widget, "map-event", G_CALLBACK(Wait::on_map), wait);
  }
}

}  // namespace veilora::shell::gtk
