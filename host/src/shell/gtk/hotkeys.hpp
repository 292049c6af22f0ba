#pragma once
// The system-wide hotkey facility on X11: passive key grabs on the root
// window, reported to handlers on the UI thread.

#include <gdk/gdk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace veilora::shell::gtk {

// The X key symbol name of Accelerator::key ("l", "Return", "F5"), which is
// also how XKB and the desktop portal spell it.
std::string x_keysym_name(const std::string& key);

class Hotkeys {
 public:
  // Needs GDK initialized. Without an X11 display every add() fails.
  static std::unique_ptr<Hotkeys> create();
  ~Hotkeys();
  Hotkeys(const Hotkeys&) = delete;
  Hotkeys& operator=(const Hotkeys&) = delete;

  // Grabs `accelerator` and calls `handler` with `app` once per real press
  // (held keys do not repeat it) and once per release. Fails when the text is
  // not an accelerator, another client holds the combination, or it is
  // already registered here. When the keyboard map changes, the grab moves
  // with the key and the modifiers.
  Status add(App& app, const std::string& accelerator, ShortcutHandler handler);
  // Whether there is an X display to grab keys on.
  bool available() const { return root_ != nullptr; }

 private:
  struct Binding;
  Hotkeys() = default;
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  static GdkFilterReturn filter_all(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  static void on_keys_changed(GdkKeymap* keymap, gpointer self);
  GdkFilterReturn on_event(void* xevent);
  Status grab(Binding& binding);
  void ungrab(Binding& binding);
  void schedule_regrab();
  void regrab_all();

  GdkDisplay* display_ = nullptr;
  GdkWindow* root_ = nullptr;  // null without an X11 display
  bool filter_installed_ = false;
  guint regrab_source_ = 0;
  std::vector<std::unique_ptr<Binding>> bindings_;
};

}  // namespace veilora::shell::gtk
