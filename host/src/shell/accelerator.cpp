/*
 * Turns hotkey text into modifier bits and one key, and those back into a single canonical text
 * and a hash. parse_accelerator splits the text at the plus signs, takes the parts before the last
 * as modifiers and the last as the key, and stops at the first error. The name tables fold
 * synonyms into one bit or one key spelling, so different spellings of a hotkey end up equal. id()
 * hashes what normalized() returns, so changing the canonical order or names changes the
 * identifiers.
 */
#include "accelerator.hpp"

#include <array>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

namespace veilora::shell {
namespace {

struct ModifierName {
  std::string_view name;
  Modifier bit;
};

constexpr std::array<ModifierName, 9> MODIFIER_NAMES{{
    {"ctrl", MODIFIER_CONTROL},
    {"control", MODIFIER_CONTROL},
    {"alt", MODIFIER_ALT},
    {"option", MODIFIER_ALT},
    {"shift", MODIFIER_SHIFT},
    {"super", MODIFIER_SUPER},
    {"meta", MODIFIER_SUPER},
    {"cmd", MODIFIER_SUPER},
    {"win", MODIFIER_SUPER},
}};

// The order of modifiers in the normalized text.
constexpr std::array<ModifierName, 4> CANONICAL_MODIFIERS{{
    {"ctrl", MODIFIER_CONTROL},
    {"alt", MODIFIER_ALT},
    {"shift", MODIFIER_SHIFT},
    {"super", MODIFIER_SUPER},
}};

struct KeyName {
  std::string_view name;  // lower case, as typed
  std::string_view key;   // the one spelling of Accelerator::key
};

constexpr std::array<KeyName, 18> NAMED_KEYS{{
    {"space", "Space"},
    {"enter", "Enter"},
    {"return", "Enter"},
    {"tab", "Tab"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PageUp"},
    {"pagedown", "PageDown"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"del", "Delete"},
}};

// The cast matters: std::tolower is undefined for negative values, which bytes above 127 have
// where char is signed.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<Modifier> modifier_named(std::string_view name) {
  for (const auto& m : MODIFIER_NAMES) {
    if (m.name == name) return m.bit;
  }
  return std::nullopt;
}

// The key's one spelling for a lower-case name, if it names a key.
std::optional<std::string> key_named(const std::string& name) {
  if (name.size() == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9'))) {
    return name;
  }
  // Function keys: "f5" gives 5 and "f12" gives 1 * 10 + 2 = 12, while "f25" fails the range
  // check. "f0" and "f05" fail the first-digit test here and then match no table entry.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && name[1] >= '1' && name[1] <= '9') {
    int number = name[1] - '0';
    if (name.size() == 3) {
      if (name[2] < '0' || name[2] > '9') return std::nullopt;
      number = number * 10 + (name[2] - '0');
    }
    if (number < 1 || number > 24) return std::nullopt;
    std::string key(1, 'F');
    key += std::to_string(number);
    return key;
  }
  for (const auto& k : NAMED_KEYS) {
    if (k.name == name) return std::string(k.key);
  }
  return std::nullopt;
}

// The parts are views into the given text, which must outlive them. Empty parts are kept for the
// caller to reject: "ctrl+" gives "ctrl" and "", and empty text gives one empty part, so the
// result has a last element.
std::vector<std::string_view> split_on_plus(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t plus = text.find('+', start);
    parts.push_back(
        text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) return parts;
    start = plus + 1;
  }
}

}  // namespace

// Modifiers 5 (control and shift) with key "F5" give "ctrl+shift+f5", whatever order they were
// typed in.
std::string Accelerator::normalized() const {
  std::string text;
  for (const auto& m : CANONICAL_MODIFIERS) {
    if (modifiers & m.bit) {
      text += m.name;
      text += '+';
    }
  }
  return text + lower(key);
}

std::uint32_t Accelerator::id() const {
  // FNV-1a: fixed, so the identifier does not change between runs or builds.
  std::uint32_t hash = 2166136261u;
  // Reading bytes as unsigned keeps the sign of a char out of the upper hash bits; the
  // multiplication wraps modulo 2^32.
  for (unsigned char c : normalized()) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

// GCC 12 reports a false -Wrestrict inside libstdc++ for "text" + std::string
// once inlined at -O2 (GCC bug 105329); these concatenations are ordinary.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
Result<Accelerator> parse_accelerator(std::string_view text) {
  const std::string quoted = "'" + std::string(text) + "'";
  if (text.empty()) return make_error("empty accelerator");

  const auto parts = split_on_plus(text);
  Accelerator accelerator;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = lower(parts[i]);
    if (name.empty()) return make_error("empty part in accelerator " + quoted);
    auto bit = modifier_named(name);
    if (!bit) {
      // Looked up only to choose the message: "l+ctrl" is told that the key must be last, not that
      // "l" is an unknown modifier.
      if (key_named(name)) {
        return make_error("key '" + std::string(parts[i]) + "' must be last in accelerator " + quoted);
      }
      return make_error("unknown modifier '" + std::string(parts[i]) + "' in accelerator " + quoted);
    }
    // Compares bits, not names, so "ctrl+control+l" is refused too.
    if (accelerator.modifiers & *bit) {
      return make_error("modifier '" + std::string(parts[i]) + "' given twice in accelerator " + quoted);
    }
    accelerator.modifiers |= *bit;
  }

  const std::string last = lower(parts.back());
  if (last.empty()) return make_error("empty part in accelerator " + quoted);
  // Tested before the key lookup so that "ctrl+alt" reports a missing key instead of an unknown
  // one.
  if (modifier_named(last)) return make_error("no key in accelerator " + quoted);
  auto key = key_named(last);
  if (!key) return make_error("unknown key '" + std::string(parts.back()) + "' in accelerator " + quoted);
  accelerator.key = std::move(*key);
  return accelerator;
}
#pragma GCC diagnostic pop

}  // namespace veilora::shell
