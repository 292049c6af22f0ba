#include "gtk_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
// Xlib names its own status type with a macro that hides veilora::Status.
#undef Status

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>
#include <vector>

#include "gtk_cover.hpp"
#include "gobject_ptr.hpp"
#include "gtk_app.hpp"
#include "shell/ipc.hpp"
#include "shell/placement.hpp"
#include "x11_server.hpp"

namespace veilora::shell::gtk {
namespace {

// A debug build started with VEILORA_INSPECTOR=1: the page's console on
// standard output and the web inspector beside the window. A release build
// never has them.
// From logical pixels to GTK's units on the primary monitor. GTK scales by
// whole numbers only (GDK_SCALE); the monitor's scale is the larger of that
// and the font resolution's (Xft.dpi / 96: 144 is 150 %), which the page
// already follows. What GTK does not scale is this factor: 1.5 at 150 %, 1
// at 100 % and 200 %.
double fractional_scale(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  const int whole = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
  int xft_dpi = -1;  // in 1024ths of a dot per inch; -1: not set
  g_object_get(gtk_widget_get_settings(window), "gtk-xft-dpi", &xft_dpi, nullptr);
  const double dpi_scale = xft_dpi > 0 ? xft_dpi / 1024.0 / 96.0 : 1.0;
  return std::max(static_cast<double>(whole), dpi_scale) / whole;
}

bool developer_tools_asked() {
#ifdef NDEBUG
  return false;
#else
  const char* value = g_getenv("VEILORA_INSPECTOR");
  return value != nullptr && std::string_view(value) == "1";
#endif
}

constexpr const char* IPC_HANDLER = "veilora";
// How long a cover may stay up once its window is in view: a loaded machine
// may take a second or more to paint the page, a hung renderer never does.
constexpr guint COVER_LIMIT_MS = 5000;

// The page's way to the host: WebKit's script message handler with a reply,
// whose postMessage returns a Promise of the answer.
std::string webkit_transport() {
  const std::string handler = nlohmann::json(IPC_HANDLER).dump();
  return "(function(){var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers[" +
         handler + "];return h?function(m){return h.postMessage(m);}:null;})()";
}

Status need(bool condition, const char* what) {
  if (condition) return {};
  return make_error(what);
}

}  // namespace

Result<std::unique_ptr<GtkShellWindow>> GtkShellWindow::create(GtkApp& app, const WindowConfig& config) {
  std::unique_ptr<GtkShellWindow> window(new GtkShellWindow(app, config));
  if (Status built = window->build(config); !built) return built.error();
  return window;
}

GtkShellWindow::~GtkShellWindow() {
  if (reload_source_) g_source_remove(reload_source_);
  if (cover_limit_source_) g_source_remove(cover_limit_source_);
  if (show_fallback_source_) g_source_remove(show_fallback_source_);
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
  if (rebuild_source_) g_source_remove(rebuild_source_);
  if (manager_source_) g_source_remove(manager_source_);
  watch_.reset();
  dialogs_.detach();
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    if (content_) g_signal_handlers_disconnect_by_data(content_, this);
    layer_.reset();
    gtk_widget_destroy(window_);
  }
}

