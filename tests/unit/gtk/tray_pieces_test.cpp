// The backend tray's pieces that need neither a display nor a bus: the
// pixmap format hosts draw from, and the dbusmenu layout they read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/gtk/tray_internal.hpp"

namespace veilora::shell::gtk::tray_detail {
namespace {

// Checks the tray's conversions as plain data: icons into the pixmap array that hosts draw from,
// and a menu into the layouts and properties that dbusmenu asks for. Test images hold a running
// byte pattern, so swapped, cut or reordered pixels show up when compared. Menu answers are mostly
// compared as printed GVariant text, which pins ids, order, nesting and property names together.
// Menu ids count from 1 in depth-first order, with 0 for the root.
Image image(int size, std::uint8_t seed = 0) {
  Image out{size, size, {}};
  for (int i = 0; i < size * size * 4; ++i) out.rgba.push_back(static_cast<std::uint8_t>(seed + i));
  return out;
}

// Owns a variant returned floating or full.
struct Owned {
  explicit Owned(GVariant* variant) : v(variant ? g_variant_ref_sink(variant) : nullptr) {}
  ~Owned() {
    if (v) g_variant_unref(v);
  }
  // A null variant prints as "(null)", so an answer that is missing fails the comparison instead
  // of crashing it.
  std::string text() const {
    if (!v) return "(null)";
    g_autofree gchar* printed = g_variant_print(v, FALSE);
    return printed;
  }
  GVariant* v;
};

TEST(TrayPixmap, RgbaBecomesArgbInNetworkOrder) {
  // Two pixels: opaque red, half-transparent (0x11,0x22,0x33).
  Image in{2, 1, {0xFF, 0x00, 0x00, 0xFF, 0x11, 0x22, 0x33, 0x80}};
  // Alpha moves from the last byte to the first and the colours stay as they are: 11 22 33 80
  // becomes 80 11 22 33, not scaled by the alpha.
  EXPECT_EQ(argb32_network_order(in),
            (std::vector<std::uint8_t>{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x11, 0x22, 0x33}));
}

TEST(TrayPixmap, OneEntryPerSizeUpToTheLimitWithItsPixels) {
  // With a limit of 128 the 256-pixel image is left out and two entries remain, in the icon's own
  // order.
  Icon icon{{image(16), image(32, 7), image(256)}};
  Owned pixmaps(pixmap_array(icon, 128));
  ASSERT_TRUE(g_variant_is_of_type(pixmaps.v, G_VARIANT_TYPE("a(iiay)")));
  ASSERT_EQ(g_variant_n_children(pixmaps.v), 2u) << pixmaps.text();
  for (std::size_t i = 0; i < 2; ++i) {
    gint width, height;
    GVariant* bytes;
    // The "@ay" hands out a reference of its own, released at the end of the round. The data
    // pointer belongs to that variant, so the bytes are copied into a vector before then.
    g_variant_get_child(pixmaps.v, i, "(ii@ay)", &width, &height, &bytes);
    gsize n = 0;
    auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
    const Image& source = icon.images[i];
    EXPECT_EQ(width, source.width);
    EXPECT_EQ(height, source.height);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + n), argb32_network_order(source));
    g_variant_unref(bytes);
  }
  // An icon with only large images still gives the host something to draw.
  Owned only_large(pixmap_array(Icon{{image(256)}}, 128));
  EXPECT_EQ(g_variant_n_children(only_large.v), 1u);
}

TEST(TrayPixmap, ImagesWhoseBytesDoNotMatchTheirSizeAreRefused) {
  EXPECT_TRUE(check_icon(Icon{{image(16), image(32)}}).ok());
  struct Case {
    const char* what;
    Icon icon;
  };
  // 16 by 16 needs 1024 bytes and gets 1023; 2 by 2 needs 16 and gets 17, behind a good image, so
  // the first one passing is not enough. The last two have matching byte counts, 0 * 4 * 4 = 0 and
  // -1 * -1 * 4 = 4, so the sizes themselves have to be checked for being positive.
  const std::vector<Case> cases = {
      {"no image", Icon{}},
      {"short", Icon{{Image{16, 16, std::vector<std::uint8_t>(16 * 16 * 4 - 1)}}}},
      {"long", Icon{{image(16), Image{2, 2, std::vector<std::uint8_t>(17)}}}},
      {"zero width", Icon{{Image{0, 4, {}}}}},
      {"negative", Icon{{Image{-1, -1, std::vector<std::uint8_t>(4)}}}},
  };
  for (const auto& c : cases) EXPECT_FALSE(check_icon(c.icon).ok()) << c.what;
}

