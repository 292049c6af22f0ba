// The tray's GTK menu, opened at the pointer by either kind of icon.
#include "tray_internal.hpp"

namespace veilora::shell::gtk::tray_detail {

PopupMenu::PopupMenu(const Menu& menu, std::function<void(const std::string&)> on_item)
    : widget_(gtk_menu_new()), on_item_(std::move(on_item)) {
  g_object_ref_sink(widget_);
  fill(widget_, menu.items);
}

void PopupMenu::fill(GtkWidget* shell, const std::vector<MenuItem>& items) {
  GSList* radio_group = nullptr;
  std::vector<std::pair<GtkWidget*, Entry*>> choices;
  for (const auto& item : items) {
    // Plain labels: no mnemonic is taken out of the text.
    GtkWidget* entry = nullptr;
    switch (item.kind) {
      case MenuItemKind::Check: entry = gtk_check_menu_item_new_with_label(item.text.c_str()); break;
      case MenuItemKind::Radio:
        entry = gtk_radio_menu_item_new_with_label(radio_group, item.text.c_str());
        radio_group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(entry));
        break;
      case MenuItemKind::Plain:
      case MenuItemKind::Submenu: entry = gtk_menu_item_new_with_label(item.text.c_str()); break;
    }
    // Set before any handler is connected (a radio item set also unsets the
    // others): it is the state, not a choice.
    if (GTK_IS_CHECK_MENU_ITEM(entry))
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), item.checked);
    gtk_widget_set_sensitive(entry, item.enabled);
    if (item.kind == MenuItemKind::Submenu) {
      GtkWidget* submenu = gtk_menu_new();
      fill(submenu, item.children);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), submenu);
    } else {
      entries_.push_back(std::make_unique<Entry>(Entry{this, item.id}));
      choices.emplace_back(entry, entries_.back().get());
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), entry);
    gtk_widget_show(entry);
  }
  for (auto [widget, entry] : choices) g_signal_connect(widget, "activate", G_CALLBACK(on_activate), entry);
}

void PopupMenu::set_menu(const Menu& menu) {
  pending_ = menu;
}

PopupMenu::~PopupMenu() {
  gtk_widget_destroy(widget_);
  g_object_unref(widget_);
}

void PopupMenu::popup(const GdkEvent* trigger) {
  if (pending_) {
    // The old items go, with their entries, while no menu is open.
    gtk_container_foreach(
        GTK_CONTAINER(widget_), [](GtkWidget* child, gpointer) { gtk_widget_destroy(child); }, nullptr);
    entries_.clear();
    fill(widget_, pending_->items);
    pending_.reset();
  }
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