Status GtkShellWindow::build(const WindowConfig& config) {
  // Held here until the window owns them, so an error return frees them.
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The page-side API object first, then the window's own scripts: all in the
  // top frame, before the page's scripts.
  const std::string api = api_object_script(app_.context().api_global, webkit_transport(), app_.ipc_token());
  auto add_script = [&content](const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  };
  add_script(api);
  for (const auto& source : config.init_scripts) add_script(source);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), IPC_HANDLER,
                                                                              nullptr)) {
    return make_error("cannot register the page's command channel");
  }
  g_signal_connect(content.get(), (std::string("script-message-with-reply-received::") + IPC_HANDLER).c_str(),
                   G_CALLBACK(on_script_message), this);

  const gboolean developer = developer_tools_asked() ? TRUE : FALSE;
  GObjectPtr<WebKitSettings> settings(webkit_settings_new_with_settings(
      "enable-developer-extras", developer, "javascript-can-open-windows-automatically", FALSE,
      "enable-write-console-messages-to-stdout", developer, "enable-back-forward-navigation-gestures", FALSE,
      "enable-webgl", FALSE, "enable-webaudio", FALSE, "enable-media", FALSE, "enable-html5-database", FALSE,
      "enable-page-cache", FALSE, nullptr));
  // With a GPU, always composited: the lock screen's frosted panel needs it.
  // Otherwise never: software compositing costs more than it gives.
  webkit_settings_set_hardware_acceleration_policy(
      settings.get(), app_.accelerated_compositing() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                     : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  auto* made = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(), "user-content-manager",
                            content.get(), "settings", settings.get(), nullptr);
  if (!made) return make_error("cannot create the web view");
  GObjectPtr<GtkWidget> view = sink(GTK_WIDGET(made));

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window_) return make_error("cannot create the window");
  // The window manager writes the window's states into its properties.
  gtk_widget_add_events(window_, GDK_PROPERTY_CHANGE_MASK);
  gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
  logical_width_ = config.width;
  logical_height_ = config.height;
  logical_min_width_ = config.min_width;
  logical_min_height_ = config.min_height;
  scale_ = fractional_scale(window_);
  set_first_size(first_placement(logical_width_, logical_height_, logical_min_width_, logical_min_height_,
                                 scale_, {0, 0, INT_MAX / 2, INT_MAX / 2}, 0, 0));
  gtk_container_add(GTK_CONTAINER(window_), view.get());  // the window holds the view from here
  view_ = WEBKIT_WEB_VIEW(view.get());
  content_ = content.get();  // the view holds it

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
  g_signal_connect(window_, "unmap-event", G_CALLBACK(on_unmap), this);
  g_signal_connect(window_, "property-notify-event", G_CALLBACK(on_property), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // After the view has drawn its page: the cover, while there is one, is
  // drawn over it in the same frame.
  g_signal_connect_after(view_, "draw", G_CALLBACK(on_view_drawn), this);
  cancellable_.reset(g_cancellable_new());
  dialogs_.attach(view_, {config.title, config.dialog_ok_text, config.dialog_cancel_text});
  // The page follows the font resolution by itself (WebKit zooms by Xft.dpi / 96).
  if (on_wayland_display()) {
    layer_ = std::make_unique<LayerPlacement>(window_, GTK_WIDGET(view_), [this] { report_states(); });
  }

  page_uri_ = app_.context().origin.str() + "/" + config.url;
  load_page(page_uri_);
  if (developer) webkit_web_inspector_show(webkit_web_view_get_inspector(view_));

  // A Wayland compositor places its windows itself.
  if (config.center && !layer_) {
    center_pending_ = true;
    center_in_primary_work_area();
  }
  if (config.hidden_until_shown_ms > 0) {
    // Realized, so that states asked for before the first show apply when
    // it maps the window.
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_widget_realize(window_);
    watch_screen();
    show_fallback_source_ = g_timeout_add(
        static_cast<guint>(config.hidden_until_shown_ms),
        [](gpointer self) -> gboolean {
          auto* w = static_cast<GtkShellWindow*>(self);
          w->show_fallback_source_ = 0;
          (void)w->show();
          gtk_window_present(GTK_WINDOW(w->window_));
          return G_SOURCE_REMOVE;
        },
        this);
    return {};
  }
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
  watch_screen();
  map_retry_.after_show(window_);
  return {};
}

// What other X clients do around the window: they may stack over it, take
// the keyboard, replace the window manager, destroy it.
void GtkShellWindow::watch_screen() {
  if (layer_ || watch_ || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(window_))) return;
  x11_tolerate_destruction(gtk_widget_get_window(window_));
  watch_ = std::make_unique<X11ScreenWatch>(
      gtk_widget_get_window(window_), [this] { report_states(); },
      [this] {
        // Out of the X event filter first.
        if (!manager_source_) {
          manager_source_ = g_idle_add(
              [](gpointer self) -> gboolean {
                auto* w = static_cast<GtkShellWindow*>(self);
                w->manager_source_ = 0;
                w->window_manager_changed();
                return G_SOURCE_REMOVE;
              },
              this);
        }
      });
}

// Everything asked of the old window went with it.
void GtkShellWindow::forget_native_window() {
  watch_.reset();
  layer_.reset();
  dialogs_.detach();
  if (reload_source_) g_source_remove(reload_source_);
  reload_source_ = 0;
  if (show_fallback_source_) g_source_remove(show_fallback_source_);
  show_fallback_source_ = 0;
  map_retry_.stop();
  if (cover_limit_source_) g_source_remove(cover_limit_source_);
  cover_limit_source_ = 0;
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  if (content_) g_signal_handlers_disconnect_by_data(content_, this);
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
  window_ = nullptr;
  view_ = nullptr;
  content_ = nullptr;
  above_ = fullscreen_ = skip_taskbar_ = all_desktops_ = false;
  deiconify_requested_ = false;
  confirmed_ = {};
  reported_.reset();
  managed_ = false;
  saved_.reset();
  restore_pending_ = false;
  hidden_at_.reset();
}

void GtkShellWindow::on_destroy(GtkWidget* widget, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  if (widget != w->window_) return;
  w->forget_native_window();
  if (w->rebuild_source_) return;
  w->rebuild_source_ = g_idle_add(
      [](gpointer data) -> gboolean {
        static_cast<GtkShellWindow*>(data)->rebuild_after_destroy();
        return G_SOURCE_REMOVE;
      },
      w);
}

void GtkShellWindow::rebuild_after_destroy() {
  rebuild_source_ = 0;
  if (window_) return;
  if (Status built = build(config_); !built) {
    write_stderr_line("cannot build the window '" + label_ + "' again: " + built.error().message);
    return;
  }
  report_states();
}

