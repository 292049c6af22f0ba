#pragma once
// The system-wide hotkey facility: RegisterHotKey on the UI thread's
// message-only window. WM_HOTKEY reports the press (MOD_NOREPEAT: once per
// press, however long it is held); the release is seen by watching the key
// until it is up.
//
// Windows reports AltGr as Ctrl+Alt, so a hotkey of Ctrl+Alt would also take
// AltGr with its key, a letter on many layouts (AltGr+L is the Polish "ł").
// Such a combination is registered only to claim it (a combination another
// program holds fails there, as any other); its presses are then told apart
// by a low-level keyboard hook: Ctrl (left or right) with the left Alt is
// the hotkey, AltGr (the right Alt) passes on to the focused program.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace veilora::shell::win32 {

// The Windows form of an accelerator.
struct HotkeyCombination {
  UINT modifiers = 0;  // MOD_CONTROL, MOD_ALT, MOD_SHIFT, MOD_WIN (no MOD_NOREPEAT)
  UINT virtual_key = 0;
};

// The combination `accelerator` names, or an error that says why there is none.
Result<HotkeyCombination> hotkey_combination(const std::string& accelerator);

// Which modifier keys are down, each side apart.
struct HeldModifiers {
  bool left_control = false, right_control = false;
  bool left_alt = false, right_alt = false;
  bool shift = false, win = false;
};
// Whether a combination needs the keyboard hook to keep AltGr out.
bool needs_altgr_hook(const HotkeyCombination& combination);
// Whether a press of the combination's key with `held` down is the hotkey.
bool is_hotkey_press(const HotkeyCombination& combination, const HeldModifiers& held);

class Hotkeys {
 public:
  // Hotkeys arrive at `window`, which hands its WM_HOTKEY and WM_TIMER
  // messages to handle_message.
  explicit Hotkeys(HWND window) : window_(window) {}
  ~Hotkeys();

  Status add(shell::App& app, const std::string& accelerator, shell::ShortcutHandler handler);
  // True when the message was one of the facility's.
  bool handle_message(UINT message, WPARAM wparam);
  // Whether presses come through the keyboard hook (for tests).
  bool hooked() const { return hook_ != nullptr; }

  // What the facility has seen of its hotkeys, all of them together: what a
  // test reads to know that a held key was seen held and not pressed again.
  struct Tally {
    int presses = 0;          // handed on as a press
    int repeats_dropped = 0;  // WM_HOTKEY again while the key was held
    int seen_held = 0;        // release checks that found the key still down
  };
  const Tally& tally() const { return tally_; }

 private:
  struct Entry {
    int id = 0;  // RegisterHotKey's identifier, also the release timer's
    std::string accelerator;
    std::uint32_t shortcut_id = 0;
    HotkeyCombination combination;
    shell::ShortcutHandler handler;
    shell::App* app = nullptr;
    bool held = false;
    bool registered = false;    // RegisterHotKey holds it; else the hook watches it
    bool down_in_hook = false;  // the hook took its key's press and has not seen it let go
  };
  Entry* find(int id);
  bool install_hook();
  static LRESULT CALLBACK on_key(int code, WPARAM wparam, LPARAM lparam);

  HWND window_;
  Tally tally_;
  HHOOK hook_ = nullptr;
  int next_id_ = 1;
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace veilora::shell::win32
