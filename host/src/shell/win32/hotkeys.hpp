#pragma once
// The system-wide hotkey facility: RegisterHotKey on the UI thread's
// message-only window. WM_HOTKEY reports the press (MOD_NOREPEAT: once per
// press, however long it is held); the release is seen by watching the key
// until it is up.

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

class Hotkeys {
 public:
  // Hotkeys arrive at `window`, which hands its WM_HOTKEY and WM_TIMER
  // messages to handle_message.
  explicit Hotkeys(HWND window) : window_(window) {}
  ~Hotkeys();

  Status add(shell::App& app, const std::string& accelerator, shell::ShortcutHandler handler);
  // True when the message was one of the facility's.
  bool handle_message(UINT message, WPARAM wparam);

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
  };
  Entry* find(int id);

  HWND window_;
  Tally tally_;
  int next_id_ = 1;
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace veilora::shell::win32
