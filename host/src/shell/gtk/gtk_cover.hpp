#pragma once
// The monitors as GDK has them (RandR), and the cover windows over them.

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "shell/shell.hpp"

namespace veilora::shell::gtk {

// The X server's monitors (RandR), else GDK's.
std::vector<Monitor> display_monitors(GdkDisplay* display);

// The index GDK gives the monitor on `area`, or -1 (GDK knows only the
// monitors an output shows).
int monitor_index(GdkDisplay* display, const Rect& area);

// The area of the monitor nearest `window`.
std::optional<Rect> monitor_area_of(GdkWindow* window);

// Calls a handler once, on the UI thread, after each burst of monitor
// changes (GDK's monitor-added, monitor-removed, monitors-changed, and the
// root window's reconfiguration) that changed the list.
class MonitorWatch {
 public:
  MonitorWatch(GdkDisplay* display, std::function<void()> changed);
  ~MonitorWatch();
  MonitorWatch(const MonitorWatch&) = delete;
  MonitorWatch& operator=(const MonitorWatch&) = delete;

 private:
  static void on_change(gpointer self);
  static GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer self);
  static gboolean run(gpointer self);

  GdkDisplay* display_;
  GdkScreen* screen_;
  GdkWindow* root_ = nullptr;  // on X11
  std::function<void()> changed_;
  std::vector<Monitor> last_;
  guint pending_ = 0;
};

class GtkCover final : public Cover {
 public:
  static Result<std::unique_ptr<GtkCover>> create(const Rect& area, Rgb colour, CoverStatesHandler on_states);
  ~GtkCover() override;

  const Rect& area() const override { return area_; }
  Status set_colour(Rgb colour) override;
  Status cover_again() override;

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }

 private:
  GtkCover(const Rect& area, Rgb colour, CoverStatesHandler on_states);
  void build();
  void request_fullscreen();
  WindowStates read_states() const;
  void report_states();

  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean on_event(GtkWidget*, GdkEvent* event, gpointer self);

  Rect area_;
  Rgb colour_;
  CoverStatesHandler on_states_;
  GtkWidget* window_ = nullptr;
  std::optional<WindowStates> reported_;
  // The window manager has taken the window in (WM_STATE seen).
  bool managed_ = false;
};

}  // namespace veilora::shell::gtk
