#include "portal_shortcuts.hpp"

#include <cstdlib>
#include <random>
#include <string_view>
#include <utility>

#include "hotkeys.hpp"

namespace veilora::shell::gtk {
namespace {

constexpr const char* PORTAL_NAME = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SHORTCUTS_INTERFACE = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* REQUEST_INTERFACE = "org.freedesktop.portal.Request";
constexpr const char* SESSION_INTERFACE = "org.freedesktop.portal.Session";

// The portal's response codes: 0 success, 1 the user cancelled, 2 other.
std::string refusal(const std::string& what, guint32 code) {
  if (code == 1) return "the desktop portal's " + what + " was cancelled by the user";
  return "the desktop portal refused the " + what + " (response " + std::to_string(code) + ")";
}

// A string or object-path value of `results`, or nothing.
std::string path_or_string(GVariant* results, const char* key) {
  if (!results) return {};
  g_autoptr(GVariant) value = g_variant_lookup_value(results, key, nullptr);
  if (!value) return {};
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
    return g_variant_get_string(value, nullptr);
  return {};
}

bool is_cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

bool wayland_session() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (display && *display) || (type && std::string_view(type) == "wayland");
}

std::string portal_trigger(const Accelerator& accelerator) {
  std::string text;
  if (accelerator.modifiers & MODIFIER_CONTROL) text += "CTRL+";
  if (accelerator.modifiers & MODIFIER_ALT) text += "ALT+";
  if (accelerator.modifiers & MODIFIER_SHIFT) text += "SHIFT+";
  if (accelerator.modifiers & MODIFIER_SUPER) text += "LOGO+";
  return text + x_keysym_name(accelerator.key);
}

struct PortalShortcuts::Binding {
  App* app = nullptr;
  std::string accelerator;
  ShortcutInfo info;
  std::string trigger;
  std::uint32_t id = 0;
  ShortcutHandler handler;
  Unavailable unavailable;
  bool asked = false;   // BindShortcuts sent
  bool bound = false;   // the portal bound it
  bool failed = false;  // reported unavailable; nothing more comes from here
  bool down = false;    // between Activated and Deactivated
};

std::unique_ptr<PortalShortcuts> PortalShortcuts::create() {
  std::unique_ptr<PortalShortcuts> portal(new PortalShortcuts());
  portal->cancellable_ = g_cancellable_new();
  g_autoptr(GError) error = nullptr;
  portal->bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!portal->bus_) {
    portal->gone_ = true;
    portal->gone_why_ =
        std::string("no session bus for the desktop portal: ") + (error ? error->message : "");
  }
  return portal;
}

PortalShortcuts::~PortalShortcuts() {
  g_cancellable_cancel(cancellable_);
  if (bus_) {
    for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
    // The desktop lets go of the shortcuts with the session.
    if (!session_.empty() && !owner_.empty()) {
      g_dbus_connection_call(bus_, owner_.c_str(), session_.c_str(), SESSION_INTERFACE, "Close", nullptr,
                             nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
      g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }
  }
  if (watch_) g_bus_unwatch_name(watch_);
  g_clear_object(&cancellable_);
  g_clear_object(&bus_);
}

Status PortalShortcuts::add(App& app, const std::string& accelerator, const ShortcutInfo& info,
                            ShortcutHandler handler, Unavailable unavailable) {
  auto parsed = parse_accelerator(accelerator);
  if (!parsed) return parsed.error();
  for (const auto& existing : bindings_) {
    if (existing->id == parsed->id() || existing->info.name == info.name) {
      return make_error(accelerator + " is already registered");
    }
  }
  auto binding = std::make_unique<Binding>();
  binding->app = &app;
  binding->accelerator = accelerator;
  binding->info = info;
  if (binding->info.name.empty()) binding->info.name = parsed->normalized();
  binding->trigger = portal_trigger(*parsed);
  binding->id = parsed->id();
  binding->handler = std::move(handler);
  binding->unavailable = std::move(unavailable);
  Binding& added = *binding;
  bindings_.push_back(std::move(binding));

  if (gone_) {
    fail(added, gone_why_);
  } else if (!session_.empty()) {
    bind(added);
  } else if (!looking_) {
    find_portal();
  }
  return {};
}

void PortalShortcuts::fail(Binding& binding, const std::string& why) {
  if (binding.failed) return;
  binding.failed = true;
  binding.bound = false;
  binding.down = false;
  // A copy: the callback may add another shortcut.
  Unavailable unavailable = binding.unavailable;
  if (unavailable) unavailable(why);
}

void PortalShortcuts::fail_all(const std::string& why) {
  gone_ = true;
  gone_why_ = why;
  pending_.clear();
  std::vector<Binding*> all;
  for (const auto& binding : bindings_) all.push_back(binding.get());
  for (Binding* binding : all) fail(*binding, why);
}

// The portal may not run yet: the bus starts it when it is installed.
void PortalShortcuts::find_portal() {
  looking_ = true;
  watch_ = g_bus_watch_name_on_connection(
      bus_, PORTAL_NAME, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
      [](GDBusConnection*, const gchar*, const gchar* owner, gpointer self) {
        static_cast<PortalShortcuts*>(self)->on_portal_found(owner);
      },
      &PortalShortcuts::on_portal_vanished, this, nullptr);
}

void PortalShortcuts::on_portal_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* portal = static_cast<PortalShortcuts*>(self);
  if (portal->gone_) return;
  portal->fail_all(portal->owner_.empty() ? "no desktop portal on the session bus"
                                          : "the desktop portal left the session bus");
}

