// The tray's GTK menu, opened at the pointer by either kind of icon.
#include "tray_internal.hpp"

namespace veilora::shell::gtk::tray_detail {

PopupMenu::PopupMenu(const Menu& menu, std::function<void(const std::string&)> on_item)
    : widget_(gtk_menu_new()), on_item_(std::move(on_item)) {
  g_object_ref_sink(widget_);
  for (const auto& item : menu.items) {
    // A plain label: no mnemonic is taken out of the text.
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    entries_.push_back(std::make_unique<Entry>(Entry{this, item.id}));
    g_signal_connect(entry, "activate", G_CALLBACK(on_activate), entries_.back().get());
    gtk_menu_shell_append(GTK_MENU_SHELL(widget_), entry);
    gtk_widget_show(entry);
  }
}

PopupMenu::~PopupMenu() {
  gtk_widget_destroy(widget_);
  g_object_unref(widget_);
}

void PopupMenu::popup(const GdkEvent* trigger) {
  if (trigger) {
    gtk_menu_popup_at_pointer(GTK_MENU(widget_), trigger);
    return;
  }
  // Asked over D-Bus there is no event: make a button press at the pointer,
  // on the root window, for GTK to place the menu and take its grab by.
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  GdkScreen* screen = nullptr;
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  GdkWindow* root = gdk_screen_get_root_window(screen ? screen : gdk_screen_get_default());
  g_autoptr(GdkEvent) press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.window = GDK_WINDOW(g_object_ref(root));
  press->button.time = GDK_CURRENT_TIME;
  press->button.x = press->button.x_root = x;
  press->button.y = press->button.y_root = y;
  press->button.button = GDK_BUTTON_SECONDARY;
  gdk_event_set_device(press, pointer);
  gtk_menu_popup_at_pointer(GTK_MENU(widget_), press);
}

void PopupMenu::on_activate(GtkMenuItem*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  entry->menu->on_item_(entry->id);
}

}  // namespace veilora::shell::gtk::tray_detail
