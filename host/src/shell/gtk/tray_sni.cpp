// The tray icon as a StatusNotifierItem on the session bus. The item and its
// menu are exported once and its well-known name is asked for without
// waiting; once the name is ours the item registers with the watcher whenever
// one appears on the bus, and reports whether a host is there to show it (no
// name, no watcher, or a refused registration: not shown).
#include <unistd.h>

#include <utility>

#include "dbusmenu.h"
#include "sni_item.h"
#include "sni_watcher.h"
#include "gobject_ptr.hpp"
#include "tray_internal.hpp"

namespace veilora::shell::gtk::tray_detail {
namespace {

// Puts the tray icon and its menu on the bus as two exported objects and keeps them registered
// with whichever watcher is running. SniItem is a thin owner; State holds the D-Bus objects and
// the current MenuLayout, and passes itself as the data pointer of every callback. Control runs in
// a chain: export, own the name, watch for the watcher, create its proxy, register, and report
// through on_shown. Calls from a host arrive at the item and menu handlers, which answer from the
// layout or pass the action to Handlers. When the watcher or the name goes, forget_watcher cancels
// what is under way, so the chain can start afresh.
constexpr const char* ITEM_PATH = "/StatusNotifierItem";
constexpr const char* MENU_PATH = "/MenuBar";
constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
// Hosts scale the pixmap themselves; larger sizes only make the property big.
constexpr int MAX_PIXMAP_SIZE = 128;

// Copies a null-terminated array. A null array gives an empty list, which the layout queries read
// as "every property".
std::vector<std::string> string_list(const gchar* const* names) {
  std::vector<std::string> out;
  for (; names && *names; ++names) out.emplace_back(*names);
  return out;
}

// `ids` has to be an array of int32 ("ai"), as the "i" format reads each element into a gint32.
std::vector<int> int_list(GVariant* ids) {
  std::vector<int> out;
  GVariantIter iter;
  gint32 id;
  g_variant_iter_init(&iter, ids);
  while (g_variant_iter_next(&iter, "i", &id)) out.push_back(id);
  return out;
}

// A theme name for the icon, if the icon theme has one: hosts prefer the name
// over the pixmaps, and a name the theme lacks shows as a broken image.
std::string themed_icon_name(const std::string& app_id) {
  // The application id is tried first, then GTK's default window icon name, which may be null.
  // With neither in the theme the name stays empty and the pixmaps are what a host has to show.
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  for (const gchar* name : {app_id.c_str(), gtk_window_get_default_icon_name()}) {
    if (name && *name && theme && gtk_icon_theme_has_icon(theme, name)) return name;
  }
  return {};
}

}  // namespace

// GLib holds raw pointers to this object, so it must stay at one address: it is created on the
// heap and only its unique_ptr is ever moved.
struct SniItem::State {
  GObjectPtr<GDBusConnection> bus;
  std::string bus_name;
  // They are called without a test for being set, so all four have to be filled in.
  Handlers handlers;
  MenuLayout layout;
  GObjectPtr<VeiloraDbusStatusNotifierItem> item_object;
  GObjectPtr<VeiloraDbusDbusmenu> menu_object;
  // For this and watch_id 0 means "none"; GLib never hands out 0 as an id.
  guint owner_id = 0;
  guint watch_id = 0;
  // Per appearance of the watcher; cancelled when it goes away.
  GObjectPtr<GCancellable> cancellable;
  // Null until its proxy has been created, and null again once the watcher is gone.
  GObjectPtr<VeiloraDbusStatusNotifierWatcher> watcher;
  // True once the current watcher has accepted the item; it says nothing about a host.
  bool registered = false;
  // Set by the watcher's signal, so that a host counts at once even if the proxy's cached property
  // does not show it yet.
  bool host_announced = false;

