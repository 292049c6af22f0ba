#include "gtk_app.hpp"

#include <glib-unix.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "compositing.hpp"
#include "gtk_cover.hpp"
#include "gl_drivers.hpp"
#include "gobject_ptr.hpp"
#include "gtk_window.hpp"
#include "inspector.hpp"
#include "layer_shell.hpp"
#include "shell/ipc.hpp"
#include "hotkeys.hpp"
#include "gtk_single_instance.hpp"
#include "portal_shortcuts.hpp"
#include "web_extensions.hpp"
#include "web_process_environment.hpp"
#include "gtk_tray.hpp"
#include "idle.hpp"
#include "logind.hpp"

namespace veilora::shell::gtk {
namespace {

// Owner only, with every missing parent: the profile holds the PIN hash.
Status make_private_folder_tree(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    const int error = errno;
    return make_error("cannot create the web view's profile folder " + path + ": " + g_strerror(error));
  }
  return {};
}

}  // namespace

GtkApp::GtkApp(AppContext context, Builder registrations, bool accelerated)
    : AppCore(std::move(context), std::move(registrations)), accelerated_(accelerated) {}

GtkApp::~GtkApp() {
  tear_down();
}

Status GtkApp::make_web_context() {
  const std::string& profile = context().profile_folder;
  GObjectPtr<WebKitWebsiteDataManager> data;
  if (!profile.empty()) {
    const std::string cache = profile + "/cache";
    for (const std::string& folder : {profile, cache}) {
      if (Status made = make_private_folder_tree(folder); !made) return made;
    }
    data.reset(webkit_website_data_manager_new("base-data-directory", profile.c_str(), "base-cache-directory",
                                               cache.c_str(), nullptr));
  } else {
    data.reset(webkit_website_data_manager_new(nullptr));
  }
  web_context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  if (!web_context_) return make_error("cannot create the web view's context");
  webkit_web_context_set_cache_model(web_context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The program's own web process extension: it tunes the web process's
  // allocator for an idle page.
  if (auto extensions = web_extensions_folder()) {
    webkit_web_context_set_web_extensions_directory(web_context_.get(), extensions->c_str());
  }
  webkit_web_context_register_uri_scheme(web_context_.get(), context().origin.scheme.c_str(), on_page_request,
                                         this, nullptr);
  return {};
}

void GtkApp::on_page_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  PageRequest page;
  page.path = webkit_uri_scheme_request_get_path(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* current = view ? webkit_web_view_get_uri(view) : nullptr;
  page.requester_origin = current ? origin_of(current) : std::string();
  if (page.requester_origin.empty()) page.requester_origin = app->context().origin.str();

  PageResponse answer = app->context().page ? app->context().page(page) : PageResponse{};
  g_autoptr(GBytes) bytes = g_bytes_new(answer.body.data(), answer.body.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
  if (!answer.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

Status GtkApp::start(std::unique_ptr<SingleInstance> instance) {
  // The launcher has already run the single-instance check; this copy is
  // the first one and now starts receiving hand-offs.
  if (instance) {
    SingleInstance* held = keep(Facility::SingleInstance, std::move(instance));
    if (registrations().handoff) held->attach(*this, *registrations().handoff, registrations().lock_request);
  }
  if (registrations().hotkeys) {
    hotkeys_ = keep(Facility::Hotkeys, Hotkeys::create());
    if (wayland_session()) portal_shortcuts_ = keep(Facility::ShortcutService, PortalShortcuts::create());
  }
  if (auto inspector = Inspector::create(*this)) keep(Facility::Inspector, std::move(inspector));
  return {};
}

Result<std::unique_ptr<Window>> GtkApp::make_window(const WindowConfig& config) {
  // Made with the first window, so that a profile folder that cannot be
  // created fails that window.
  if (!web_context_) {
    if (Status made = make_web_context(); !made) return made.error();
  }
  auto window = GtkShellWindow::create(*this, config);
  if (!window) return window.error();
  return std::unique_ptr<Window>(std::move(*window));
}

Status GtkApp::build_tray(TrayConfig config) {
  auto tray = create_tray(*this, std::move(config));
  if (!tray) return tray.error();
  tray_ = keep(Facility::Tray, std::move(*tray));
  return {};
}

Status GtkApp::add_shortcut(const std::string& accelerator, const ShortcutInfo& info,
                            ShortcutHandler handler) {
  if (!portal_shortcuts_) return hotkeys_->add(*this, accelerator, std::move(handler));
  // On a Wayland session the portal binds it. Where it cannot and this runs
  // through XWayland, the X grab is the fallback: it sees the keys only while
  // an X window has the keyboard, so the shortcut is still reported
  // unavailable, with that said.
  auto unavailable = [this, accelerator, handler](const std::string& why) {
    std::string reason = why;
    if (hotkeys_->available()) {
      Status grabbed = hotkeys_->add(*this, accelerator, handler);
      reason += grabbed ? "; " + accelerator + " works only while an X window has the keyboard"
                        : "; " + grabbed.error().message;
    }
    auto parsed = parse_accelerator(accelerator);
    ShortcutEvent event{parsed ? parsed->id() : 0, ShortcutState::Unavailable, reason};
    handler(*this, accelerator, event);
  };
  return portal_shortcuts_->add(*this, accelerator, info, handler, std::move(unavailable));
}

bool GtkApp::wake_ui_thread() {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        static_cast<GtkApp*>(self)->run_posted();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  return true;
}

// A request to end from outside (the session ending, kill, Ctrl+C in a
// terminal) ends the loop like the tray's exit, so the page's last write
// reaches the profile and a locked page comes back locked; the process then
// ends by that signal, as its sender expects.
gboolean GtkApp::on_end_signal(gpointer data) {
  auto* ending = static_cast<EndSignal*>(data);
  if (ending->app->end_signal_ == 0) ending->app->end_signal_ = ending->number;
  ending->app->exit(0);
  return G_SOURCE_CONTINUE;
}

void GtkApp::run_event_loop(const std::function<void()>& first) {
  for (EndSignal& ending : end_signals_) {
    ending.app = this;
    g_unix_signal_add(ending.number, on_end_signal, &ending);
  }
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer first_act) -> gboolean {
        (*static_cast<const std::function<void()>*>(first_act))();
        return G_SOURCE_REMOVE;
      },
      const_cast<std::function<void()>*>(&first), nullptr);
  gtk_main();
}

void GtkApp::quit_event_loop() {
  gtk_main_quit();
}

void GtkApp::release_platform() {
  idle_.reset();
  logind_.reset();
  web_context_.reset();
  if (end_signal_ != 0) {
    std::fflush(nullptr);
    std::signal(end_signal_, SIG_DFL);
    std::raise(end_signal_);
  }
}

}  // namespace veilora::shell::gtk

namespace veilora::shell::gtk {

Result<std::unique_ptr<Runner>> build_app(Builder registrations, AppContext context,
                                          std::unique_ptr<SingleInstance> instance) {
  // On top, skip-taskbar and every desktop are X11 window states; Wayland has
  // them only as a layer surface. A Wayland compositor with layer-shell gets
  // a native client, any other Wayland session one through XWayland.
  const bool native_wayland = compositor_offers_layer_shell();
  gdk_set_allowed_backends(native_wayland ? "wayland" : "x11");
  if (paints_in_software_on_any_display()) keep_gdk_off_gl();
  if (!gtk_init_check(nullptr, nullptr)) {
    return make_error(native_wayland ? "cannot open the Wayland display" : "cannot open the X display");
  }
  // Composite with a GPU; without one, paint in software. Decided before the
  // web context reads the variable: with compositing merely off by policy,
  // the web context would still set up a GL context in this process (Mesa's
  // software driver where there is no GPU), about 80 ms before the web
  // process is even started.
  const GraphicsFacts graphics = read_graphics_facts();
  const bool accelerated = use_accelerated_compositing(graphics);
  if (!accelerated) {
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    keep_gl_drivers_out_of_this_process();
  }
  // The web process inherits it; a value from outside wins.
  if (use_cpu_painting(graphics)) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  apply_environment_defaults();
  if (!context.default_icon.empty()) {
    g_autolist(GdkPixbuf) list = nullptr;
    for (const auto& image : context.default_icon.images) {
      g_autoptr(GBytes) bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
      list = g_list_append(list, gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                           image.height, image.width * 4));
    }
    gtk_window_set_default_icon_list(list);
  }
  auto app = std::make_unique<GtkApp>(std::move(context), std::move(registrations), accelerated);
  if (Status started = app->start(std::move(instance)); !started) return started.error();
  return std::unique_ptr<Runner>(std::move(app));
}

}  // namespace veilora::shell::gtk