void PortalShortcuts::on_portal_found(const std::string& owner) {
  if (gone_ || !owner_.empty()) return;
  owner_ = owner;
  // Only the portal's own name is listened to: its unique name, which no
  // other program on the bus can send from.
  subscriptions_.push_back(g_dbus_connection_signal_subscribe(
      bus_, owner_.c_str(), REQUEST_INTERFACE, "Response", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &PortalShortcuts::on_signal, this, nullptr));
  subscriptions_.push_back(g_dbus_connection_signal_subscribe(
      bus_, owner_.c_str(), SHORTCUTS_INTERFACE, nullptr, PORTAL_PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &PortalShortcuts::on_signal, this, nullptr));
  subscriptions_.push_back(g_dbus_connection_signal_subscribe(
      bus_, owner_.c_str(), SESSION_INTERFACE, "Closed", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &PortalShortcuts::on_signal, this, nullptr));
  // A portal without a backend for shortcuts has no such interface.
  g_dbus_connection_call(
      bus_, owner_.c_str(), PORTAL_PATH, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", SHORTCUTS_INTERFACE, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer self) {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (is_cancelled(error)) return;
        auto* portal = static_cast<PortalShortcuts*>(self);
        if (!reply) {
          portal->fail_all("the desktop portal offers no global shortcuts");
          return;
        }
        portal->start_session();
      },
      this);
}

std::string PortalShortcuts::next_token() {
  static std::random_device device;
  return "veilora" + std::to_string(++serial_) + "_" + std::to_string(device() % 1000000);
}

std::string PortalShortcuts::request_path(const std::string& token) const {
  std::string sender = g_dbus_connection_get_unique_name(bus_);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(PORTAL_PATH) + "/request/" + sender + "/" + token;
}

void PortalShortcuts::request(const char* method, GVariant* arguments, GVariantBuilder* options,
                              ResponseHandler on_response) {
  const std::string token = next_token();
  g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  // Listened for before the call, so an answer that comes at once is not missed.
  const std::string expected = request_path(token);
  pending_[expected] = std::move(on_response);

  // The method's own arguments, then its options.
  GVariantBuilder parameters;
  g_variant_builder_init(&parameters, G_VARIANT_TYPE_TUPLE);
  if (arguments) {
    g_autoptr(GVariant) owned = g_variant_ref_sink(arguments);
    GVariantIter iter;
    g_variant_iter_init(&iter, owned);
    while (GVariant* child = g_variant_iter_next_value(&iter)) {
      g_variant_builder_add_value(&parameters, child);
      g_variant_unref(child);
    }
  }
  g_variant_builder_add_value(&parameters, g_variant_builder_end(options));

  struct Call {
    PortalShortcuts* self;
    std::string expected;
  };
  g_dbus_connection_call(
      bus_, owner_.c_str(), PORTAL_PATH, SHORTCUTS_INTERFACE, method, g_variant_builder_end(&parameters),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (is_cancelled(error)) return;
        PortalShortcuts* self = call->self;
        auto it = self->pending_.find(call->expected);
        if (it == self->pending_.end()) return;  // answered already, or given up
        if (!reply) {
          self->pending_.erase(it);
          self->fail_all(std::string("the desktop portal did not take the request: ") + error->message);
          return;
        }
        // A portal of an older version names the request itself.
        const gchar* handle = nullptr;
        g_variant_get(reply, "(&o)", &handle);
        if (handle && call->expected != handle) {
          ResponseHandler handler = std::move(it->second);
          self->pending_.erase(it);
          self->pending_[handle] = std::move(handler);
        }
      },
      new Call{this, expected});
}

