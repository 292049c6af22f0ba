#include "hotkeys.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "shell/accelerator.hpp"
#include "text.hpp"

namespace veilora::shell::win32 {
namespace {

// While a hotkey is held, its key is looked at this often to see it let go.
constexpr UINT RELEASE_POLL_MS = 20;
// Timer identifiers of the release watch: this base plus the hotkey's id.
constexpr UINT_PTR RELEASE_TIMER_BASE = 0x4B00;

std::optional<UINT> virtual_key(const std::string& key) {
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') return static_cast<UINT>('A' + (key[0] - 'a'));
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return static_cast<UINT>(key[0]);
  if (key.size() >= 2 && key[0] == 'F') {
    const int n = std::stoi(key.substr(1));
    if (n >= 1 && n <= 24) return static_cast<UINT>(VK_F1 + n - 1);
  }
  static constexpr std::array<std::pair<std::string_view, UINT>, 15> named = {{
      {"Space", VK_SPACE},
      {"Enter", VK_RETURN},
      {"Tab", VK_TAB},
      {"Escape", VK_ESCAPE},
      {"Backspace", VK_BACK},
      {"Delete", VK_DELETE},
      {"Insert", VK_INSERT},
      {"Home", VK_HOME},
      {"End", VK_END},
      {"PageUp", VK_PRIOR},
      {"PageDown", VK_NEXT},
      {"Up", VK_UP},
      {"Down", VK_DOWN},
      {"Left", VK_LEFT},
      {"Right", VK_RIGHT},
  }};
  for (const auto& [name, vk] : named) {
    if (key == name) return vk;
  }
  return std::nullopt;
}

// The facility whose hook runs on this (the UI) thread.
Hotkeys* hooked_facility = nullptr;

bool down(int key) {
  return (GetAsyncKeyState(key) & 0x8000) != 0;
}

}  // namespace

bool needs_altgr_hook(const HotkeyCombination& combination) {
  return (combination.modifiers & (MOD_CONTROL | MOD_ALT)) == (MOD_CONTROL | MOD_ALT);
}

bool is_hotkey_press(const HotkeyCombination& combination, const HeldModifiers& held) {
  const bool control = held.left_control || held.right_control;
  // The right Alt is AltGr where the layout has one: never the hotkey's Alt.
  const bool alt = held.left_alt && !held.right_alt;
  return control == ((combination.modifiers & MOD_CONTROL) != 0) &&
         alt == ((combination.modifiers & MOD_ALT) != 0) &&
         held.shift == ((combination.modifiers & MOD_SHIFT) != 0) &&
         held.win == ((combination.modifiers & MOD_WIN) != 0);
}

Result<HotkeyCombination> hotkey_combination(const std::string& accelerator) {
  auto parsed = shell::parse_accelerator(accelerator);
  if (!parsed) return parsed.error();
  HotkeyCombination combination;
  if (parsed->modifiers & shell::MODIFIER_CONTROL) combination.modifiers |= MOD_CONTROL;
  if (parsed->modifiers & shell::MODIFIER_ALT) combination.modifiers |= MOD_ALT;
  if (parsed->modifiers & shell::MODIFIER_SHIFT) combination.modifiers |= MOD_SHIFT;
  if (parsed->modifiers & shell::MODIFIER_SUPER) combination.modifiers |= MOD_WIN;
  auto vk = virtual_key(parsed->key);
  if (!vk) return make_error("no Windows key for '" + parsed->key + "'");
  combination.virtual_key = *vk;
  return combination;
}

Hotkeys::~Hotkeys() {
  for (const auto& entry : entries_) {
    KillTimer(window_, RELEASE_TIMER_BASE + entry->id);
    if (entry->registered) UnregisterHotKey(window_, entry->id);
  }
  if (hook_) UnhookWindowsHookEx(hook_);
  if (hooked_facility == this) hooked_facility = nullptr;
}

bool Hotkeys::install_hook() {
  if (hook_) return true;
  if (hooked_facility) return false;  // one facility per thread has the hook
  hook_ = SetWindowsHookExW(WH_KEYBOARD_LL, &Hotkeys::on_key, GetModuleHandleW(nullptr), 0);
  if (hook_) hooked_facility = this;
  return hook_ != nullptr;
}

// Runs on the UI thread while it waits for messages: it only decides, and
// the press reaches the handler as a WM_HOTKEY, as a registered one does.
// Runs on the UI thread while it waits for messages: it only decides, and
// the press reaches the handler as a WM_HOTKEY, as a registered one does;
// the release as the release watch's timer message. A press the hook takes
// never reaches the key state, so the hook itself follows the key.
LRESULT CALLBACK Hotkeys::on_key(int code, WPARAM wparam, LPARAM lparam) {
  Hotkeys* self = hooked_facility;
  if (code != HC_ACTION || !self) return CallNextHookEx(nullptr, code, wparam, lparam);
  const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
  const bool press = wparam == WM_KEYDOWN || wparam == WM_SYSKEYDOWN;
  const bool release = wparam == WM_KEYUP || wparam == WM_SYSKEYUP;
  for (const auto& entry : self->entries_) {
    if (entry->registered || entry->combination.virtual_key != key->vkCode) continue;
    if (press && entry->down_in_hook) return 1;  // the key held on: its repeats are the hotkey's too
    if (press) {
      const HeldModifiers held{down(VK_LCONTROL), down(VK_RCONTROL), down(VK_LMENU),
                               down(VK_RMENU),    down(VK_SHIFT),    down(VK_LWIN) || down(VK_RWIN)};
      if (!is_hotkey_press(entry->combination, held)) continue;
      entry->down_in_hook = true;
      PostMessageW(self->window_, WM_HOTKEY, static_cast<WPARAM>(entry->id), 0);
      return 1;  // as RegisterHotKey takes it: no program sees the press
    }
    if (release && entry->down_in_hook) {
      entry->down_in_hook = false;
      PostMessageW(self->window_, WM_TIMER, RELEASE_TIMER_BASE + entry->id, 0);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

Status Hotkeys::add(shell::App& app, const std::string& accelerator, shell::ShortcutHandler handler) {
  auto parsed = shell::parse_accelerator(accelerator);
  if (!parsed) return parsed.error();
  auto combination = hotkey_combination(accelerator);
  if (!combination) return combination.error();
  const int id = next_id_;
  if (!RegisterHotKey(window_, id, combination->modifiers | MOD_NOREPEAT, combination->virtual_key)) {
    return make_error(describe_last_error("RegisterHotKey(" + parsed->normalized() + ")"));
  }
  // Not taken: Ctrl+Alt goes over to the hook, so AltGr passes. Without the
  // hook the registration stays, AltGr and all.
  bool registered = true;
  if (needs_altgr_hook(*combination) && install_hook()) {
    UnregisterHotKey(window_, id);
    registered = false;
  }
  ++next_id_;
  auto entry = std::make_unique<Entry>();
  entry->id = id;
  entry->accelerator = accelerator;
  entry->shortcut_id = parsed->id();
  entry->combination = *combination;
  entry->handler = std::move(handler);
  entry->app = &app;
  entry->registered = registered;
  entries_.push_back(std::move(entry));
  return {};
}

Hotkeys::Entry* Hotkeys::find(int id) {
  for (const auto& entry : entries_) {
    if (entry->id == id) return entry.get();
  }
  return nullptr;
}

bool Hotkeys::handle_message(UINT message, WPARAM wparam) {
  if (message == WM_HOTKEY) {
    Entry* entry = find(static_cast<int>(wparam));
    if (!entry) return false;
    if (entry->held) {  // one press, however long it is held
      ++tally_.repeats_dropped;
      return true;
    }
    entry->held = true;
    ++tally_.presses;
    SetTimer(window_, RELEASE_TIMER_BASE + entry->id, RELEASE_POLL_MS, nullptr);
    if (entry->handler) {
      entry->handler(*entry->app, entry->accelerator,
                     shell::ShortcutEvent{entry->shortcut_id, shell::ShortcutState::Pressed});
    }
    return true;
  }
  if (message == WM_TIMER && wparam > RELEASE_TIMER_BASE) {
    Entry* entry = find(static_cast<int>(wparam - RELEASE_TIMER_BASE));
    if (!entry) return false;
    if (!entry->held) {  // a check already queued when the release was told
      KillTimer(window_, wparam);
      return true;
    }
    // A press the hook took never reaches the key state: the hook follows it.
    const bool still_down =
        entry->registered ? (GetAsyncKeyState(static_cast<int>(entry->combination.virtual_key)) & 0x8000) != 0
                          : entry->down_in_hook;
    if (still_down) {
      ++tally_.seen_held;
      return true;
    }
    KillTimer(window_, wparam);
    entry->held = false;
    if (entry->handler) {
      entry->handler(*entry->app, entry->accelerator,
                     shell::ShortcutEvent{entry->shortcut_id, shell::ShortcutState::Released});
    }
    return true;
  }
  return false;
}

}  // namespace veilora::shell::win32
