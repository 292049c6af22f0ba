// The backend's tray: a StatusNotifierItem whenever a host shows it, and the
// XEmbed icon otherwise on X11 (no session bus, an item the bus does not take, no
// name of its own, no watcher, no host, or a refused registration).
#include "gtk_tray.hpp"

#include <gdk/gdkx.h>
// Xlib names its own status type with a macro that hides veilora::Status.
#undef Status

#include "gtk_app.hpp"
#include "tray_internal.hpp"

namespace veilora::shell::gtk {
namespace {

using namespace tray_detail;

class GtkTray final : public Tray {
 public:
  GtkTray(App& app, TrayConfig config)
      : app_(app),
        config_(std::move(config)),
        menu_(config_.menu, [this](const std::string& id) { chosen(id); }) {}

  void set_menu(const Menu& menu) override {
    config_.menu = menu;
    menu_.set_menu(menu);
    if (sni_) sni_->set_menu(menu);
  }

  // The item on the session bus when there is one and it takes the item; the
  // XEmbed icon otherwise. Nothing here fails the tray.
  void start() {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
      show_xembed(true);
      return;
    }
    SniItem::Handlers handlers;
    handlers.on_event = [this](const TrayEvent& event) { clicked(event); };
    handlers.on_menu = [this](const std::string& id) { chosen(id); };
    handlers.on_context_menu = [this] { menu_.popup(nullptr); };
    handlers.on_shown = [this](bool shown) {
      sni_shown_ = shown;
      show_xembed(!shown);
      report_shown();
    };
    auto item = SniItem::create(bus, config_, app_id(), std::move(handlers));
    if (!item) {
      show_xembed(true);
      return;
    }
    sni_ = std::move(*item);
  }

 private:
  // The application identifier names the item; a program without one (as
  // seen by this backend) goes by its program name.
  std::string app_id() const {
    if (auto* gtk_app = dynamic_cast<const GtkApp*>(&app_)) {
      if (!gtk_app->context().identity.identifier.empty()) return gtk_app->context().identity.identifier;
    }
    const gchar* prgname = g_get_prgname();
    return prgname && *prgname ? prgname : "tray-icon";
  }

  // Made on first use: a GtkStatusIcon docks with an XEmbed tray as soon as
  // it exists, even where a StatusNotifierItem host is about to show the item.
  // XEmbed is an X11 protocol: a Wayland display has no such tray.
  void show_xembed(bool visible) {
    if (!xembed_ && !visible) return;
    if (!xembed_ && !GDK_IS_X11_DISPLAY(gdk_display_get_default())) return;
    if (!xembed_) {
      xembed_ = std::make_unique<XembedIcon>(
          config_, [this](const TrayEvent& event) { clicked(event); }, menu_,
          [this](bool embedded) {
            xembed_embedded_ = embedded;
            report_shown();
          });
    }
    xembed_->set_visible(visible);
  }
  // Shown while a StatusNotifierItem host or an XEmbed tray shows the icon.
  void report_shown() {
    const bool shown = sni_shown_ || xembed_embedded_;
    if (shown == reported_shown_) return;
    reported_shown_ = shown;
    if (config_.on_shown) config_.on_shown(app_, shown);
  }
  void chosen(const std::string& id) {
    if (config_.on_menu) config_.on_menu(app_, id);
  }
  void clicked(const TrayEvent& event) {
    if (config_.on_tray) config_.on_tray(app_, event);
  }

  App& app_;
  TrayConfig config_;
  PopupMenu menu_;
  std::unique_ptr<XembedIcon> xembed_;
  std::unique_ptr<SniItem> sni_;
  bool sni_shown_ = false;
  bool xembed_embedded_ = false;
  bool reported_shown_ = false;
};

}  // namespace

Tray::~Tray() = default;

Result<std::unique_ptr<Tray>> create_tray(App& app, TrayConfig config) {
  if (Status images = check_icon(config.icon); !images) return images.error();
  auto tray = std::make_unique<GtkTray>(app, std::move(config));
  tray->start();
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace veilora::shell::gtk
