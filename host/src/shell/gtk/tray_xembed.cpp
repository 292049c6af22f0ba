// The XEmbed tray icon, for desktops without a StatusNotifierItem host. GTK
// only offers it through GtkStatusIcon, which is deprecated but still the way
// to get a real system-tray icon with button events.
#include "tray_internal.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace veilora::shell::gtk::tray_detail {
namespace {

bool button_of(guint number, MouseButton& button) {
  switch (number) {
    case 1: button = MouseButton::Left; return true;
    case 2: button = MouseButton::Middle; return true;
    case 3: button = MouseButton::Right; return true;
    default: return false;
  }
}

}  // namespace

XembedIcon::XembedIcon(const TrayConfig& config, std::function<void(const TrayEvent&)> on_event,
                       PopupMenu& menu, std::function<void(bool embedded)> on_embedded)
    // Made shown, as it is wanted: one made hidden has docked and is taken
    // down again at once, and an XEmbed tray (trayer) that then embeds the
    // next one makes GDK thaw a window it never froze (a Gdk-CRITICAL).
    : icon_(GTK_STATUS_ICON(g_object_new(GTK_TYPE_STATUS_ICON, nullptr))),
      images_(config.icon),
      menu_on_left_click_(config.menu_on_left_click),
      on_event_(std::move(on_event)),
      menu_(menu),
      on_embedded_(std::move(on_embedded)) {
  if (const Image* image = images_.best(24)) {
    g_autoptr(GdkPixbuf) pixbuf = pixbuf_at_size(*image, 0);
    gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
  }
  gtk_status_icon_set_tooltip_text(icon_, config.tooltip.c_str());
  g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button), this);
  g_signal_connect(icon_, "size-changed", G_CALLBACK(on_size_changed), this);
  g_signal_connect(icon_, "notify::embedded", G_CALLBACK(on_embedded_changed), this);
}

void XembedIcon::on_embedded_changed(GObject* icon, GParamSpec*, gpointer data) {
  auto* self = static_cast<XembedIcon*>(data);
  if (self->on_embedded_) self->on_embedded_(gtk_status_icon_is_embedded(GTK_STATUS_ICON(icon)) != FALSE);
}

XembedIcon::~XembedIcon() {
  g_signal_handlers_disconnect_by_data(icon_, this);
  gtk_status_icon_set_visible(icon_, FALSE);
  g_object_unref(icon_);
}

void XembedIcon::set_visible(bool visible) {
  gtk_status_icon_set_visible(icon_, visible);
}

gboolean XembedIcon::on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<XembedIcon*>(data);
  MouseButton button;
  if (!button_of(event->button, button)) return TRUE;
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      self->on_event_(TrayEvent{TrayEvent::Kind::Click, button, ButtonState::Down});
      if (button == MouseButton::Right || (button == MouseButton::Left && self->menu_on_left_click_)) {
        self->menu_.popup(reinterpret_cast<GdkEvent*>(event));
      }
      break;
    case GDK_2BUTTON_PRESS:
      self->on_event_(TrayEvent{TrayEvent::Kind::DoubleClick, button, ButtonState::Down});
      break;
    case GDK_BUTTON_RELEASE:
      self->on_event_(TrayEvent{TrayEvent::Kind::Click, button, ButtonState::Up});
      break;
    default: break;
  }
  return TRUE;
}

gboolean XembedIcon::on_size_changed(GtkStatusIcon* icon, gint size, gpointer data) {
  auto* self = static_cast<XembedIcon*>(data);
  const Image* image = self->images_.best(size);
  if (!image || size <= 0) return FALSE;
  g_autoptr(GdkPixbuf) pixbuf = pixbuf_at_size(*image, size);
  gtk_status_icon_set_from_pixbuf(icon, pixbuf);
  return TRUE;
}

}  // namespace veilora::shell::gtk::tray_detail

#pragma GCC diagnostic pop
