// Sleep: a "delay" inhibitor is held while the system is up. On
// PrepareForSleep(true) the program is told and the inhibitor is let go once
// it says it is ready, or shortly before logind's own delay runs out, so the
// sleep is never held longer than logind allows. On PrepareForSleep(false) a
// new inhibitor is taken for the next time.
//
// Session lock: the Lock signal of this process's session object (from
// GetSessionByPID, else GetSession of $XDG_SESSION_ID).
#include "logind.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace veilora::shell::gtk {
namespace {

constexpr const char* LOGIND_NAME = "org.freedesktop.login1";
constexpr const char* LOGIND_PATH = "/org/freedesktop/login1";
constexpr const char* MANAGER_INTERFACE = "org.freedesktop.login1.Manager";
constexpr const char* SESSION_INTERFACE = "org.freedesktop.login1.Session";
constexpr int CALL_TIMEOUT_MS = 5000;
// logind's own default for the longest delay an inhibitor may hold.
constexpr std::chrono::milliseconds DEFAULT_DELAY_MAX{5000};
// The inhibitor goes this long before logind would stop waiting for it.
constexpr std::chrono::milliseconds DELAY_MARGIN{500};

GVariant* call_sync(GDBusConnection* bus, const char* path, const char* interface, const char* method,
                    GVariant* args, const char* reply, GError** error) {
  return g_dbus_connection_call_sync(bus, LOGIND_NAME, path, interface, method, args,
                                     reply ? G_VARIANT_TYPE(reply) : nullptr, G_DBUS_CALL_FLAGS_NONE,
                                     CALL_TIMEOUT_MS, nullptr, error);
}

}  // namespace

struct Logind::State : std::enable_shared_from_this<Logind::State> {
  App& app;
  SystemEvents events;
  GDBusConnection* bus = nullptr;
  guint sleep_subscription = 0;
  guint lock_subscription = 0;
  int inhibitor = -1;
  bool asking = false;  // an Inhibit call is on its way
  guint deadline = 0;
  std::chrono::milliseconds delay_max = DEFAULT_DELAY_MAX;
  GCancellable* cancellable = g_cancellable_new();

  State(App& a, SystemEvents e) : app(a), events(std::move(e)) {}

  ~State() {
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    if (deadline) g_source_remove(deadline);
    if (sleep_subscription) g_dbus_connection_signal_unsubscribe(bus, sleep_subscription);
    if (lock_subscription) g_dbus_connection_signal_unsubscribe(bus, lock_subscription);
    if (inhibitor >= 0) close(inhibitor);
    if (bus) g_object_unref(bus);
  }

  void take_inhibitor() {
    if (inhibitor >= 0 || asking) return;
    asking = true;
    auto* keep = new std::weak_ptr<State>(weak_from_this());
    g_dbus_connection_call_with_unix_fd_list(
        bus, LOGIND_NAME, LOGIND_PATH, MANAGER_INTERFACE, "Inhibit",
        g_variant_new("(ssss)", "sleep", "Veilora", "Lock the screen before the system sleeps", "delay"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, cancellable, on_inhibited,
        keep);
  }

  static void on_inhibited(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<State>> keep(static_cast<std::weak_ptr<State>*>(data));
    GUnixFDList* fds = nullptr;
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &fds, result, &error);
    auto self = keep->lock();
    int fd = -1;
    if (reply && fds) {
      gint32 index = -1;
      g_variant_get(reply, "(h)", &index);
      fd = g_unix_fd_list_get(fds, index, nullptr);
    }
    if (fds) g_object_unref(fds);
    if (!self) {
      if (fd >= 0) close(fd);
      return;
    }
    self->asking = false;
    self->inhibitor = fd;
  }

  void release() {
    if (deadline) g_source_remove(deadline);
    deadline = 0;
    if (inhibitor >= 0) close(inhibitor);
    inhibitor = -1;
  }