// The outer rectangle centred in the primary monitor's work area. The frame
// is asked for before mapping; if the window manager could not tell, the
// first placement assumes none and the map handler corrects it once.
void GtkShellWindow::set_first_size(const FirstPlacement& placement) {
  inner_width_ = placement.client_width;
  inner_height_ = placement.client_height;
  gtk_window_set_default_size(GTK_WINDOW(window_), inner_width_, inner_height_);
  gtk_window_resize(GTK_WINDOW(window_), inner_width_, inner_height_);
  if (placement.min_width > 0 || placement.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = placement.min_width;
    hints.min_height = placement.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
}

void GtkShellWindow::center_in_primary_work_area() {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  std::pair<int, int> frame{0, 0};
  if (GdkWindow* gdk = gtk_widget_get_window(window_); gdk && gtk_widget_get_mapped(window_)) {
    GdkRectangle outer;
    gdk_window_get_frame_extents(gdk, &outer);
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    frame = {outer.width - w, outer.height - h};
  } else {
    // Asked for before mapping, so the first placement is already centred.
    gtk_widget_realize(window_);
    if (GdkWindow* unmapped = gtk_widget_get_window(window_)) {
      if (auto asked = server_frame_size_before_mapping(unmapped)) {
        // The server's pixels, in GTK's units (rounded up, so the window fits).
        const int whole = std::max(1, gdk_window_get_scale_factor(unmapped));
        frame = {(asked->first + whole - 1) / whole, (asked->second + whole - 1) / whole};
      }
    }
  }
  // The first size is held to the work area; gtk_window_move places the
  // frame's top-left corner.
  const FirstPlacement placement =
      first_placement(logical_width_, logical_height_, logical_min_width_, logical_min_height_, scale_,
                      {area.x, area.y, area.width, area.height}, frame.first, frame.second);
  if (!gtk_widget_get_mapped(window_)) set_first_size(placement);
  const int x = placement.x;
  const int y = placement.y;
  int now_x = 0, now_y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &now_x, &now_y);
  if (!gtk_widget_get_mapped(window_) || now_x != x || now_y != y) gtk_window_move(GTK_WINDOW(window_), x, y);
}

gboolean GtkShellWindow::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  // A first map straight to full screen keeps the place it was given.
  if (w->center_pending_ && !w->fullscreen_) {
    w->center_pending_ = false;
    w->center_in_primary_work_area();
  }
  if (w->cover_) {
    w->start_cover_limit();
    w->probe_painted();
  }
  w->report_states();
  return FALSE;
}

gboolean GtkShellWindow::on_unmap(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkShellWindow*>(self)->report_states();
  return FALSE;
}

gboolean GtkShellWindow::on_property(GtkWidget*, GdkEventProperty* event, gpointer self) {
  if (event->atom == gdk_atom_intern_static_string("_NET_WM_STATE") ||
      event->atom == gdk_atom_intern_static_string("_NET_WM_DESKTOP") ||
      event->atom == gdk_atom_intern_static_string("WM_STATE")) {
    static_cast<GtkShellWindow*>(self)->report_states();
  }
  return FALSE;
}

bool GtkShellWindow::window_manager_present() const {
  return window_ && x11_window_manager_present(gtk_widget_get_screen(window_));
}

GtkShellWindow::Reading GtkShellWindow::read() const {
  if (layer_) {
    const WindowStates states = layer_->states();
    return {states, states.shown};
  }
  Reading reading;
  WindowStates& states = reading.states;
  GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
  if (!gdk || !gtk_widget_get_visible(window_)) return reading;
  states.shown = true;
  const bool viewable = x11_viewable(gdk);
  if (!window_manager_present()) {
    // No one else keeps the states: they are what was asked and what the
    // window's place shows.
    reading.held = true;
    states.always_on_top = above_;
    states.skip_taskbar = skip_taskbar_;
    states.all_desktops = all_desktops_;
    if (fullscreen_) {
      GdkRectangle monitor{}, at{};
      gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk), &monitor);
      gdk_window_get_origin(gdk, &at.x, &at.y);
      at.width = gdk_window_get_width(gdk);
      at.height = gdk_window_get_height(gdk);
      states.fullscreen = gdk_rectangle_equal(&monitor, &at);
    }
  } else {
    const auto icccm = server_property(gdk, "WM_STATE", "WM_STATE");
    // Normal or iconic: the window manager holds the window (on another
    // desktop it may call it iconic too).
    reading.held = !icccm.empty() && (icccm[0] == NormalState || icccm[0] == IconicState);
    if (!reading.held) {
      states.withdrawn = true;
      return reading;
    }
    const bool hidden = read_window_manager_states(gdk, states);
    const bool wm_says_hidden = gdk_x11_screen_supports_net_wm_hint(
        gdk_window_get_screen(gdk), gdk_atom_intern_static_string("_NET_WM_STATE_HIDDEN"));
    states.minimized = wm_says_hidden ? hidden : icccm[0] == IconicState;
  }
  // Held, not minimized, and still out of view: show-desktop, or an unmap
  // the window manager has not caught up with.
  states.withdrawn = !viewable && !states.minimized;
  if (viewable) {
    states.focus_elsewhere = x11_focus_elsewhere(gdk);
    // Only a window asked to stay above the others is watched for what
    // comes over it; any other is stacked as the user likes.
    states.covered = above_ && x11_covered(gdk);
  }
  return reading;
}

