// The Linux files the copies meet by.
#include "shell/gtk/handoff_names.hpp"

#include <gtest/gtest.h>

#include "identity.hpp"

namespace veilora::shell::gtk {
namespace {

TEST(HandoffNames, AreTheIdentifierWithTheFixedSuffixes) {
  const HandoffNames names = handoff_names(identity().identifier);
  EXPECT_EQ(names.lock_file, "com.ostrel.veilora-sim.lock");
  EXPECT_EQ(names.socket_file, "com.ostrel.veilora-siw.sock");
}

}  // namespace
}  // namespace veilora::shell::gtk
