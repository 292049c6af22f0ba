#include "map_retry.hpp"

#include <algorithm>

#include "x11_screen_watch.hpp"
#include "x11_server.hpp"
// After the program's own headers: Xlib's macros would hide their names.
#include <gdk/gdkx.h>

namespace veilora::shell::gtk {
namespace {

constexpr unsigned FIRST_DELAY_MS = 1000;
constexpr unsigned LONGEST_DELAY_MS = 8000;

}  // namespace

void MapRetry::after_show(GtkWidget* window) {
  stop();
  if (!window || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(window))) return;
  window_ = window;
  arm(FIRST_DELAY_MS);
}

void MapRetry::stop() {
  if (source_) g_source_remove(source_);
  source_ = 0;
  window_ = nullptr;
}

void MapRetry::arm(unsigned delay_ms) {
  delay_ms_ = delay_ms;
  source_ = g_timeout_add(
      delay_ms_,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<MapRetry*>(data);
        self->source_ = 0;
        GtkWidget* window = self->window_;
        GdkWindow* gdk = gtk_widget_get_window(window);
        if (!gdk || !gtk_widget_get_visible(window) || x11_viewable(gdk) || server_says_managed(gdk)) {
          self->window_ = nullptr;
          return G_SOURCE_REMOVE;
        }
        if (x11_window_manager_present(gtk_widget_get_screen(window))) server_map_again(gdk);
        self->arm(std::min(self->delay_ms_ * 2, LONGEST_DELAY_MS));
        return G_SOURCE_REMOVE;
      },
      this);
}

}  // namespace veilora::shell::gtk