void GtkShellWindow::report_states() {
  if (!window_) return;
  // Destroyed by another program: nothing is to be done on it, the window
  // is built again once the destroy arrives.
  if (GdkWindow* gdk = gtk_widget_get_window(window_); !layer_ && gdk && !x11_exists(gdk)) return;
  const Reading reading = read();
  const WindowStates& now = reading.states;
  if (reading.held && !managed_) {
    // Just taken in: the window manager has read the states asked for with
    // the map, so one it lacks now is one it did not give.
    confirmed_ = {above_, fullscreen_, skip_taskbar_, all_desktops_};
  }
  if (reading.held) {
    managed_ = true;
    confirmed_.above = confirmed_.above || (above_ && now.always_on_top);
    confirmed_.fullscreen = confirmed_.fullscreen || (fullscreen_ && now.fullscreen);
    confirmed_.skip_taskbar = confirmed_.skip_taskbar || (skip_taskbar_ && now.skip_taskbar);
    confirmed_.all_desktops = confirmed_.all_desktops || (all_desktops_ && now.all_desktops);
  } else {
    // Withdrawn, the window loses its states; the next map asks for them anew.
    confirmed_ = {};
  }
  if (reported_ == now) return;
  reported_ = now;
  WindowEvent event(WindowEventKind::StatesChanged, now);
  dispatch_trapped(event);
}

// What the program does about a change of states may act on a window that
// another program has destroyed on the server (its unmap comes first); the
// errors that earns are expected, and the destroy itself is handled apart.
void GtkShellWindow::dispatch_trapped(WindowEvent& event) {
  GdkDisplay* display = gtk_widget_get_display(window_);
  if (!GDK_IS_X11_DISPLAY(display)) {
    app_.dispatch_window_event(*this, event);
    return;
  }
  gdk_x11_display_error_trap_push(display);
  app_.dispatch_window_event(*this, event);
  gdk_x11_display_error_trap_pop_ignored(display);
}

// A state asked for, seen, and gone again while the window manager holds the
// window: someone took it away, so asking once more is not a repeat.
bool GtkShellWindow::taken_away(bool confirmed, bool WindowStates::*state) const {
  if (!confirmed) return false;
  const Reading now = read();
  return now.held && !(now.states.*state);
}

// Another window manager, or none: what the one before was asked is asked
// again (the program hears of it), and with none the backend keeps the
// geometry itself.
void GtkShellWindow::window_manager_changed() {
  if (!window_) return;
  confirmed_ = {};
  managed_ = false;
  reported_.reset();
  const WindowStates now = read_states();
  resend_ = true;
  WindowEvent event(WindowEventKind::WindowManagerChanged, now);
  dispatch_trapped(event);
  resend_ = false;
  report_states();
}

// With no window manager, full screen is the monitor's rectangle, set here.
void GtkShellWindow::cover_monitor_without_manager() {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk) return;
  GdkRectangle monitor{};
  gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), gdk), &monitor);
  gtk_window_move(GTK_WINDOW(window_), monitor.x, monitor.y);
  gtk_window_resize(GTK_WINDOW(window_), monitor.width, monitor.height);
  gdk_window_move_resize(gdk, monitor.x, monitor.y, monitor.width, monitor.height);
}

// The window was unmapped by another program: GTK still takes it for shown,
// the window manager has let go of it and forgotten its states.
bool GtkShellWindow::let_go_behind_our_back() const {
  if (!managed_ || !gtk_widget_get_visible(window_)) return false;
  return !read().held;
}

gboolean GtkShellWindow::on_focus_change(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkShellWindow*>(self)->report_states();
  return FALSE;
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  WindowEvent event(WindowEventKind::CloseRequested);
  w->app_.dispatch_window_event(*w, event);
  return event.close_prevented() ? TRUE : FALSE;
}

gboolean GtkShellWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  const GdkWindowState state = event->new_window_state;
  if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) && !(state & GDK_WINDOW_STATE_ICONIFIED)) {
    w->deiconify_requested_ = false;
  }
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) && !(state & GDK_WINDOW_STATE_FULLSCREEN) &&
      w->restore_pending_) {
    w->restore_pending_ = false;
    w->restore_placement();
  }
  w->report_states();
  return FALSE;
}

Status GtkShellWindow::set_always_on_top(bool on) {
  if (Status ok = need(window_ != nullptr, "the window is gone"); !ok) return ok;
  if (layer_) {
    layer_->set_above(on);
    return {};
  }
  if (!resend_ && above_ == on && !(on && taken_away(confirmed_.above, &WindowStates::always_on_top)))
    return {};
  above_ = on;
  confirmed_.above = false;
  gtk_window_set_keep_above(GTK_WINDOW(window_), on);
  return {};
}