class TrayMenuLayout : public ::testing::Test {
 protected:
  TrayMenuLayout()
      : layout(Menu{{{"show", "Show it", true}, {"lock", "Lock_now", true}, {"off", "Greyed", false}}}) {}
  MenuLayout layout;
};

TEST_F(TrayMenuLayout, WholeLayoutHoldsPlainItemsInOrder) {
  // Parent 0 is the root, depth -1 means all levels, and an empty list of names means all
  // properties.
  Owned whole(layout.layout(0, -1, {}));
  EXPECT_EQ(whole.text(),
            "(0, {'children-display': <'submenu'>}, ["
            "<(1, {'label': <'Show it'>, 'enabled': <true>, 'visible': <true>}, @av [])>, "
            "<(2, {'label': <'Lock__now'>, 'enabled': <true>, 'visible': <true>}, @av [])>, "
            "<(3, {'label': <'Greyed'>, 'enabled': <false>, 'visible': <true>}, @av [])>])");
  EXPECT_TRUE(g_variant_is_of_type(whole.v, G_VARIANT_TYPE("(ia{sv}av)")));
}

TEST_F(TrayMenuLayout, DepthAndPropertyNamesNarrowTheAnswer) {
  struct Case {
    int parent, depth;
    std::vector<std::string> names;
    std::string expected;
  };
  // Depth 0 leaves the children out and depth 1 stops after the direct ones. The name filter
  // applies to the root too, which is why its children-display goes when only labels are asked
  // for, and an unknown name is ignored. GLib always annotates types inside a nested variant, so
  // an empty child list prints as "@av []" there and as "[]" at the top.
  const std::vector<Case> cases = {
      {0, 0, {}, "(0, {'children-display': <'submenu'>}, [])"},
      {0,
       1,
       {"label"},
       "(0, {}, [<(1, {'label': <'Show it'>}, @av [])>, "
       "<(2, {'label': <'Lock__now'>}, @av [])>, <(3, {'label': <'Greyed'>}, @av [])>])"},
      {2, -1, {}, "(2, {'label': <'Lock__now'>, 'enabled': <true>, 'visible': <true>}, [])"},
      {3, -1, {"enabled", "no-such"}, "(3, {'enabled': <false>}, [])"},
  };
  for (const auto& c : cases) {
    Owned got(layout.layout(c.parent, c.depth, c.names));
    EXPECT_EQ(got.text(), c.expected) << "parent " << c.parent << " depth " << c.depth;
  }
  for (int unknown : {-1, 4, 100}) EXPECT_EQ(layout.layout(unknown, -1, {}), nullptr) << unknown;
}

TEST_F(TrayMenuLayout, IdsMapBothWaysAndPropertiesAreLookedUpOneByOne) {
  // Id 0 is a valid parent for a layout, but the root is no menu item, so there is none to return.
  EXPECT_EQ(layout.item(0), nullptr);
  EXPECT_EQ(layout.item(4), nullptr);
  ASSERT_NE(layout.item(1), nullptr);
  EXPECT_EQ(layout.item(1)->id, "show");
  EXPECT_EQ(layout.item(3)->id, "off");

  Owned label(layout.property(2, "label"));
  EXPECT_EQ(label.text(), "'Lock__now'");
  EXPECT_EQ(layout.property(2, "shortcut"), nullptr);
  EXPECT_EQ(layout.property(9, "label"), nullptr);

  // The answer follows the order asked for, 3 before 1, and the unknown id 9 is skipped.
  Owned group(layout.group_properties({3, 9, 1}, {"enabled"}));
  EXPECT_EQ(group.text(), "[(3, {'enabled': <false>}), (1, {'enabled': <true>})]");
  // An empty list of ids asks for all of them: three items and the root make four.
  Owned all(layout.group_properties({}, {"visible"}));
  EXPECT_EQ(g_variant_n_children(all.v), 4u) << all.text();
}

