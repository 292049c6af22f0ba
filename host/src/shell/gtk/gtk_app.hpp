#pragma once
// The Linux backend's application: GTK 3 event loop, WebKitGTK windows.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <csignal>
#include <memory>
#include <string>

#include "gobject_ptr.hpp"
#include "shell/app_core.hpp"
#include "ui_module.hpp"

namespace veilora::shell::gtk {

class GtkShellWindow;
class Tray;
class Hotkeys;
class PortalShortcuts;
class SingleInstance;
class Inspector;
class MonitorWatch;
class Logind;
class IdleWatch;

class GtkApp final : public AppCore {
 public:
  // `accelerated`: whether web views composite with the GPU.
  GtkApp(AppContext context, Builder registrations, bool accelerated);
  ~GtkApp() override;

  Status build_tray(TrayConfig config) override;
  std::vector<Monitor> monitors() override;
  Status watch_monitors(std::function<void(App&)> handler) override;
  Result<std::unique_ptr<Cover>> create_cover(const Rect& area, Rgb colour,
                                              CoverStatesHandler on_states) override;
  bool paints_in_software() const override { return !accelerated_; }
  Status set_tray_menu(Menu menu) override;
  Status watch_system(SystemEvents events) override;
  Status watch_idle(std::chrono::milliseconds after, std::function<void(App&)> on_idle) override;
  Result<bool> login_start() override;
  Status set_login_start(bool on) override;

  // Starts the facilities after the single-instance check.
  Status start(std::unique_ptr<SingleInstance> instance);

  WebKitWebContext* web_context() const { return web_context_.get(); }
  bool accelerated_compositing() const { return accelerated_; }

 private:
  bool wake_ui_thread() override;
  void run_event_loop(const std::function<void()>& first) override;
  void quit_event_loop() override;
  Result<std::unique_ptr<Window>> make_window(const WindowConfig& config) override;
  Status add_shortcut(const std::string& accelerator, const ShortcutInfo& info,
                      ShortcutHandler handler) override;
  void release_platform() override;

  static void on_page_request(WebKitURISchemeRequest* request, gpointer self);
  Status make_web_context();

  bool accelerated_ = false;
  GObjectPtr<WebKitWebContext> web_context_;
  // Held by the core.
  Hotkeys* hotkeys_ = nullptr;
  PortalShortcuts* portal_shortcuts_ = nullptr;  // on a Wayland session
  std::unique_ptr<MonitorWatch> monitor_watch_;
  // The signals that end the program cleanly, and the first one that came.
  struct EndSignal {
    int number;
    GtkApp* app = nullptr;
  };
  static gboolean on_end_signal(gpointer data);
  EndSignal end_signals_[3]{{SIGTERM}, {SIGINT}, {SIGHUP}};
  int end_signal_ = 0;
  Tray* tray_ = nullptr;
  std::unique_ptr<Logind> logind_;
  std::unique_ptr<IdleWatch> idle_;
};

// Opens the display and makes the application: the interface module's work
// once the single-instance check has let this copy go on.
Result<std::unique_ptr<Runner>> build_app(Builder registrations, AppContext context,
                                          std::unique_ptr<SingleInstance> instance);

}  // namespace veilora::shell::gtk