void PortalShortcuts::start_session() {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(next_token().c_str()));
  request("CreateSession", nullptr, &options, [this](guint32 code, GVariant* results) {
    if (code != 0) {
      fail_all(refusal("shortcut session", code));
      return;
    }
    session_ = path_or_string(results, "session_handle");
    if (session_.empty() || !g_variant_is_object_path(session_.c_str())) {
      session_.clear();
      fail_all("the desktop portal made no shortcut session");
      return;
    }
    std::vector<Binding*> waiting;
    for (const auto& binding : bindings_) {
      if (!binding->asked && !binding->failed) waiting.push_back(binding.get());
    }
    for (Binding* binding : waiting) bind(*binding);
  });
}

void PortalShortcuts::bind(Binding& binding) {
  binding.asked = true;
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&properties, "{sv}", "description",
                        g_variant_new_string(binding.info.description.c_str()));
  g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                        g_variant_new_string(binding.trigger.c_str()));
  g_variant_builder_add(&shortcuts, "(sa{sv})", binding.info.name.c_str(), &properties);
  GVariant* arguments = g_variant_new("(oa(sa{sv})s)", session_.c_str(), &shortcuts, "");
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  const std::string name = binding.info.name;
  request("BindShortcuts", arguments, &options, [this, name](guint32 code, GVariant* results) {
    Binding* target = nullptr;
    for (const auto& b : bindings_) {
      if (b->info.name == name) target = b.get();
    }
    if (!target) return;
    if (code != 0) {
      fail(*target, refusal("shortcut " + target->accelerator, code));
      return;
    }
    // The desktop answers with what it bound; a shortcut it left out is not bound.
    bool found = false;
    if (results) {
      g_autoptr(GVariant) bound = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
      if (bound) {
        GVariantIter iter;
        g_variant_iter_init(&iter, bound);
        const gchar* id = nullptr;
        GVariant* props = nullptr;
        while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &props)) {
          if (name == id) found = true;
          g_variant_unref(props);
        }
      }
    }
    if (!found) {
      fail(*target, "the desktop portal did not bind " + target->accelerator);
      return;
    }
    target->bound = true;
  });
}

void PortalShortcuts::on_signal(GDBusConnection*, const gchar* sender, const gchar* path,
                                const gchar* interface, const gchar* member, GVariant* parameters,
                                gpointer self) {
  auto* portal = static_cast<PortalShortcuts*>(self);
  if (!sender || portal->owner_ != sender) return;
  const std::string_view iface = interface ? interface : "";
  const std::string_view name = member ? member : "";
  if (iface == REQUEST_INTERFACE && name == "Response") {
    portal->on_response(path ? path : "", parameters);
  } else if (iface == SHORTCUTS_INTERFACE && name == "Activated") {
    portal->on_activated(parameters, ShortcutState::Pressed);
  } else if (iface == SHORTCUTS_INTERFACE && name == "Deactivated") {
    portal->on_activated(parameters, ShortcutState::Released);
  } else if (iface == SESSION_INTERFACE && name == "Closed" && path && portal->session_ == path) {
    portal->fail_all("the desktop portal closed the shortcut session");
  }
}

void PortalShortcuts::on_response(const std::string& path, GVariant* parameters) {
  auto it = pending_.find(path);
  if (it == pending_.end()) return;  // not a request of ours
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
  ResponseHandler handler = std::move(it->second);
  pending_.erase(it);
  guint32 code = 2;
  g_autoptr(GVariant) results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &code, &results);
  handler(code, results);
}

void PortalShortcuts::on_activated(GVariant* parameters, ShortcutState state) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  guint64 timestamp = 0;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, nullptr);
  if (session_.empty() || session_ != session) return;
  for (const auto& binding : bindings_) {
    if (!binding->bound || binding->info.name != id) continue;
    // One press per activation, and a release only after a press.
    if (state == ShortcutState::Pressed && binding->down) return;
    if (state == ShortcutState::Released && !binding->down) return;
    binding->down = state == ShortcutState::Pressed;
    // Copies: the handler may register another shortcut.
    ShortcutHandler handler = binding->handler;
    const std::string accelerator = binding->accelerator;
    App& app = *binding->app;
    handler(app, accelerator, ShortcutEvent{binding->id, state, {}});
    return;
  }
}

}  // namespace veilora::shell::gtk
