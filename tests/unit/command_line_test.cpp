/*
 * Checks that the program takes at most one argument, spelled exactly as --show or --lock, and
 * that no argument means Show. Repeated, combined, empty or otherwise spelled arguments are
 * refused with the same usage line.
 */
#include "command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veilora {
namespace {

TEST(CommandLine, OnlyNothingShowAndLockAreTaken) {
  using shell::HandoffRequest;
  struct Case {
    std::vector<std::string> args;
    bool ok;
    HandoffRequest request;
  };
  const std::vector<Case> cases = {
      {{}, true, HandoffRequest::Show},
      {{"--show"}, true, HandoffRequest::Show},
      {{"--lock"}, true, HandoffRequest::Lock},
      {{"--lock", "--lock"}, false, {}},
      {{"--show", "--lock"}, false, {}},
      {{"--LOCK"}, false, {}},
      {{"-l"}, false, {}},
      {{"--lock="}, false, {}},
      {{""}, false, {}},
      {{"notes.txt"}, false, {}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_command_line(c.args);
    // Must stop the test on a mismatch, since the branches below read either the value or the
    // error by what the row expects.
    ASSERT_EQ(parsed.ok(), c.ok) << ::testing::PrintToString(c.args);
    if (c.ok) {
      EXPECT_EQ(*parsed, c.request) << ::testing::PrintToString(c.args);
    } else {
      EXPECT_EQ(parsed.error().message, USAGE_LINE);
    }
  }
}

}  // namespace
}  // namespace veilora
