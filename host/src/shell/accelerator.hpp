#pragma once
// The hotkey facility's accelerator syntax: modifiers and one key joined by
// "+", case-insensitive, e.g. "ctrl+alt+l". Backends turn the parsed form
// into their own key codes; the syntax and its errors are the same everywhere.

#include <cstdint>
#include <string>
#include <string_view>

#include "../result.hpp"

namespace veilora::shell {

// Modifier bits of an accelerator.
enum Modifier : std::uint32_t {
  MODIFIER_CONTROL = 1u << 0,  // "ctrl", "control"
  MODIFIER_ALT = 1u << 1,      // "alt", "option"
  MODIFIER_SHIFT = 1u << 2,    // "shift"
  MODIFIER_SUPER = 1u << 3,    // "super", "meta", "cmd", "win"
};

struct Accelerator {
  std::uint32_t modifiers = 0;  // Modifier bits
  // The key in its one spelling: "a".."z", "0".."9", "F1".."F24", or one of
  // Space, Enter, Tab, Escape, Backspace, Delete, Insert, Home, End, PageUp,
  // PageDown, Up, Down, Left, Right.
  std::string key;

  // One text per accelerator: modifiers in the order ctrl, alt, shift, super,
  // then the key, all lower case ("ctrl+alt+l", "shift+f5").
  std::string normalized() const;
  // A stable identifier of the accelerator: the same for every spelling of
  // it, in every run of the program.
  std::uint32_t id() const;
};

// The accelerator `text` names, or an error that says what is wrong with it.
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace veilora::shell