Status GtkShellWindow::set_fullscreen(bool on) {
  if (Status ok = need(window_ != nullptr, "the window is gone"); !ok) return ok;
  if (layer_) {
    layer_->set_fullscreen(on);
    return {};
  }
  if (fullscreen_ == on) {
    // Asked again after someone took it away: the placement saved before
    // still holds; only the request is repeated.
    if (on && !window_manager_present()) {
      cover_monitor_without_manager();
    } else if (on && (resend_ || taken_away(confirmed_.fullscreen, &WindowStates::fullscreen))) {
      confirmed_.fullscreen = false;
      request_fullscreen();
    }
    return {};
  }
  fullscreen_ = on;
  GtkWindow* gw = GTK_WINDOW(window_);
  if (on) {
    restore_pending_ = false;
    confirmed_.fullscreen = false;
    Placement p;
    gtk_window_get_position(gw, &p.x, &p.y);
    gtk_window_get_size(gw, &p.width, &p.height);
    p.maximized = gtk_window_is_maximized(gw);
    saved_ = p;
    if (window_manager_present()) {
      request_fullscreen();
    } else {
      cover_monitor_without_manager();
    }
  } else if (!window_manager_present()) {
    restore_pending_ = false;
    restore_placement();
  } else {
    fullscreen_monitor_.reset();
    restore_pending_ = saved_.has_value();
    gtk_window_unfullscreen(gw);
    // A hidden window gets no state event; put the placement back when shown.
    if (!gtk_widget_get_mapped(window_) && restore_pending_) {
      restore_pending_ = false;
      restore_placement();
    }
  }
  return {};
}

// Full screen on the monitor chosen for it, else on the one nearest to the
// window.
void GtkShellWindow::request_fullscreen() {
  GtkWindow* gw = GTK_WINDOW(window_);
  const std::optional<Rect> target = fullscreen_monitor_ ? fullscreen_monitor_ : monitor_area();
  const int index = target ? monitor_index(gtk_widget_get_display(window_), *target) : -1;
  if (index >= 0) {
    gtk_window_fullscreen_on_monitor(gw, gtk_widget_get_screen(window_), index);
    return;
  }
  // A monitor GDK does not know (no output shows it): the window manager
  // fits the window to the monitor it is on, so it goes there first.
  if (fullscreen_monitor_) gtk_window_move(gw, fullscreen_monitor_->x, fullscreen_monitor_->y);
  gtk_window_fullscreen(gw);
}

// The window manager normally gives the old geometry back itself; this
// corrects what it did not.
void GtkShellWindow::restore_placement() {
  if (!saved_) return;
  const Placement p = *saved_;
  saved_.reset();
  GtkWindow* gw = GTK_WINDOW(window_);
  if (p.maximized) {
    if (!gtk_window_is_maximized(gw)) gtk_window_maximize(gw);
    return;
  }
  if (gtk_window_is_maximized(gw)) gtk_window_unmaximize(gw);
  int x = 0, y = 0, w = 0, h = 0;
  gtk_window_get_position(gw, &x, &y);
  gtk_window_get_size(gw, &w, &h);
  if (x != p.x || y != p.y) gtk_window_move(gw, p.x, p.y);
  if (w != p.width || h != p.height) gtk_window_resize(gw, p.width, p.height);
}

Status GtkShellWindow::set_fullscreen_monitor(const Rect& area) {
  if (layer_) {
    layer_->set_monitor(area);
    return {};
  }
  fullscreen_monitor_ = area;
  if (fullscreen_) request_fullscreen();
  return {};
}

Status GtkShellWindow::set_skip_taskbar(bool on) {
  if (Status ok = need(window_ != nullptr, "the window is gone"); !ok) return ok;
  // Wayland has no such hint: a window on top (a layer surface) is in no
  // task list, an ordinary one always is.
  if (layer_) return {};
  if (skip_taskbar_ != on) confirmed_.skip_taskbar = false;
  skip_taskbar_ = on;
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), on);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), on);
  // GTK sends a hint only when it changes; one taken away is asked for
  // again on the native window.
  if (on && (resend_ || taken_away(confirmed_.skip_taskbar, &WindowStates::skip_taskbar))) {
    confirmed_.skip_taskbar = false;
    GdkWindow* gdk = gtk_widget_get_window(window_);
    gdk_window_set_skip_taskbar_hint(gdk, TRUE);
    gdk_window_set_skip_pager_hint(gdk, TRUE);
  }
  return {};
}

Status GtkShellWindow::set_all_desktops(bool on) {
  if (Status ok = need(window_ != nullptr, "the window is gone"); !ok) return ok;
  // Likewise: a layer surface is on every workspace, an ordinary window on one.
  if (layer_) return {};
  if (!resend_ && all_desktops_ == on &&
      !(on && taken_away(confirmed_.all_desktops, &WindowStates::all_desktops))) {
    return {};
  }
  all_desktops_ = on;
  confirmed_.all_desktops = false;
  // Off brings the window to the desktop in view.
  if (on) {
    gtk_window_stick(GTK_WINDOW(window_));
  } else {
    gtk_window_unstick(GTK_WINDOW(window_));
  }
  return {};
}