TEST(TrayMenuTree, SubmenusFollowTheirItemAndToggleItemsCarryTheirState) {
  MenuItem check;
  check.id = "c";
  check.text = "Check";
  check.kind = MenuItemKind::Check;
  check.checked = true;
  // The copies carry over what is not set again: radio_on stays checked, and outer further down
  // stays a submenu.
  MenuItem radio_on = check;
  radio_on.id = "r1";
  radio_on.text = "One";
  radio_on.kind = MenuItemKind::Radio;
  MenuItem radio_off = radio_on;
  radio_off.id = "r2";
  radio_off.text = "Two";
  radio_off.checked = false;
  MenuItem inner;
  inner.id = "inner";
  inner.text = "Inner";
  inner.kind = MenuItemKind::Submenu;
  inner.children = {radio_on, radio_off};
  MenuItem outer = inner;
  outer.id = "outer";
  outer.text = "Outer";
  outer.children = {check, inner};
  MenuItem quit;
  quit.id = "quit";
  quit.text = "Quit";
  MenuLayout layout(Menu{{outer, quit}}, 4);

  EXPECT_EQ(layout.revision(), 4);
  // Each submenu's contents come before its next sibling, so "quit" gets id 6, after everything
  // inside "outer".
  const std::vector<std::string> ids = {"outer", "c", "inner", "r1", "r2", "quit"};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ASSERT_NE(layout.item(static_cast<int>(i) + 1), nullptr);
    EXPECT_EQ(layout.item(static_cast<int>(i) + 1)->id, ids[i]);
  }
  EXPECT_TRUE(layout.has_children(1));
  EXPECT_FALSE(layout.has_children(2));
  Owned whole(layout.layout(0, -1, {"label", "toggle-type", "toggle-state", "children-display"}));
  EXPECT_EQ(whole.text(),
            "(0, {'children-display': <'submenu'>}, ["
            "<(1, {'label': <'Outer'>, 'children-display': <'submenu'>}, ["
            "<(2, {'label': <'Check'>, 'toggle-type': <'checkmark'>, 'toggle-state': <1>}, @av [])>, "
            "<(3, {'label': <'Inner'>, 'children-display': <'submenu'>}, ["
            "<(4, {'label': <'One'>, 'toggle-type': <'radio'>, 'toggle-state': <1>}, @av [])>, "
            "<(5, {'label': <'Two'>, 'toggle-type': <'radio'>, 'toggle-state': <0>}, @av [])>])>])>, "
            "<(6, {'label': <'Quit'>}, @av [])>])");
  // One level below "Outer" the entry "Inner" appears with an empty child list, although it holds
  // two radio items.
  Owned one_level(layout.layout(1, 1, {"label"}));
  EXPECT_EQ(one_level.text(),
            "(1, {'label': <'Outer'>}, [<(2, {'label': <'Check'>}, @av [])>, "
            "<(3, {'label': <'Inner'>}, @av [])>])");
  Owned all(layout.group_properties({}, {"visible"}));
  EXPECT_EQ(g_variant_n_children(all.v), 7u);
}

TEST(TrayMenuLabel, UnderscoresAreKeptAsText) {
  EXPECT_EQ(dbusmenu_label("plain"), "plain");
  // dbusmenu reads a single underscore as an access key mark, so each one is doubled: the four
  // here become eight.
  EXPECT_EQ(dbusmenu_label("_a__b_"), "__a____b__");
  // Bytes of multi-byte UTF-8 characters pass through unchanged.
  EXPECT_EQ(dbusmenu_label("\xE9\x80\x80\xE5\x87\xBA"), "\xE9\x80\x80\xE5\x87\xBA");
}

}  // namespace
}  // namespace veilora::shell::gtk::tray_detail
