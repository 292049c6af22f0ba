// Only the loads the host starts get through to the main window.
#include <gtest/gtest.h>

#include "navigation_cases.hpp"
#include "shell/navigation.hpp"

namespace veilora::shell {
namespace {

using veilora::testing::HOST_PAGE;
using veilora::testing::refused_navigations;

TEST(NavigationGate, AdmitsEachHostLoadOnceAndNothingElse) {
  NavigationGate gate;
  EXPECT_FALSE(gate.admit(HOST_PAGE)) << "nothing before the host loads";
  gate.host_loads(HOST_PAGE);
  // Navigations the page or the user cause while the host load is pending
  // are refused, and the host's own still gets through afterwards.
  for (const auto& c : refused_navigations()) {
    if (c.uri != HOST_PAGE) {
      EXPECT_FALSE(gate.admit(c.uri)) << c.what;
    }
  }
  EXPECT_TRUE(gate.admit(HOST_PAGE));
  // Once admitted, every one of them is refused, the same address too.
  for (const auto& c : refused_navigations()) EXPECT_FALSE(gate.admit(c.uri)) << c.what;
  gate.host_loads(HOST_PAGE);
  EXPECT_TRUE(gate.admit(HOST_PAGE)) << "a later host load, such as after the renderer ended";
  EXPECT_FALSE(gate.admit(HOST_PAGE));
  // Every refusal counted, none of the admitted loads.
  EXPECT_EQ(gate.refused(), 2 * refused_navigations().size() + 1);
}

}  // namespace
}  // namespace veilora::shell