  // For process 4242 the bus name is "org.kde.StatusNotifierItem-4242-1". The connection gets a
  // reference of its own here.
  State(GDBusConnection* connection, const TrayConfig& config, Handlers h)
      : bus(G_DBUS_CONNECTION(g_object_ref(connection))),
        bus_name("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
        handlers(std::move(h)),
        layout(config.menu) {}

  ~State() {
    // Pending calls are cancelled first: their callbacks still run later, but then see the
    // cancelled error and leave the freed State alone.
    forget_watcher();
    if (watch_id) g_bus_unwatch_name(watch_id);
    if (owner_id) g_bus_unown_name(owner_id);  // gives the name back
    for (GDBusInterfaceSkeleton* skeleton :
         {G_DBUS_INTERFACE_SKELETON(item_object.get()), G_DBUS_INTERFACE_SKELETON(menu_object.get())}) {
      if (!skeleton) continue;
      // Someone else may still hold a reference to the skeleton, so its handlers, which carry
      // `this`, are cut off explicitly.
      g_signal_handlers_disconnect_by_data(skeleton, this);
      g_dbus_interface_skeleton_unexport(skeleton);
    }
  }

  // Fills in every property and connects every handler before exporting, so the first call from
  // the bus meets complete objects. The name is asked for last, and only if both exports worked.
  Status export_objects(const TrayConfig& config, const std::string& app_id) {
    item_object.reset(veilora_dbus_status_notifier_item_skeleton_new());
    VeiloraDbusStatusNotifierItem* item = item_object.get();
    veilora_dbus_status_notifier_item_set_category(item, "ApplicationStatus");
    veilora_dbus_status_notifier_item_set_id(item, app_id.c_str());
    veilora_dbus_status_notifier_item_set_title(item, "");  // no text beside the icon
    veilora_dbus_status_notifier_item_set_status(item, "Active");
    veilora_dbus_status_notifier_item_set_window_id(item, 0);
    veilora_dbus_status_notifier_item_set_icon_theme_path(item, "");
    veilora_dbus_status_notifier_item_set_icon_name(item, themed_icon_name(app_id).c_str());
    veilora_dbus_status_notifier_item_set_icon_pixmap(item, pixmap_array(config.icon, MAX_PIXMAP_SIZE));
    // Used three times below, so it needs a real reference; a floating one would be taken over by
    // its first user.
    g_autoptr(GVariant) no_pixmap =
        g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0));
    veilora_dbus_status_notifier_item_set_overlay_icon_name(item, "");
    veilora_dbus_status_notifier_item_set_overlay_icon_pixmap(item, no_pixmap);
    veilora_dbus_status_notifier_item_set_attention_icon_name(item, "");
    veilora_dbus_status_notifier_item_set_attention_icon_pixmap(item, no_pixmap);
    veilora_dbus_status_notifier_item_set_attention_movie_name(item, "");
    veilora_dbus_status_notifier_item_set_tool_tip(
        item, g_variant_new("(s@a(iiay)ss)", "", no_pixmap, config.tooltip.c_str(), ""));
    // With the menu off for the left click, a host's left click is Activate.
    veilora_dbus_status_notifier_item_set_item_is_menu(item, config.menu_on_left_click);
    // A host finds the menu through this path, so it must be the one the menu is exported at
    // below.
    veilora_dbus_status_notifier_item_set_menu(item, MENU_PATH);
    g_signal_connect(item, "handle-activate", G_CALLBACK(on_activate), this);
    g_signal_connect(item, "handle-secondary-activate", G_CALLBACK(on_secondary_activate), this);
    g_signal_connect(item, "handle-context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(item, "handle-scroll", G_CALLBACK(on_scroll), this);

    menu_object.reset(veilora_dbus_dbusmenu_skeleton_new());
    VeiloraDbusDbusmenu* menu = menu_object.get();
    veilora_dbus_dbusmenu_set_version(menu, 3);
    veilora_dbus_dbusmenu_set_text_direction(menu, "ltr");
    veilora_dbus_dbusmenu_set_status(menu, "normal");
    const gchar* no_paths[] = {nullptr};
    veilora_dbus_dbusmenu_set_icon_theme_path(menu, no_paths);
    g_signal_connect(menu, "handle-get-layout", G_CALLBACK(on_get_layout), this);
    g_signal_connect(menu, "handle-get-group-properties", G_CALLBACK(on_get_group_properties), this);
    g_signal_connect(menu, "handle-get-property", G_CALLBACK(on_get_property), this);
    g_signal_connect(menu, "handle-event", G_CALLBACK(on_event), this);
    g_signal_connect(menu, "handle-event-group", G_CALLBACK(on_event_group), this);
    g_signal_connect(menu, "handle-about-to-show", G_CALLBACK(on_about_to_show), this);
    g_signal_connect(menu, "handle-about-to-show-group", G_CALLBACK(on_about_to_show_group), this);

    g_autoptr(GError) error = nullptr;
    // The second export is not tried if the first fails, so `error` is set by one call at most and
    // is there to read in the branch.
    if (!g_dbus_interface_skeleton_export(G_DBUS_INTERFACE_SKELETON(item), bus.get(), ITEM_PATH, &error) ||
        !g_dbus_interface_skeleton_export(G_DBUS_INTERFACE_SKELETON(menu), bus.get(), MENU_PATH, &error)) {
      return make_error(std::string("cannot export the tray icon: ") + error->message);
    }
    // A watcher looks the name up when the item registers, so the watch
    // starts once the name is ours.
    owner_id = g_bus_own_name_on_connection(bus.get(), bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                            on_name_acquired, on_name_lost, this, nullptr);
    return {};
  }

