#pragma once
// System-wide shortcuts on a Wayland session: the desktop portal's
// GlobalShortcuts interface binds them (the compositor, not the program,
// sees the keys; the desktop may ask the user first) and reports each press
// as a signal on the session bus.
//
// Every answer is checked: a Response only from the portal's own bus name and
// only for a request this made, an Activated only from the portal, for this
// session and a shortcut bound here.

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/accelerator.hpp"
#include "shell/shell.hpp"

namespace veilora::shell::gtk {

// Whether this process runs in a Wayland session, where only the portal can
// bind a shortcut: a Wayland display, or a session that says it is one (a
// program running through XWayland gets no keys while a native window has
// the keyboard).
bool wayland_session();

// The portal's spelling of an accelerator: "CTRL+ALT+l".
std::string portal_trigger(const Accelerator& accelerator);

class PortalShortcuts {
 public:
  // `why` says why the desktop will not deliver the shortcut.
  using Unavailable = std::function<void(const std::string& why)>;

  // Needs a session bus; none: every add() reports unavailable at once.
  static std::unique_ptr<PortalShortcuts> create();
  ~PortalShortcuts();
  PortalShortcuts(const PortalShortcuts&) = delete;
  PortalShortcuts& operator=(const PortalShortcuts&) = delete;

  // Asks the portal for the shortcut. The answer comes later: each Activated
  // calls `handler` with Pressed, each Deactivated with Released; a refusal,
  // a missing portal or a portal that goes away calls `unavailable` once.
  // Fails at once only for a text that is no accelerator or one already added.
  Status add(App& app, const std::string& accelerator, const ShortcutInfo& info, ShortcutHandler handler,
             Unavailable unavailable);

 private:
  struct Binding;
  PortalShortcuts() = default;

  void find_portal();
  void on_portal_found(const std::string& owner);
  void start_session();
  void bind(Binding& binding);
  void fail(Binding& binding, const std::string& why);
  void fail_all(const std::string& why);
  // A request's object path as the portal will name it from `token`.
  std::string request_path(const std::string& token) const;
  std::string next_token();
  // Calls `method` on the portal with `handle_token` in its options and
  // runs `on_response` with the Response's code and results.
  using ResponseHandler = std::function<void(guint32 code, GVariant* results)>;
  void request(const char* method, GVariant* parameters_without_options, GVariantBuilder* options,
               ResponseHandler on_response);

  static void on_signal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                        const gchar* member, GVariant* parameters, gpointer self);
  void on_response(const std::string& path, GVariant* parameters);
  void on_activated(GVariant* parameters, ShortcutState state);
  static void on_portal_vanished(GDBusConnection*, const gchar*, gpointer self);

  GDBusConnection* bus_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::string owner_;  // the portal's unique bus name, once found
  bool looking_ = false;
  bool gone_ = false;
  std::string gone_why_;
  std::string session_;  // the session's object path, once made
  bool session_pending_ = false;
  std::vector<guint> subscriptions_;
  guint watch_ = 0;
  unsigned serial_ = 0;
  std::map<std::string, ResponseHandler> pending_;  // request path → what its Response does
  std::vector<std::unique_ptr<Binding>> bindings_;
};

}  // namespace veilora::shell::gtk
