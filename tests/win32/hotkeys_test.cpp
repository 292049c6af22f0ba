// Ctrl+Alt+L against AltGr+L: Windows reports AltGr as Ctrl+Alt, so the
// facility tells the two apart by which Alt is down.
#include "hotkeys.hpp"

#include <gtest/gtest.h>

namespace veilora::shell::win32 {
namespace {

TEST(HotkeyPress, CtrlWithTheLeftAltIsTheHotkeyAltGrIsNot) {
  auto combination = hotkey_combination("ctrl+alt+l");
  ASSERT_TRUE(combination);
  EXPECT_TRUE(needs_altgr_hook(*combination));
  struct Case {
    HeldModifiers held;
    bool hotkey;
    const char* what;
  };
  // left control, right control, left alt, right alt, shift, win
  const Case cases[] = {
      {{true, false, true, false, false, false}, true, "left Ctrl, left Alt"},
      {{false, true, true, false, false, false}, true, "right Ctrl, left Alt"},
      {{true, true, true, false, false, false}, true, "both Ctrl, left Alt"},
      // AltGr: the system adds a left Ctrl to the right Alt.
      {{true, false, false, true, false, false}, false, "AltGr"},
      {{false, true, false, true, false, false}, false, "right Ctrl with AltGr"},
      {{true, false, true, true, false, false}, false, "left Alt with AltGr"},
      {{true, false, true, false, true, false}, false, "with Shift"},
      {{true, false, true, false, false, true}, false, "with Win"},
      {{true, false, false, false, false, false}, false, "Ctrl alone"},
      {{false, false, true, false, false, false}, false, "Alt alone"},
  };
  for (const auto& c : cases) EXPECT_EQ(is_hotkey_press(*combination, c.held), c.hotkey) << c.what;

  // Combinations without both Ctrl and Alt are no AltGr: RegisterHotKey keeps them.
  for (const char* other : {"ctrl+l", "alt+f4", "ctrl+shift+l"}) {
    auto c = hotkey_combination(other);
    ASSERT_TRUE(c) << other;
    EXPECT_FALSE(needs_altgr_hook(*c)) << other;
  }
}

}  // namespace
}  // namespace veilora::shell::win32
