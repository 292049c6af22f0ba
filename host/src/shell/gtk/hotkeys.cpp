#include "hotkeys.hpp"

#include <gdk/gdkx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib names its own status type with a macro that hides veilora::Status.
#undef Status

#include <array>
#include <string_view>
#include <utility>

#include "shell/accelerator.hpp"

namespace veilora::shell::gtk {
namespace {

// Where the Alt, Super and NumLock keys sit among the X modifiers Mod1..Mod5.
struct ModifierLayout {
  unsigned int alt = Mod1Mask;
  unsigned int super = Mod4Mask;
  unsigned int num_lock = 0;  // 0: the keyboard has no NumLock
};

ModifierLayout read_modifier_layout(Display* xdisplay) {
  ModifierLayout layout;
  XModifierKeymap* map = XGetModifierMapping(xdisplay);
  if (!map) return layout;
  bool alt_found = false, super_found = false;
  for (int index = Mod1MapIndex; index <= Mod5MapIndex; ++index) {
    const unsigned int mask = 1u << index;
    for (int k = 0; k < map->max_keypermod; ++k) {
      KeyCode code = map->modifiermap[index * map->max_keypermod + k];
      if (code == 0) continue;
      KeySym sym = XkbKeycodeToKeysym(xdisplay, code, 0, 0);
      if (sym == XK_Num_Lock && !layout.num_lock) layout.num_lock = mask;
      if ((sym == XK_Alt_L || sym == XK_Alt_R) && !alt_found) layout.alt = mask, alt_found = true;
      if ((sym == XK_Super_L || sym == XK_Super_R) && !super_found) layout.super = mask, super_found = true;
    }
  }
  XFreeModifiermap(map);
  return layout;
}

constexpr unsigned int MODIFIER_BITS =
    ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

}  // namespace

std::string x_keysym_name(const std::string& key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> NAMES{{
      {"Space", "space"},
      {"Enter", "Return"},
      {"Tab", "Tab"},
      {"Escape", "Escape"},
      {"Backspace", "BackSpace"},
      {"Delete", "Delete"},
      {"Insert", "Insert"},
      {"Home", "Home"},
      {"End", "End"},
      {"PageUp", "Prior"},
      {"PageDown", "Next"},
      {"Up", "Up"},
      {"Down", "Down"},
      {"Left", "Left"},
      {"Right", "Right"},
  }};
  for (const auto& [ours, x] : NAMES) {
    if (ours == key) return std::string(x);
  }
  return key;  // letters, digits and F-keys are spelt the same
}

struct Hotkeys::Binding {
  App* app = nullptr;
  std::string accelerator;  // as registered, handed to the handler
  Accelerator parsed;
  std::uint32_t id = 0;
  ShortcutHandler handler;
  // From the keyboard map; worked out again whenever the map changes.
  KeyCode keycode = 0;
  unsigned int modifiers = 0;       // X modifier mask that must be held, exactly
  unsigned int relevant = 0;        // modifier bits compared, Lock and NumLock left out
  std::vector<unsigned int> grabs;  // masks grabbed on the root window
  bool down = false;                // between a reported press and its release
};

std::unique_ptr<Hotkeys> Hotkeys::create() {
  std::unique_ptr<Hotkeys> hotkeys(new Hotkeys());
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return hotkeys;
  hotkeys->display_ = display;
  hotkeys->root_ = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  // Held keys then repeat only KeyPress, without fake releases in between.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(gdk_x11_display_get_xdisplay(display), True, &supported);
  return hotkeys;
}

Hotkeys::~Hotkeys() {
  if (filter_installed_) {
    gdk_window_remove_filter(root_, &Hotkeys::filter, this);
    gdk_window_remove_filter(nullptr, &Hotkeys::filter_all, this);
    g_signal_handlers_disconnect_by_data(gdk_keymap_get_for_display(display_), this);
  }
  if (regrab_source_) g_source_remove(regrab_source_);
  for (const auto& binding : bindings_) ungrab(*binding);
  if (display_) gdk_display_flush(display_);
}

void Hotkeys::ungrab(Binding& binding) {
  Display* xdisplay = gdk_x11_display_get_xdisplay(display_);
  const ::Window root = gdk_x11_window_get_xid(root_);
  for (unsigned int mask : binding.grabs) XUngrabKey(xdisplay, binding.keycode, mask, root);
  binding.grabs.clear();
  binding.down = false;
}

Status Hotkeys::grab(Binding& binding) {
  Display* xdisplay = gdk_x11_display_get_xdisplay(display_);
  const std::string& accelerator = binding.accelerator;
  const KeySym sym = XStringToKeysym(x_keysym_name(binding.parsed.key).c_str());
  const KeyCode keycode = sym == NoSymbol ? 0 : XKeysymToKeycode(xdisplay, sym);
  if (keycode == 0) {
    ungrab(binding);
    return make_error("the key of " + accelerator + " is not on this keyboard");
  }

  const ModifierLayout layout = read_modifier_layout(xdisplay);
  unsigned int modifiers = 0;
  if (binding.parsed.modifiers & MODIFIER_CONTROL) modifiers |= ControlMask;
  if (binding.parsed.modifiers & MODIFIER_SHIFT) modifiers |= ShiftMask;
  if (binding.parsed.modifiers & MODIFIER_ALT) modifiers |= layout.alt;
  if (binding.parsed.modifiers & MODIFIER_SUPER) modifiers |= layout.super;

  // The grab only matches the exact modifier state, so the same combination
  // is grabbed again with Caps Lock and NumLock on.
  std::vector<unsigned int> variants{modifiers, modifiers | LockMask};
  if (layout.num_lock && !(modifiers & layout.num_lock)) {
    variants.push_back(modifiers | layout.num_lock);
    variants.push_back(modifiers | LockMask | layout.num_lock);
  }
  binding.modifiers = modifiers;
  binding.relevant = MODIFIER_BITS & ~layout.num_lock;
  // Most map changes leave the key and the modifiers where they were (the
  // server follows another keyboard, a key is added elsewhere): the grabs
  // stay, since between letting go and grabbing again the combination would
  // reach the focused program.
  if (!binding.grabs.empty() && binding.keycode == keycode && binding.grabs == variants) return {};

  ungrab(binding);
  binding.keycode = keycode;
  const ::Window root = gdk_x11_window_get_xid(root_);
  for (unsigned int mask : variants) {
    gdk_x11_display_error_trap_push(display_);
    XGrabKey(xdisplay, keycode, mask, root, False, GrabModeAsync, GrabModeAsync);
    const int error = gdk_x11_display_error_trap_pop(display_);
    if (error != 0) {
      ungrab(binding);
      gdk_display_flush(display_);
      if (error == BadAccess) return make_error(accelerator + " is already grabbed by another program");
      return make_error(accelerator + " could not be grabbed (X error " + std::to_string(error) + ")");
    }
    binding.grabs.push_back(mask);
  }
  return {};
}

// The key or a modifier may sit elsewhere now (another layout, another
// modifier map): every binding whose key code or modifiers moved lets go of
// its old grabs and grabs anew. One that cannot be grabbed any more stays
// registered without a grab and is tried again at the next change.
void Hotkeys::regrab_all() {
  for (const auto& binding : bindings_) (void)grab(*binding);
  gdk_display_flush(display_);
}

// Map changes come in bursts (a new layout is several notifications): the
// grabs are renewed once, after the burst.
void Hotkeys::schedule_regrab() {
  if (regrab_source_) return;
  regrab_source_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* hotkeys = static_cast<Hotkeys*>(self);
        hotkeys->regrab_source_ = 0;
        hotkeys->regrab_all();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Hotkeys::on_keys_changed(GdkKeymap*, gpointer self) {
  static_cast<Hotkeys*>(self)->schedule_regrab();
}

// The core protocol's notice of a changed key or modifier map; GDK reports
// XKB's own notices as keys-changed.
GdkFilterReturn Hotkeys::filter_all(GdkXEvent* raw, GdkEvent*, gpointer self) {
  auto* xevent = static_cast<XEvent*>(raw);
  if (xevent->type == MappingNotify &&
      (xevent->xmapping.request == MappingKeyboard || xevent->xmapping.request == MappingModifier)) {
    XRefreshKeyboardMapping(&xevent->xmapping);
    static_cast<Hotkeys*>(self)->schedule_regrab();
  }
  return GDK_FILTER_CONTINUE;
}

Status Hotkeys::add(App& app, const std::string& accelerator, ShortcutHandler handler) {
  auto parsed = parse_accelerator(accelerator);
  if (!parsed) return parsed.error();
  if (!root_) return make_error("global hotkeys need an X11 display");

  for (const auto& existing : bindings_) {
    if (existing->parsed.normalized() == parsed->normalized()) {
      return make_error(accelerator + " is already registered");
    }
  }
  auto binding = std::make_unique<Binding>();
  binding->app = &app;
  binding->accelerator = accelerator;
  binding->parsed = *parsed;
  binding->id = parsed->id();
  binding->handler = std::move(handler);
  if (Status grabbed = grab(*binding); !grabbed) return grabbed;

  if (!filter_installed_) {
    gdk_window_add_filter(root_, &Hotkeys::filter, this);
    gdk_window_add_filter(nullptr, &Hotkeys::filter_all, this);
    g_signal_connect(gdk_keymap_get_for_display(display_), "keys-changed", G_CALLBACK(on_keys_changed), this);
    filter_installed_ = true;
  }
  bindings_.push_back(std::move(binding));
  return {};
}

GdkFilterReturn Hotkeys::filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  return static_cast<Hotkeys*>(self)->on_event(xevent);
}

GdkFilterReturn Hotkeys::on_event(void* raw) {
  const XEvent* xevent = static_cast<const XEvent*>(raw);
  if (xevent->type != KeyPress && xevent->type != KeyRelease) return GDK_FILTER_CONTINUE;
  const XKeyEvent& key = xevent->xkey;

  Binding* hit = nullptr;
  ShortcutState state = ShortcutState::Pressed;
  for (const auto& binding : bindings_) {
    if (binding->grabs.empty() || binding->keycode != key.keycode) continue;
    if (xevent->type == KeyPress) {
      // The X server repeats KeyPress while the key is held: only the first counts.
      if (binding->down) return GDK_FILTER_REMOVE;
      if ((key.state & binding->relevant) != binding->modifiers) continue;
      binding->down = true;
      hit = binding.get();
      break;
    }
    // The release may carry another modifier state (Ctrl let go first): the
    // key code alone pairs it with its press.
    if (!binding->down) continue;
    binding->down = false;
    hit = binding.get();
    state = ShortcutState::Released;
    break;
  }
  if (!hit) return GDK_FILTER_CONTINUE;

  // A handler may register another shortcut; it is called with copies, so
  // nothing it changes here is in use.
  ShortcutHandler handler = hit->handler;
  const std::string accelerator = hit->accelerator;
  App& app = *hit->app;
  handler(app, accelerator, ShortcutEvent{hit->id, state});
  return GDK_FILTER_REMOVE;
}

}  // namespace veilora::shell::gtk
