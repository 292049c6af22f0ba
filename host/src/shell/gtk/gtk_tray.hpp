#pragma once
// The tray icon of the Linux backend: a StatusNotifierItem with a dbusmenu
// menu on the session bus, and an XEmbed icon wherever no tray host shows
// such an item (or there is no session bus).

#include <memory>

#include "shell/shell.hpp"

namespace veilora::shell::gtk {

class Tray {
 public:
  virtual ~Tray();
  // The menu from now on, on every kind of icon.
  virtual void set_menu(const Menu& menu) = 0;
};

// Shows the icon; it stays while the returned object lives. Handlers of
// `config` are called on the UI thread. Fails only on unusable images:
// whatever goes wrong on the session bus, the XEmbed icon stands in.
Result<std::unique_ptr<Tray>> create_tray(App& app, TrayConfig config);

}  // namespace veilora::shell::gtk
