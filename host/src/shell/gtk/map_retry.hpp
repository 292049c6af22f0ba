#pragma once
// A window manager can lose a map request: openbox does for a window mapped
// while it still starts, after it has announced itself (a program started
// with the session). The window then stays unmapped while GTK takes it for
// shown. After each show, the map is asked for again after 1 s, then after
// twice as long each time up to 8 s, until the window manager takes the
// window on, the window is hidden, or no X11 window is there.

#include <gtk/gtk.h>

namespace veilora::shell::gtk {

class MapRetry {
 public:
  MapRetry() = default;
  ~MapRetry() { stop(); }
  MapRetry(const MapRetry&) = delete;
  MapRetry& operator=(const MapRetry&) = delete;

  // `window` has just been shown.
  void after_show(GtkWidget* window);
  void stop();
  bool pending() const { return source_ != 0; }

 private:
  void arm(unsigned delay_ms);

  GtkWidget* window_ = nullptr;
  unsigned source_ = 0;
  unsigned delay_ms_ = 0;
};

}  // namespace veilora::shell::gtk
