#pragma once
// The Linux backend's application: GTK 3 event loop, WebKitGTK windows.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "gobject_ptr.hpp"
#include "shell/shell.hpp"
#include "ui_module.hpp"

namespace veilora::shell::gtk {

class GtkShellWindow;
class Tray;
class Hotkeys;
class PortalShortcuts;
class SingleInstance;
class Inspector;

class GtkApp final : public App, public Runner {
 public:
  // `accelerated`: whether web views composite with the GPU.
  GtkApp(AppContext context, Builder registrations, bool accelerated);
  ~GtkApp() override;

  Window* find_window(std::string_view label) override;
  Result<Window*> create_window(const WindowConfig& config) override;
  const Icon& default_icon() const override { return context_.default_icon; }
  Status build_tray(TrayConfig config) override;
  Status register_shortcut(const std::string& accelerator, const ShortcutInfo& info,
                           ShortcutHandler handler) override;
  void post(std::function<void()> task) override;
  bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }
  void exit(int code) override;

  // Starts the facilities after the single-instance check.
  Status start(std::unique_ptr<SingleInstance> instance);
  [[noreturn]] void run() override;

  const AppContext& context() const { return context_; }
  const Builder& registrations() const { return registrations_; }
  WebKitWebContext* web_context() const { return web_context_.get(); }
  bool accelerated_compositing() const { return accelerated_; }
  const std::string& ipc_token() const { return ipc_token_; }
  void dispatch_window_event(Window& window, WindowEvent& event);

 private:
  static gboolean run_posted(gpointer self);
  static gboolean run_setup(gpointer self);
  static void on_page_request(WebKitURISchemeRequest* request, gpointer self);
  Status make_web_context();

  AppContext context_;
  Builder registrations_;
  bool accelerated_ = false;
  std::thread::id ui_thread_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::string ipc_token_;
  std::map<std::string, std::unique_ptr<GtkShellWindow>, std::less<>> windows_;
  std::unique_ptr<SingleInstance> instance_;
  std::unique_ptr<Hotkeys> hotkeys_;
  std::unique_ptr<PortalShortcuts> portal_shortcuts_;  // on a Wayland session
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<Inspector> inspector_;
  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  bool posted_scheduled_ = false;
  int exit_code_ = 0;
  bool exiting_ = false;
};

// Opens the display and makes the application: the interface module's work
// once the single-instance check has let this copy go on.
Result<std::unique_ptr<Runner>> build_app(Builder registrations, AppContext context,
                                          std::unique_ptr<SingleInstance> instance);

}  // namespace veilora::shell::gtk
