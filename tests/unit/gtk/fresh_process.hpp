#pragma once
// For cases that check what a process settles once (its environment, its
// loaded libraries, libEGL's vendors): each runs in a process of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace veilora::shell::gtk {

// Runs `body` in a fresh process (the threadsafe death-test style executes
// the test binary again). The body answers an empty string, or what went
// wrong, which then fails the case with that text.
template <typename Body>
void in_fresh_process(Body body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string failure = body();
        std::fprintf(stderr, "%s\n", failure.empty() ? "ok" : failure.c_str());
        std::fflush(stderr);
        _exit(failure.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "ok");
}

}  // namespace veilora::shell::gtk