  void sleeping(bool starting) {
    if (!starting) {
      release();
      take_inhibitor();
      return;
    }
    if (inhibitor >= 0 && !deadline) {
      const auto wait = std::max(delay_max - DELAY_MARGIN, delay_max / 2);
      deadline = g_timeout_add(static_cast<guint>(wait.count()), on_deadline, this);
    }
    std::weak_ptr<State> weak = weak_from_this();
    if (events.on_sleep) {
      events.on_sleep(app, [weak] {
        if (auto self = weak.lock()) self->release();
      });
    } else {
      release();
    }
  }

  static gboolean on_deadline(gpointer data) {
    auto* self = static_cast<State*>(data);
    self->deadline = 0;
    self->release();
    return G_SOURCE_REMOVE;
  }

  static void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                   GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean starting = FALSE;
    g_variant_get(parameters, "(b)", &starting);
    static_cast<State*>(data)->sleeping(starting);
  }

  static void on_lock(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                      gpointer data) {
    auto* self = static_cast<State*>(data);
    if (self->events.on_session_lock) self->events.on_session_lock(self->app);
  }

  void read_delay_max() {
    g_autoptr(GVariant) value =
        call_sync(bus, LOGIND_PATH, "org.freedesktop.DBus.Properties", "Get",
                  g_variant_new("(ss)", MANAGER_INTERFACE, "InhibitDelayMaxUSec"), "(v)", nullptr);
    if (!value) return;
    g_autoptr(GVariant) inner = nullptr;
    g_variant_get(value, "(v)", &inner);
    if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT64)) {
      const auto usec = g_variant_get_uint64(inner);
      if (usec > 0) delay_max = std::chrono::milliseconds(usec / 1000);
    }
  }

  std::string session_path() {
    g_autoptr(GVariant) by_pid =
        call_sync(bus, LOGIND_PATH, MANAGER_INTERFACE, "GetSessionByPID",
                  g_variant_new("(u)", static_cast<guint32>(getpid())), "(o)", nullptr);
    const char* path = nullptr;
    if (by_pid) {
      g_variant_get(by_pid, "(&o)", &path);
      return path;
    }
    const char* id = g_getenv("XDG_SESSION_ID");
    if (!id || !*id) return {};
    g_autoptr(GVariant) by_id = call_sync(bus, LOGIND_PATH, MANAGER_INTERFACE, "GetSession",
                                          g_variant_new("(s)", id), "(o)", nullptr);
    if (!by_id) return {};
    g_variant_get(by_id, "(&o)", &path);
    return path;
  }
};

Logind::Logind(std::shared_ptr<State> state) : state_(std::move(state)) {}
Logind::~Logind() = default;

Result<std::unique_ptr<Logind>> Logind::start(App& app, SystemEvents events) {
  g_autoptr(GError) error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (!bus) return make_error(std::string("no system bus (") + error->message + ")");
  auto state = std::make_shared<State>(app, std::move(events));
  state->bus = bus;
  g_autoptr(GVariant) pong =
      call_sync(bus, LOGIND_PATH, "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, &error);
  if (!pong) return make_error(std::string("no login manager on the system bus (") + error->message + ")");

  state->read_delay_max();
  state->sleep_subscription = g_dbus_connection_signal_subscribe(
      bus, LOGIND_NAME, MANAGER_INTERFACE, "PrepareForSleep", LOGIND_PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      State::on_prepare_for_sleep, state.get(), nullptr);
  const std::string session = state->session_path();
  if (!session.empty()) {
    state->lock_subscription = g_dbus_connection_signal_subscribe(
        bus, LOGIND_NAME, SESSION_INTERFACE, "Lock", session.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        State::on_lock, state.get(), nullptr);
  }
  state->take_inhibitor();
  return std::unique_ptr<Logind>(new Logind(std::move(state)));
}

}  // namespace veilora::shell::gtk
