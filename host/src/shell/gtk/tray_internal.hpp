#pragma once
// Pieces of the backend's tray: images and the dbusmenu layout (testable
// without a display or a bus), the popup menu, the StatusNotifierItem and the
// XEmbed icon.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace veilora::shell::gtk::tray_detail {

// ---------------------------------------------------------------- images

// A straight-alpha RGBA image as 32-bit ARGB words in network byte order
// (bytes A, R, G, B per pixel), the StatusNotifierItem pixmap format.
std::vector<std::uint8_t> argb32_network_order(const Image& image);

// Every image needs a positive size and width × height × 4 bytes of pixels.
Status check_icon(const Icon& icon);

// The icon as a(iiay): every image up to `max_size` pixels wide (at least
// the smallest one). A new floating reference.
GVariant* pixmap_array(const Icon& icon, int max_size);

// A pixbuf of `image` scaled to `size` × `size`; a new reference.
GdkPixbuf* pixbuf_at_size(const Image& image, int size);

// ---------------------------------------------------------------- dbusmenu

// The menu as dbusmenu sees it: the root is 0, the items are 1, 2, 3, ... in
// their order, depth first (a submenu's items right after it), so a menu
// that only changes its checks keeps its ids. layout and group_properties
// return new floating references.
class MenuLayout {
 public:
  static constexpr int ROOT = 0;

  explicit MenuLayout(const Menu& menu, int revision = 1);

  bool has(int id) const { return id == ROOT || item(id) != nullptr; }
  // The item behind a dbusmenu id (without its children); nullptr for the
  // root and unknown ids.
  const MenuItem* item(int id) const;
  // A submenu: choosing it opens its items, it is not a choice of its own.
  bool has_children(int id) const;
  int revision() const { return revision_; }

  // (ia{sv}av) of `id` with children down to `depth` levels (-1: all);
  // `names` empty: every property. nullptr for an unknown id.
  GVariant* layout(int id, int depth, const std::vector<std::string>& names) const;
  // a(ia{sv}); `ids` empty: every item. Unknown ids are left out.
  GVariant* group_properties(const std::vector<int>& ids, const std::vector<std::string>& names) const;
  // One property's value, a new full reference; nullptr when the item or the
  // property is unknown.
  GVariant* property(int id, const std::string& name) const;

 private:
  struct Node {
    MenuItem item;
    std::vector<int> children;
  };
  void add_children(int parent, const std::vector<MenuItem>& items);
  GVariant* properties(int id, const std::vector<std::string>& names) const;
  std::vector<Node> nodes_;  // [0] is the root
  int revision_;
};

// dbusmenu labels take "_" as the mnemonic mark; doubled, it stays a "_".
std::string dbusmenu_label(const std::string& text);

// ---------------------------------------------------------------- widgets

// The GTK menu shown on a right click, for both kinds of icon.
class PopupMenu {
 public:
  PopupMenu(const Menu& menu, std::function<void(const std::string& id)> on_item);
  ~PopupMenu();
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  // At the pointer; `trigger` is the button press that asked for it, if any.
  void popup(const GdkEvent* trigger);
  // The items from the next popup on (a choice may be what changed them, and
  // its item is still being activated).
  void set_menu(const Menu& menu);

 private:
  struct Entry {
    PopupMenu* menu;
    std::string id;
  };
  static void on_activate(GtkMenuItem* item, gpointer data);
  void fill(GtkWidget* shell, const std::vector<MenuItem>& items);

  GtkWidget* widget_;
  std::optional<Menu> pending_;
  std::function<void(const std::string&)> on_item_;
  std::vector<std::unique_ptr<Entry>> entries_;
};

// The XEmbed icon (GtkStatusIcon) used where no StatusNotifierItem host is.
class XembedIcon {
 public:
  // `on_embedded` hears whether a tray manager has docked the icon, each time it changes.
  XembedIcon(const TrayConfig& config, std::function<void(const TrayEvent&)> on_event, PopupMenu& menu,
             std::function<void(bool embedded)> on_embedded);
  ~XembedIcon();
  XembedIcon(const XembedIcon&) = delete;
  XembedIcon& operator=(const XembedIcon&) = delete;

  void set_visible(bool visible);

 private:
  static gboolean on_button(GtkStatusIcon* icon, GdkEventButton* event, gpointer data);
  static gboolean on_size_changed(GtkStatusIcon* icon, gint size, gpointer data);
  static void on_embedded_changed(GObject* icon, GParamSpec*, gpointer data);

  GtkStatusIcon* icon_;
  Icon images_;
  bool menu_on_left_click_;
  std::function<void(const TrayEvent&)> on_event_;
  PopupMenu& menu_;
  std::function<void(bool)> on_embedded_;
};

// The icon as org.kde.StatusNotifierItem with its com.canonical.dbusmenu
// menu, registered with every org.kde.StatusNotifierWatcher that appears.
class SniItem {
 public:
  struct Handlers {
    std::function<void(const TrayEvent&)> on_event;
    std::function<void(const std::string& id)> on_menu;
    std::function<void()> on_context_menu;
    // True once a watcher with a host has taken the item; false when there is
    // none (at start, or the watcher went away).
    std::function<void(bool shown)> on_shown;
  };

  // `app_id` is the item's Id and, where the icon theme has it, its icon name.
  static Result<std::unique_ptr<SniItem>> create(GDBusConnection* bus, const TrayConfig& config,
                                                 const std::string& app_id, Handlers handlers);
  ~SniItem();
  SniItem(const SniItem&) = delete;
  SniItem& operator=(const SniItem&) = delete;

  const std::string& bus_name() const { return bus_name_; }
  // The menu from now on; hosts are told its layout changed.
  void set_menu(const Menu& menu);

 private:
  struct State;
  explicit SniItem(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  std::string bus_name_;
};

}  // namespace veilora::shell::gtk::tray_detail
