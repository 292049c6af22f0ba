// The desktop portal's pieces that need no bus: how a shortcut's trigger is
// spelt for it, and which sessions ask it at all.
#include <gtest/gtest.h>

#include <string>

#include "scoped_variable.hpp"
#include "shell/gtk/portal_shortcuts.hpp"

namespace veilora::shell::gtk {
namespace {

using testing::ScopedVariable;

// The portal takes modifiers in upper case and the key as XKB names it.
TEST(PortalTrigger, ModifiersInUpperCaseAndTheKeyAsXkbSpellsIt) {
  struct Case {
    const char* accelerator;
    const char* trigger;
  };
  for (const Case& c : {Case{"ctrl+alt+l", "CTRL+ALT+l"}, Case{"Alt+Ctrl+L", "CTRL+ALT+l"},
                        Case{"super+shift+f5", "SHIFT+LOGO+F5"}, Case{"ctrl+enter", "CTRL+Return"},
                        Case{"alt+pageup", "ALT+Prior"}, Case{"ctrl+space", "CTRL+space"}}) {
    SCOPED_TRACE(c.accelerator);
    auto parsed = parse_accelerator(c.accelerator);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(portal_trigger(*parsed), c.trigger);
  }
}

TEST(WaylandSession, AWaylandDisplayOrASessionThatSaysSo) {
  struct Case {
    const char* display;
    const char* type;
    bool wayland;
  };
  for (const Case& c : {Case{nullptr, nullptr, false}, Case{"", "x11", false}, Case{nullptr, "tty", false},
                        Case{"wayland-0", nullptr, true}, Case{nullptr, "wayland", true},
                        Case{"/run/user/1000/wayland-1", "x11", true}}) {
    SCOPED_TRACE(std::string(c.display ? c.display : "(unset)") + " / " + (c.type ? c.type : "(unset)"));
    ScopedVariable display("WAYLAND_DISPLAY", c.display);
    ScopedVariable type("XDG_SESSION_TYPE", c.type);
    EXPECT_EQ(wayland_session(), c.wayland);
  }
}

}  // namespace
}  // namespace veilora::shell::gtk