  // ------------------------------------------------------------ the name

  static void on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<State*>(data);
    // A second watch would overwrite the id of the first, which could then never be stopped.
    if (self->watch_id) return;
    // GLib calls one of the two handlers soon after this in any case. With no watcher running it
    // is on_watcher_vanished, which is how "not shown" gets reported at the start.
    self->watch_id =
        g_bus_watch_name_on_connection(self->bus.get(), WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_watcher_appeared, on_watcher_vanished, self, nullptr);
  }

  // Never had it, or lost it with the bus: no host can show the item.
  static void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<State*>(data);
    self->forget_watcher();
    if (self->watch_id) g_bus_unwatch_name(self->watch_id);
    // Back to 0, so that the destructor does not stop the watch twice and a later on_name_acquired
    // can start a new one.
    self->watch_id = 0;
    self->handlers.on_shown(false);
  }

  // ------------------------------------------------------------ the watcher

  void forget_watcher() {
    // Leaves the state as it was before any watcher appeared. It may be called at any time, also
    // twice in a row, since both pointers are tested.
    if (cancellable) {
      g_cancellable_cancel(cancellable.get());
      cancellable.reset();
    }
    if (watcher) {
      // A call still under way can keep the proxy alive after the reset, so its signals are
      // disconnected by hand.
      g_signal_handlers_disconnect_by_data(watcher.get(), this);
      watcher.reset();
    }
    registered = false;
    host_announced = false;
  }

  // Being shown takes both an accepted registration and a host. If the host signal comes before
  // the reply to the registration, this reports false, and on_registered then reports true.
  void report_shown() {
    bool host = host_announced ||
                (watcher &&
                 veilora_dbus_status_notifier_watcher_get_is_status_notifier_host_registered(watcher.get()));
    handlers.on_shown(registered && host);
  }

  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<State*>(data);
    // Drops anything left from an earlier owner of the watcher's name, so that two proxies are
    // never in use together.
    self->forget_watcher();
    // A cancelled GCancellable stays cancelled, so each appearance needs a new one.
    self->cancellable.reset(g_cancellable_new());
    // The proxy loads the watcher's properties while it is being created, so report_shown can read
    // the host property from its cache without a blocking call. The flag keeps the proxy from
    // launching a watcher that has just gone.
    veilora_dbus_status_notifier_watcher_proxy_new(self->bus.get(), G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START,
                                                   WATCHER_NAME, WATCHER_PATH, self->cancellable.get(),
                                                   on_watcher_proxy, self);
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<State*>(data);
    self->forget_watcher();
    self->handlers.on_shown(false);
  }

  static void on_watcher_proxy(GObject*, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    // The finish call comes before any use of `data`, because only its error tells whether State
    // still exists.
    GObjectPtr<VeiloraDbusStatusNotifierWatcher> proxy(
        veilora_dbus_status_notifier_watcher_proxy_new_finish(result, &error));
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // `data` may be gone
    auto* self = static_cast<State*>(data);
    if (!proxy) {
      self->handlers.on_shown(false);
      return;
    }
    // Both signals are connected before the registration is sent, so a host that turns up
    // meanwhile is not missed.
    g_signal_connect(proxy.get(), "status-notifier-host-registered", G_CALLBACK(on_host_registered), self);
    g_signal_connect(proxy.get(), "notify::is-status-notifier-host-registered", G_CALLBACK(on_host_property),
                     self);
    veilora_dbus_status_notifier_watcher_call_register_status_notifier_item(
        proxy.get(), self->bus_name.c_str(), self->cancellable.get(), on_registered, self);
    // The reply is only handled from the main loop, so `watcher` is set by the time on_registered
    // asks for it.
    self->watcher = std::move(proxy);
  }

  // A refused registration leaves the item unshown, as no watcher does.
  static void on_registered(GObject* proxy, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    gboolean ok = veilora_dbus_status_notifier_watcher_call_register_status_notifier_item_finish(
        VEILORA_DBUS_STATUS_NOTIFIER_WATCHER(proxy), result, &error);
    // Must come before `data` is used: a cancelled call may end after State has been destroyed.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto* self = static_cast<State*>(data);
    self->registered = ok;
    self->report_shown();
  }

  static void on_host_registered(VeiloraDbusStatusNotifierWatcher*, gpointer data) {
    auto* self = static_cast<State*>(data);
    self->host_announced = true;
    self->report_shown();
  }

  // The property can change either way, so the answer is worked out again rather than taken as
  // true.
  static void on_host_property(GObject*, GParamSpec*, gpointer data) {
    static_cast<State*>(data)->report_shown();
  }

  // ------------------------------------------------------------ the item

  static gboolean on_activate(VeiloraDbusStatusNotifierItem* item, GDBusMethodInvocation* call, gint, gint,
                              gpointer data) {
    // Completing the call uses up the invocation. The reply goes out before the handler runs, so
    // the host does not wait for it.
    veilora_dbus_status_notifier_item_complete_activate(item, call);
    // A host's left click: the release of the left button over the icon.
    static_cast<State*>(data)->handlers.on_event(
        TrayEvent{TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Up});
    return TRUE;
  }

  // Reported as a release of the middle button; the host's coordinates are not passed on.
  static gboolean on_secondary_activate(VeiloraDbusStatusNotifierItem* item, GDBusMethodInvocation* call,
                                        gint, gint, gpointer data) {
    veilora_dbus_status_notifier_item_complete_secondary_activate(item, call);
    static_cast<State*>(data)->handlers.on_event(
        TrayEvent{TrayEvent::Kind::Click, MouseButton::Middle, ButtonState::Up});
    return TRUE;
  }

  static gboolean on_context_menu(VeiloraDbusStatusNotifierItem* item, GDBusMethodInvocation* call, gint,
                                  gint, gpointer data) {
    veilora_dbus_status_notifier_item_complete_context_menu(item, call);
    // The host wants the item to show its own menu, so this has a handler of its own and sends no
    // TrayEvent.
    static_cast<State*>(data)->handlers.on_context_menu();
    return TRUE;
  }

  static gboolean on_scroll(VeiloraDbusStatusNotifierItem* item, GDBusMethodInvocation* call, gint,
                            const gchar*, gpointer) {
    // Scrolling has no event here, but it is answered so that the host gets a normal reply instead
    // of an error.
    veilora_dbus_status_notifier_item_complete_scroll(item, call);
    return TRUE;
  }

  // ------------------------------------------------------------ the menu

  static void unknown_id(GDBusMethodInvocation* call, gint id) {
    g_dbus_method_invocation_return_error(call, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no menu item with id %d", id);
  }

  static gboolean on_get_layout(VeiloraDbusDbusmenu* menu, GDBusMethodInvocation* call, gint parent,
                                gint depth, const gchar* const* names, gpointer data) {
    auto* self = static_cast<State*>(data);
    // The new layout is floating and the completing call below takes it over, so nothing is
    // released here.
    GVariant* layout = self->layout.layout(parent, depth, string_list(names));
    if (!layout) {
      unknown_id(call, parent);
    } else {
      // The revision goes with the layout, so the host can match it to the number in the
      // layout-updated signal.
      veilora_dbus_dbusmenu_complete_get_layout(menu, call, self->layout.revision(), layout);
    }
    return TRUE;
  }

  static gboolean on_get_group_properties(VeiloraDbusDbusmenu* menu, GDBusMethodInvocation* call,
                                          GVariant* ids, const gchar* const* names, gpointer data) {
    auto* self = static_cast<State*>(data);
    // Unknown ids are simply absent from the reply; unlike in on_get_layout they are no error.
    veilora_dbus_dbusmenu_complete_get_group_properties(
        menu, call, self->layout.group_properties(int_list(ids), string_list(names)));
    return TRUE;
  }

  static gboolean on_get_property(VeiloraDbusDbusmenu* menu, GDBusMethodInvocation* call, gint id,
                                  const gchar* name, gpointer data) {
    auto* self = static_cast<State*>(data);
    // Null stands both for an unknown id and for a property the item does not have, such as
    // "toggle-type" on a plain item.
    g_autoptr(GVariant) value = self->layout.property(id, name);
    if (!value) {
      g_dbus_method_invocation_return_error(call, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "menu item %d has no property %s", id, name);
    } else {
      // The reply's type is a variant, so the value is boxed once more. The box takes its own
      // reference and `value` drops the one it holds.
      veilora_dbus_dbusmenu_complete_get_property(menu, call, g_variant_new_variant(value));
    }
    return TRUE;
  }

  // Passes a click on an item on; false for an unknown id.
  bool menu_event(gint id, const gchar* event_id) {
    // The root passes this test but has no item behind it, hence the null test on `entry` below.
    if (!layout.has(id)) return false;
    const MenuItem* entry = layout.item(id);
    // A submenu only opens.
    if (entry && !layout.has_children(id) && entry->kind != MenuItemKind::Submenu &&
        g_strcmp0(event_id, "clicked") == 0) {
      handlers.on_menu(entry->id);
    }
    // Also true when nothing was passed on, as for an event other than "clicked".
    return true;
  }

  static gboolean on_event(VeiloraDbusDbusmenu* menu, GDBusMethodInvocation* call, gint id,
                           const gchar* event_id, GVariant*, guint, gpointer data) {
    auto* self = static_cast<State*>(data);
    // Tested here because the reply has to be chosen before menu_event runs, and its result would
    // come too late.
    if (!self->layout.has(id)) {
      unknown_id(call, id);
      return TRUE;
    }
    // Answer first: the item may end the program.
    veilora_dbus_dbusmenu_complete_event(menu, call);
    self->menu_event(id, event_id);
    return TRUE;
  }

  static gboolean on_event_group(VeiloraDbusDbusmenu* menu, GDBusMethodInvocation* call, GVariant* events,
                                 gpointer data) {
    auto* self = static_cast<State*>(data);
    // The names are copied because "&s" only lends pointers into `events`, which may be freed with
    // the invocation once the reply is sent.
    std::vector<std::pair<gint, std::string>> chosen;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    gint id;
    const gchar* event_id;
    g_variant_iter_init(&iter, events);
    // The null pointers skip the event's data and timestamp.
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
      if (self->layout.has(id)) {
        chosen.emplace_back(id, event_id);
      } else {
        g_variant_builder_add(&errors, "i", id);
      }
    }
    veilora_dbus_dbusmenu_complete_event_group(menu, call, g_variant_builder_end(&errors));
    // Clicks are handled after the reply and in the order the host sent them.
    for (const auto& [item_id, name] : chosen) self->menu_event(item_id, name.c_str());
    return TRUE;
  }

  static gboolean on_about_to_show(VeiloraDbusDbusmenu* menu, GDBusMethodInvocation* call, gint id,
                                   gpointer data) {
    if (!static_cast<State*>(data)->layout.has(id)) {
      unknown_id(call, id);
    } else {
      veilora_dbus_dbusmenu_complete_about_to_show(menu, call, FALSE);  // the menu never changes
    }
    return TRUE;
  }

  static gboolean on_about_to_show_group(VeiloraDbusDbusmenu* menu, GDBusMethodInvocation* call,
                                         GVariant* ids, gpointer data) {
    // The reply's first list is always empty and the second names the unknown ids: asked about 1
    // and 99 in a menu of three items, it answers with an empty list and 99.
    auto* self = static_cast<State*>(data);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    for (int id : int_list(ids)) {
      if (!self->layout.has(id)) g_variant_builder_add(&errors, "i", id);
    }
    veilora_dbus_dbusmenu_complete_about_to_show_group(
        menu, call, g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), g_variant_builder_end(&errors));
    return TRUE;
  }
};