Status GtkShellWindow::move_to_current_desktop() {
  if (Status ok = need(window_ != nullptr, "the window is gone"); !ok) return ok;
  if (layer_) return {};  // the compositor brings an activated window into view
  GdkWindow* gdk = gtk_widget_get_window(window_);
  // A window mapped anew lands on the desktop in view anyway, and one asked
  // to be on every desktop (a lock may ask it first) is on that one too.
  const Reading now = read();
  if (!gdk || !now.held || now.states.all_desktops || all_desktops_ || !window_manager_present()) return {};
  const auto desktop = server_property(gdk, "_NET_WM_DESKTOP", "CARDINAL");
  if (!desktop.empty() && desktop[0] == gdk_x11_screen_get_current_desktop(gdk_window_get_screen(gdk)))
    return {};
  gdk_x11_window_move_to_current_desktop(gdk);
  return {};
}

Status GtkShellWindow::show() {
  if (Status ok = need(window_ != nullptr, "the window is gone"); !ok) return ok;
  if (show_fallback_source_) {
    g_source_remove(show_fallback_source_);
    show_fallback_source_ = 0;
  }
  if (layer_) {
    layer_->show();
    return {};
  }
  if (gtk_widget_get_visible(window_)) {
    if (!let_go_behind_our_back()) {
      // Held but out of view while the desktop is shown: the window manager
      // is asked to show the windows again.
      GdkWindow* gdk = gtk_widget_get_window(window_);
      GdkScreen* screen = gtk_widget_get_screen(window_);
      if (gdk && !x11_viewable(gdk) && x11_showing_desktop(screen)) x11_stop_showing_desktop(screen);
      return {};
    }
    // Take it down the proper way first, so it is mapped anew with the
    // states asked for rather than as a plain window.
    gtk_widget_hide(window_);
    managed_ = false;
  }
  // Come back where it was hidden: the window manager would place it anew.
  if (hidden_at_ && !fullscreen_) gtk_window_move(GTK_WINDOW(window_), hidden_at_->first, hidden_at_->second);
  hidden_at_.reset();
  gtk_widget_show(window_);
  // The window manager forgets the states of a withdrawn window and GTK does
  // not bring back "above" on its own; the requested states hold.
  if (above_) gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
  map_retry_.after_show(window_);
  return {};
}

nlohmann::json GtkShellWindow::showing_state() const {
  if (!window_) return {{"window", false}};
  GdkWindow* gdk = gtk_widget_get_window(window_);
  return {{"window", true},
          {"visible", gtk_widget_get_visible(window_) != FALSE},
          {"mapped", gtk_widget_get_mapped(window_) != FALSE},
          {"viewable", gdk && x11_viewable(gdk)},
          {"managed", managed_},
          {"show_fallback_pending", show_fallback_source_ != 0},
          {"map_retry_pending", map_retry_.pending()},
          {"page_loading", view_ && webkit_web_view_is_loading(view_) != FALSE},
          {"page_progress", view_ ? webkit_web_view_get_estimated_load_progress(view_) : 0.0}};
}

Status GtkShellWindow::hide() {
  if (Status ok = need(window_ != nullptr, "the window is gone"); !ok) return ok;
  if (layer_) {
    layer_->hide();
    return {};
  }
  if (!gtk_widget_get_visible(window_)) return {};
  if (!fullscreen_) {
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    hidden_at_ = {x, y};
  }
  gtk_widget_hide(window_);
  managed_ = false;
  return {};
}

Status GtkShellWindow::unminimize() {
  if (Status ok = need(window_ != nullptr, "the window is gone"); !ok) return ok;
  if (layer_) return {};  // Wayland lets a program neither see nor undo it
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk || !gtk_widget_get_visible(window_) || !server_says_iconic(gdk)) return {};
  deiconify_requested_ = true;
  gtk_window_deiconify(GTK_WINDOW(window_));
  return {};
}

Status GtkShellWindow::minimize() {
  if (!gtk_widget_get_visible(window_)) return {};
  deiconify_requested_ = false;
  gtk_window_iconify(GTK_WINDOW(window_));
  return {};
}

Status GtkShellWindow::focus() {
  if (Status ok = need(window_ != nullptr, "the window is gone"); !ok) return ok;
  if (layer_) {
    layer_->focus();
    return {};
  }
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (Status ok = need(gdk != nullptr, "window has no native window"); !ok) return ok;
  if (!gtk_widget_get_visible(window_)) return {};
  // Minimized, unless a restore is already on its way.
  if (!deiconify_requested_ && server_says_iconic(gdk)) return {};
  if (server_says_focused(gdk)) return {};
  // A real server time, so the window manager's focus stealing prevention
  // lets the request through.
  const guint32 now = x11_server_time(gdk);
  gtk_window_present_with_time(GTK_WINDOW(window_), now);
  // A window manager may refuse, or be gone: the server gives the focus to
  // a viewable window all the same.
  x11_take_focus(gdk, now);
  return {};
}

