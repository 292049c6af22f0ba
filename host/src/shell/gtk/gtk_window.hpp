#pragma once
// One top-level GTK window holding one WebKitGTK web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gobject_ptr.hpp"
#include "layer_shell.hpp"
#include "map_retry.hpp"
#include "page_dialogs.hpp"
#include "shell/placement.hpp"
#include "paint_wait.hpp"
#include "shell/navigation.hpp"
#include "shell/renderer_restarts.hpp"
#include "shell/shell.hpp"
#include "x11_screen_watch.hpp"

namespace veilora::shell::gtk {

class GtkApp;

class GtkShellWindow final : public Window {
 public:
  static Result<std::unique_ptr<GtkShellWindow>> create(GtkApp& app, const WindowConfig& config);
  ~GtkShellWindow() override;

  const std::string& label() const override { return label_; }
  Status set_always_on_top(bool on) override;
  Status set_fullscreen(bool on) override;
  Status set_skip_taskbar(bool on) override;
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status minimize() override;
  Status focus() override;
  Status raise() override;
  Status set_all_desktops(bool on) override;
  Status move_to_current_desktop() override;
  Status eval(const std::string& script) override;
  Status dismiss_page_dialog() override;
  std::optional<Rect> monitor_area() const override;
  Status set_fullscreen_monitor(const Rect& area) override;
  Status eval_then(const std::string& script, std::function<void()> done) override;
  Status cover_until_painted(Rgb colour, CoverScope scope) override;
  void when_painted(std::function<void()> done) override {
    wait_painted(gtk_window(), view_, std::move(done));
  }

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const { return view_; }
  // Top-frame navigations refused so far (for the test build's inspection).
  std::size_t refused_navigations() const { return navigation_.refused(); }
  // How far the window has got towards the screen, and its page towards
  // loaded (for the test build's inspection of a start that shows nothing).
  nlohmann::json showing_state() const;

 private:
  struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
    bool maximized = false;
  };

  GtkShellWindow(GtkApp& app, const WindowConfig& config)
      : app_(app), label_(config.label), config_(config) {}
  Status build(const WindowConfig& config);
  // Another program destroyed the native window: it is built again from the
  // same configuration, the page loaded anew (it restores its own state).
  void rebuild_after_destroy();
  void watch_screen();
  void forget_native_window();
  void center_in_primary_work_area();
  void set_first_size(const FirstPlacement& placement);
  void restore_placement();
  void load_page(const std::string& uri);
  void reload_after_renderer_end(WebKitWebProcessTerminationReason reason);
  void request_fullscreen();

  // The window manager's states, read back from the X server and reported
  // to the program as StatesChanged when they change. `held`: the window
  // manager holds the window (or, with none, it is mapped).
  struct Reading {
    WindowStates states;
    bool held = false;
  };
  Reading read() const;
  WindowStates read_states() const { return read().states; }
  void report_states();
  void window_manager_changed();
  void dispatch_trapped(WindowEvent& event);
  bool window_manager_present() const;
  void cover_monitor_without_manager();
  bool taken_away(bool confirmed, bool WindowStates::*state) const;
  bool let_go_behind_our_back() const;

  // The cover over the page (see cover_until_painted).
  bool in_view() const;
  void paint_window_background(Rgb colour);
  void probe_painted();
  void start_cover_limit();
  void lift_cover();
  bool page_fills_window(double css_width, double css_height) const;
  static gboolean on_view_drawn(GtkWidget*, cairo_t* cr, gpointer self);
  static void on_probed(GObject* view, GAsyncResult* result, gpointer self);

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_property(GtkWidget*, GdkEventProperty* event, gpointer self);
  static gboolean on_focus_change(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);

  GtkApp& app_;
  std::string label_;
  WindowConfig config_;
  std::unique_ptr<X11ScreenWatch> watch_;
  guint rebuild_source_ = 0;
  guint manager_source_ = 0;
  // Asked of a window manager that has just taken over: every request is
  // sent again, whatever the one before was told.
  bool resend_ = false;
  GtkWidget* window_ = nullptr;
  // On a Wayland display: where the web view is shown, and what that gives.
  std::unique_ptr<LayerPlacement> layer_;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  NavigationGate navigation_;
  PageDialogs dialogs_;
  std::string page_uri_;
  RendererRestarts restarts_;
  guint reload_source_ = 0;

  bool center_pending_ = false;
  int inner_width_ = 0, inner_height_ = 0;  // the first client size, in GTK's units
  // The size asked for in logical pixels, and the factor from those to GTK's
  // units (and the page's zoom): GTK scales only by whole numbers.
  double logical_width_ = 0, logical_height_ = 0, logical_min_width_ = 0, logical_min_height_ = 0;
  double scale_ = 1.0;

  // Requested states: WM confirmation comes later, requests must be idempotent now.
  bool above_ = false;
  bool fullscreen_ = false;
  bool skip_taskbar_ = false;
  bool all_desktops_ = false;
  bool deiconify_requested_ = false;
  // A state asked for counts as confirmed once the window manager shows it;
  // only a confirmed state that is gone again was taken away, and is asked
  // for once more (a request still on its way is not repeated).
  struct Confirmed {
    bool above = false, fullscreen = false, skip_taskbar = false, all_desktops = false;
  } confirmed_;
  std::optional<WindowStates> reported_;
  // The window manager has taken the mapped window in (WM_STATE seen).
  bool managed_ = false;
  std::optional<Placement> saved_;
  // The monitor full screen goes to, when one was chosen.
  std::optional<Rect> fullscreen_monitor_;
  bool restore_pending_ = false;
  std::optional<std::pair<int, int>> hidden_at_;

  // Cancels what the web view still owes this window when it goes.
  GObjectPtr<GCancellable> cancellable_;
  std::optional<Rgb> cover_;
  bool probing_ = false;
  bool probe_stale_ = false;
  int probe_matches_ = 0;
  guint cover_limit_source_ = 0;
  // Created hidden: shown by the first show(), or by this timer.
  guint show_fallback_source_ = 0;
  // Shown, and not yet taken on by the window manager.
  MapRetry map_retry_;
};

}  // namespace veilora::shell::gtk
