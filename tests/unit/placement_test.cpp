// A new window's first placement: 760 × 620 logical pixels (minimum 420 ×
// 420) at the monitor's scale, held to the work area, centred in it.
#include "shell/placement.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veilora::shell {
namespace {

TEST(FirstPlacement, ScaledHeldToTheWorkAreaAndCentred) {
  struct Case {
    std::string name;
    double scale;
    Area area;
    // Physical pixels the frame adds to the client area; the scale does not apply to them. At 150
    // % a 30 pixel frame leaves 800 - 30 = 770 for the client height.
    int frame_width, frame_height;
    FirstPlacement expected;
  };
  // Expected values run client size, minimum size, x, y. With the 2 by 24 frame the outside is 762
  // × 644, so x is (1280 - 762) / 2 = 259 and y is 30 + (770 - 644) / 2 = 93. In the last case 700
  // - 40 leaves 660, below the scaled minimum of 840. Centring the 880 outer pixels would give y =
  // 50 - 90 = -40, so y is held at the area's top, 50.
  const std::vector<Case> cases = {
      {"100 %", 1.0, {0, 0, 1280, 800}, 0, 0, {760, 620, 420, 420, 260, 90}},
      {"100 % with a frame and a panel on top",
       1.0,
       {0, 30, 1280, 770},
       2,
       24,
       {760, 620, 420, 420, 259, 93}},
      {"150 %: the client area in physical pixels",
       1.5,
       {0, 0, 1920, 1200},
       0,
       0,
       {1140, 930, 630, 630, 390, 135}},
      {"150 % on a screen shorter than the window",
       1.5,
       {0, 0, 1280, 800},
       0,
       30,
       {1140, 770, 630, 630, 70, 0}},
      {"200 % on a screen shorter than the window",
       2.0,
       {0, 0, 2560, 1000},
       0,
       40,
       {1520, 960, 840, 840, 520, 0}},
      {"the minimum wins over a work area smaller still: the title bar stays on screen",
       2.0,
       {100, 50, 1600, 700},
       0,
       40,
       {1520, 840, 840, 840, 140, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FirstPlacement got =
        first_placement(760, 620, 420, 420, c.scale, c.area, c.frame_width, c.frame_height);
    EXPECT_EQ(got.client_width, c.expected.client_width);
    EXPECT_EQ(got.client_height, c.expected.client_height);
    EXPECT_EQ(got.min_width, c.expected.min_width);
    EXPECT_EQ(got.min_height, c.expected.min_height);
    EXPECT_EQ(got.x, c.expected.x);
    EXPECT_EQ(got.y, c.expected.y);
  }
}

}  // namespace
}  // namespace veilora::shell