// Asked of the window manager as a pager would (_NET_RESTACK_WINDOW, source
// 2), which it grants even to a window that does not have the focus; with no
// window manager, the window is raised on the server itself.
Status GtkShellWindow::raise() {
  if (Status ok = need(window_ != nullptr, "the window is gone"); !ok) return ok;
  if (layer_) return {};  // an overlay layer surface is above every window
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (Status ok = need(gdk != nullptr, "window has no native window"); !ok) return ok;
  if (!gtk_widget_get_visible(window_)) return {};
  GdkDisplay* display = gdk_window_get_display(gdk);
  if (!window_manager_present()) {
    gdk_window_raise(gdk);
    return {};
  }
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = GDK_WINDOW_XID(gdk);
  request.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_RESTACK_WINDOW");
  request.xclient.format = 32;
  request.xclient.data.l[0] = 2;  // from a pager: the user's own wish
  request.xclient.data.l[1] = None;
  request.xclient.data.l[2] = Above;
  XSendEvent(GDK_DISPLAY_XDISPLAY(display), gdk_x11_get_default_root_xwindow(), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &request);
  return {};
}

Status GtkShellWindow::eval(const std::string& script) {
  if (!view_) return make_error("the web view is gone");
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return {};
}

Status GtkShellWindow::dismiss_page_dialog() {
  dialogs_.dismiss();
  return {};
}

Status GtkShellWindow::eval_then(const std::string& script, std::function<void()> done) {
  if (!view_) return make_error("the web view is gone");
  // The page runs the script and what it set off at once (its microtasks:
  // the bridge's report of a lock) before it answers, and its messages reach
  // this process in the order it sent them.
  auto* pending = new std::function<void()>(std::move(done));
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, cancellable_.get(),
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> then(static_cast<std::function<void()>*>(data));
        GError* error = nullptr;
        if (JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
          g_object_unref(value);
        }
        const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error) g_error_free(error);
        if (!cancelled) (*then)();
      },
      pending);
  return {};
}

// In view: mapped, viewable (not unmapped for another desktop) and not
// minimized. A window in view shows what its page draws now.
bool GtkShellWindow::in_view() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk || !gtk_widget_get_mapped(window_) || !gdk_window_is_viewable(gdk)) return false;
  const WindowStates now = read_states();
  return now.shown && !now.minimized;
}

Status GtkShellWindow::cover_until_painted(Rgb colour, CoverScope scope) {
  if (scope == CoverScope::OutOfView && in_view()) return {};
  // An answer still to come was asked before this change, unless the window
  // is out of view: then the page has drawn nothing since.
  if (probing_ && in_view()) probe_stale_ = true;
  probe_matches_ = 0;
  cover_ = colour;
  paint_window_background(colour);
  gtk_widget_queue_draw(GTK_WIDGET(view_));
  if (GdkWindow* gdk = gtk_widget_get_window(window_); gdk && GDK_IS_X11_WINDOW(gdk) && in_view()) {
    // On screen now, before anything asked next (full screen) can move the
    // window: the X server would carry the page's last pixels to the new
    // place.
    XClearWindow(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk));
    XFlush(GDK_WINDOW_XDISPLAY(gdk));
  }
  if (in_view()) start_cover_limit();
  probe_painted();
  return {};
}

// What the X server paints before the program draws (a new map, a larger
// size): the cover's colour, so no frame is ever white or empty.
void GtkShellWindow::paint_window_background(Rgb colour) {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk) return;
  const GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_rgba(gdk, &rgba);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

gboolean GtkShellWindow::on_view_drawn(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  if (!w->cover_) return FALSE;
  cairo_set_source_rgb(cr, w->cover_->red / 255.0, w->cover_->green / 255.0, w->cover_->blue / 255.0);
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
  cairo_fill(cr);
  return FALSE;
}

// The page answers after two of its animation frames while it knows itself
// visible: by then the frame that followed every change before the question
// has been painted and handed to this process, ahead of the answer. A page
// that does not know yet that its window is in view runs its animation
// frames without painting them, so those do not count.
void GtkShellWindow::probe_painted() {
  if (!cover_ || probing_) return;
  probing_ = true;
  probe_stale_ = false;
  static constexpr const char* BODY =
      "return new Promise(function(done){var seen=0;function frame(){"
      "if(document.visibilityState!=='visible'){seen=0;}else if(++seen===2){done([innerWidth,innerHeight]);return;}"
      "requestAnimationFrame(frame);}requestAnimationFrame(frame);});";
  webkit_web_view_call_async_javascript_function(view_, BODY, -1, nullptr, nullptr, nullptr,
                                                 cancellable_.get(), on_probed, this);
}

void GtkShellWindow::on_probed(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;  // the window is gone
  }
  auto* w = static_cast<GtkShellWindow*>(self);
  w->probing_ = false;
  double width = 0, height = 0;
  if (value && jsc_value_is_array(value)) {
    g_autoptr(JSCValue) x = jsc_value_object_get_property_at_index(value, 0);
    g_autoptr(JSCValue) y = jsc_value_object_get_property_at_index(value, 1);
    width = jsc_value_to_double(x);
    height = jsc_value_to_double(y);
  }
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  if (!w->cover_) return;
  if (w->in_view() && !w->probe_stale_ && w->page_fills_window(width, height)) {
    // Twice in a row: a page that has laid itself out anew may run its
    // first frames at the new size before this process has the pixels.
    if (++w->probe_matches_ >= 2) {
      w->lift_cover();
    } else {
      w->probe_painted();
    }
  } else if (w->in_view()) {
    // Asked before the window took its new size: ask again.
    w->probe_matches_ = 0;
    w->probe_painted();
  }
}