SniItem::SniItem(std::unique_ptr<State> state) : state_(std::move(state)) {
  bus_name_ = state_->bus_name;
}

// Defined here, where State is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
SniItem::~SniItem() = default;

// The old revision is read before the new layout replaces it, so the numbers go 1, 2, 3 and so on.
// The signal follows the swap, so a host that asks again at once gets the new items; naming the
// root makes it cover the whole menu.
void SniItem::set_menu(const Menu& menu) {
  State& state = *state_;
  state.layout = MenuLayout(menu, state.layout.revision() + 1);
  veilora_dbus_dbusmenu_emit_layout_updated(state.menu_object.get(),
                                            static_cast<guint>(state.layout.revision()), MenuLayout::ROOT);
}

// Success means that the objects are exported and the name has been asked for, not that the icon
// is visible; on_shown tells that later.
Result<std::unique_ptr<SniItem>> SniItem::create(GDBusConnection* bus, const TrayConfig& config,
                                                 const std::string& app_id, Handlers handlers) {
  auto state = std::make_unique<State>(bus, config, std::move(handlers));
  if (Status exported = state->export_objects(config, app_id); !exported) return exported.error();
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<SniItem>(new SniItem(std::move(state)));
}

}  // namespace veilora::shell::gtk::tray_detail
