// The accelerator syntax of the hotkey facility: what parses to what, what is
// refused and why, and the identifier every spelling shares.
#include "shell/accelerator.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veilora::shell {
namespace {

// One row holds the text to parse and the three results expected from it. The key and the
// normalized text differ in case: "ctrl+f12" must give the key "F12" but normalize to "ctrl+f12".
struct Good {
  std::string text;
  std::uint32_t modifiers;
  std::string key;
  std::string normalized;
};

// The rows mix case, aliases and order. Whatever order is typed, the normalized text puts
// modifiers as ctrl, alt, shift, super, so "win+shift+ctrl+alt+z" becomes
// "ctrl+alt+shift+super+z". A function key may stand without a modifier, as "F1" does with the
// mask 0.
TEST(AcceleratorTest, ParsesModifiersAndKeyInAnyCase) {
  const std::vector<Good> cases = {
      {"ctrl+alt+l", MODIFIER_CONTROL | MODIFIER_ALT, "l", "ctrl+alt+l"},
      {"CTRL+Alt+L", MODIFIER_CONTROL | MODIFIER_ALT, "l", "ctrl+alt+l"},
      {"alt+control+l", MODIFIER_CONTROL | MODIFIER_ALT, "l", "ctrl+alt+l"},
      {"shift+option+7", MODIFIER_ALT | MODIFIER_SHIFT, "7", "alt+shift+7"},
      {"super+a", MODIFIER_SUPER, "a", "super+a"},
      {"meta+a", MODIFIER_SUPER, "a", "super+a"},
      {"Cmd+a", MODIFIER_SUPER, "a", "super+a"},
      {"win+shift+ctrl+alt+z", MODIFIER_CONTROL | MODIFIER_ALT | MODIFIER_SHIFT | MODIFIER_SUPER, "z",
       "ctrl+alt+shift+super+z"},
      {"F1", 0, "F1", "f1"},
      {"ctrl+f12", MODIFIER_CONTROL, "F12", "ctrl+f12"},
      {"ctrl+F24", MODIFIER_CONTROL, "F24", "ctrl+f24"},
      {"ctrl+space", MODIFIER_CONTROL, "Space", "ctrl+space"},
      {"alt+Return", MODIFIER_ALT, "Enter", "alt+enter"},
      {"ctrl+esc", MODIFIER_CONTROL, "Escape", "ctrl+escape"},
      {"shift+PageDown", MODIFIER_SHIFT, "PageDown", "shift+pagedown"},
      {"ctrl+del", MODIFIER_CONTROL, "Delete", "ctrl+delete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_accelerator(c.text);
    // This has to be an ASSERT: the lines below read through the result, which holds a value only
    // when parsing succeeded.
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(parsed->modifiers, c.modifiers);
    EXPECT_EQ(parsed->key, c.key);
    EXPECT_EQ(parsed->normalized(), c.normalized);
  }
}

// The message is compared whole, so a change of wording in the parser has to be made here too.
struct Bad {
  std::string text;
  std::string error;
};

// Messages quote the part as it was typed, not its normalized name: "ctrl+Control+l" complains
// about 'Control'. Spaces are not trimmed either, which is why "ctrl + l" fails on the modifier
// 'ctrl ' with its trailing space.
TEST(AcceleratorTest, RefusesMalformedTextsWithAReason) {
  const std::vector<Bad> cases = {
      {"", "empty accelerator"},
      {"+", "empty part in accelerator '+'"},
      {"ctrl++l", "empty part in accelerator 'ctrl++l'"},
      {"ctrl+alt+", "empty part in accelerator 'ctrl+alt+'"},
      {"ctrl+alt", "no key in accelerator 'ctrl+alt'"},
      {"ctrl", "no key in accelerator 'ctrl'"},
      {"ctrl+ctrl+l", "modifier 'ctrl' given twice in accelerator 'ctrl+ctrl+l'"},
      {"ctrl+Control+l", "modifier 'Control' given twice in accelerator 'ctrl+Control+l'"},
      {"l+ctrl", "key 'l' must be last in accelerator 'l+ctrl'"},
      {"ctrl+a+b", "key 'a' must be last in accelerator 'ctrl+a+b'"},
      {"hyper+l", "unknown modifier 'hyper' in accelerator 'hyper+l'"},
      {"ctrl+alt+ll", "unknown key 'll' in accelerator 'ctrl+alt+ll'"},
      {"ctrl+F25", "unknown key 'F25' in accelerator 'ctrl+F25'"},
      {"ctrl+F0", "unknown key 'F0' in accelerator 'ctrl+F0'"},
      {"ctrl+F1x", "unknown key 'F1x' in accelerator 'ctrl+F1x'"},
      {"ctrl+é", "unknown key 'é' in accelerator 'ctrl+é'"},
      {"ctrl + l", "unknown modifier 'ctrl ' in accelerator 'ctrl + l'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_accelerator(c.text);
    // The streamed text is evaluated only when the assertion fails, and then a parsed value exists
    // to normalize.
    ASSERT_FALSE(parsed.ok()) << "parsed as " << parsed->normalized();
    EXPECT_EQ(parsed.error().message, c.error);
  }
}

TEST(AcceleratorTest, IdIsSharedByEverySpellingAndFixedAcrossRuns) {
  // A lambda that returns a value cannot use ASSERT, which returns void, so a failed parse is
  // recorded with EXPECT and yields 0.
  auto id_of = [](const std::string& text) {
    auto parsed = parse_accelerator(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? parsed->id() : 0u;
  };
  const std::uint32_t ctrl_alt_l = id_of("ctrl+alt+l");
  for (const char* spelling : {"Ctrl+Alt+L", "alt+control+l", "CONTROL+OPTION+l"}) {
    EXPECT_EQ(id_of(spelling), ctrl_alt_l) << spelling;
  }
  // These differ from ctrl+alt+l by an added modifier, by missing ones or by the key, so both the
  // modifiers and the key must count in the identifier.
  for (const char* other : {"ctrl+shift+alt+l", "ctrl+l", "alt+l", "ctrl+alt+k", "l"}) {
    EXPECT_NE(id_of(other), ctrl_alt_l) << other;
  }
  // A value computed once: a changed hash would change every identifier.
  EXPECT_EQ(ctrl_alt_l, 181084595u);
}

}  // namespace
}  // namespace veilora::shell
