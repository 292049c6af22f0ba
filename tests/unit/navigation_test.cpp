// Only the loads the host starts get through to the main window.
#include <gtest/gtest.h>

#include "shell/navigation.hpp"

namespace veilora::shell {
namespace {

constexpr const char* PAGE = "veilora://app/index.html";

TEST(NavigationGate, AdmitsEachHostLoadOnceAndNothingElse) {
  NavigationGate gate;
  EXPECT_FALSE(gate.admit(PAGE)) << "nothing before the host loads";
  gate.host_loads(PAGE);
  // Navigations the page or the user cause while the host load is pending
  // are refused, and the host's own still gets through afterwards.
  for (const char* other :
       {"veilora://app/", "veilora://app/index.html#x", "https://example.org/", "file:///etc/passwd", ""}) {
    EXPECT_FALSE(gate.admit(other)) << other;
  }
  EXPECT_TRUE(gate.admit(PAGE));
  // The same address again, as a dropped link, a reload or history would ask.
  EXPECT_FALSE(gate.admit(PAGE));
  gate.host_loads(PAGE);
  EXPECT_TRUE(gate.admit(PAGE)) << "a later host load, such as after the renderer ended";
  EXPECT_FALSE(gate.admit(PAGE));
  // Every refusal counted, none of the admitted loads.
  EXPECT_EQ(gate.refused(), 8u);
}

}  // namespace
}  // namespace veilora::shell
