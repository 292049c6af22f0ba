// The Windows single-instance objects' names.
#include "handoff_names.hpp"

#include <gtest/gtest.h>

#include "identity.hpp"

namespace veilora::shell::win32 {
namespace {

// The expected names are whole literals, so changing the identifier or a suffix fails here; they
// differ only in the last letter: m, c or w.
TEST(HandoffNames, AreTheIdentifierWithTheFixedSuffixes) {
  const HandoffNames names = handoff_names(identity().identifier);
  EXPECT_EQ(names.mutex, L"com.ostrel.veilora-sim");
  EXPECT_EQ(names.receiver_class, L"com.ostrel.veilora-sic");
  EXPECT_EQ(names.receiver_title, L"com.ostrel.veilora-siw");
}

}  // namespace
}  // namespace veilora::shell::win32