// The page is laid out for the view's size, and while full screen is asked
// for the window covers its monitor (the window manager may give the state
// before the size, and a window just mapped has the size it had before).
bool GtkShellWindow::page_fills_window(double css_width, double css_height) const {
  const int view_w = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
  const int view_h = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
  // WebKit may zoom the page (by the font resolution): one factor, the same
  // both ways, from the page's size to the view's.
  if (css_width <= 0 || css_height <= 0) return false;
  const double zoom = view_w / css_width;
  if (zoom < 0.5 || zoom > 4 || std::abs(css_height * zoom - view_h) > 1.5 * zoom) return false;
  // In a layer surface the compositor gives the view its size directly.
  if (layer_) return true;
  // The view fills the window: one that has just taken a new size gives it
  // to the view a moment later.
  if (view_w != gtk_widget_get_allocated_width(window_) ||
      view_h != gtk_widget_get_allocated_height(window_)) {
    return false;
  }
  // Full screen counts where a window manager can give it.
  if (!fullscreen_ ||
      !gdk_x11_screen_supports_net_wm_hint(gtk_widget_get_screen(window_),
                                           gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"))) {
    return true;
  }
  GdkWindow* gdk = gtk_widget_get_window(window_);
  GdkMonitor* monitor =
      gdk ? gdk_display_get_monitor_at_window(gtk_widget_get_display(window_), gdk) : nullptr;
  if (!monitor) return true;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  return gtk_widget_get_allocated_width(window_) == area.width &&
         gtk_widget_get_allocated_height(window_) == area.height;
}

// Counted from the moment the window is in view: a page that cannot answer
// (hung, gone) is shown as it is rather than kept covered.
void GtkShellWindow::start_cover_limit() {
  if (cover_limit_source_) g_source_remove(cover_limit_source_);
  cover_limit_source_ = g_timeout_add(
      COVER_LIMIT_MS,
      [](gpointer self) -> gboolean {
        auto* w = static_cast<GtkShellWindow*>(self);
        if (!w->in_view()) return G_SOURCE_CONTINUE;  // hidden again: wait for it to come back
        w->cover_limit_source_ = 0;
        w->lift_cover();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkShellWindow::lift_cover() {
  if (!cover_) return;
  cover_.reset();
  if (cover_limit_source_) {
    g_source_remove(cover_limit_source_);
    cover_limit_source_ = 0;
  }
  gtk_widget_queue_draw(GTK_WIDGET(view_));
}

// The only way a page gets into the view: the navigation decision admits
// what this starts and refuses everything else.
void GtkShellWindow::load_page(const std::string& uri) {
  navigation_.host_loads(uri);
  webkit_web_view_load_uri(view_, uri.c_str());
}

// A renderer that ended leaves a picture that no longer answers: load the
// page again (it restores its own lock). The window keeps its states; the
// page reports its lock state again once loaded.
void GtkShellWindow::reload_after_renderer_end(WebKitWebProcessTerminationReason reason) {
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                         : "was ended";
  dialogs_.dismiss();  // its page is gone
  const auto delay = restarts_.delay_after_end(RendererRestarts::Clock::now());
  write_stderr_line(RendererRestarts::report(why, delay));
  if (reload_source_) g_source_remove(reload_source_);
  reload_source_ = g_timeout_add(
      static_cast<guint>(delay.count()),
      [](gpointer self) -> gboolean {
        auto* w = static_cast<GtkShellWindow*>(self);
        w->reload_source_ = 0;
        w->load_page(w->page_uri_);
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkShellWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                               gpointer self) {
  static_cast<GtkShellWindow*>(self)->reload_after_renderer_end(reason);
}

gboolean GtkShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const char* uri = webkit_uri_request_get_uri(request);
      // The window shows the page the host loaded and nothing else.
      if (uri && w->navigation_.admit(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: webkit_policy_decision_ignore(decision); return TRUE;
    default: return FALSE;
  }
}

GtkWidget* GtkShellWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

gboolean GtkShellWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                           WebKitScriptMessageReply* reply, gpointer self) {
  auto* w = static_cast<GtkShellWindow*>(self);
  CommandAnswer answer;
  if (!jsc_value_is_string(message)) {
    answer = CommandAnswer::failure("malformed command message");
  } else {
    g_autofree char* text = jsc_value_to_string(message);
    auto call = parse_invocation(text ? text : "");
    if (!call) {
      answer = CommandAnswer::failure(call.error().message);
    } else {
      const char* uri = webkit_web_view_get_uri(w->view_);
      answer = dispatch_invocation(w->app_, w->app_.registrations().command_handler, *call,
                                   w->app_.context().origin, w->app_.ipc_token(),
                                   uri ? origin_of(uri) : std::string());
    }
  }
  const std::string json = encode_answer(answer);
  g_autoptr(JSCValue) value = jsc_value_new_from_json(jsc_value_get_context(message), json.c_str());
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

}  // namespace veilora::shell::gtk
