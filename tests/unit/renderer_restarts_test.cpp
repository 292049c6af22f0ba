// How soon the page is loaded again after its renderer ended.
#include <gtest/gtest.h>

#include <vector>

#include "shell/renderer_restarts.hpp"

namespace veilora::shell {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = RendererRestarts::Clock;

// Ends at the given times (seconds from a start), and the delays they get.
struct Case {
  const char* name;
  std::vector<double> ends;
  std::vector<long long> delays_ms;
};

TEST(RendererRestarts, DelaysGrowWhileTheRendererKeepsEndingAndResetAfterAQuietMinute) {
  const std::vector<Case> cases = {
      {"a single end reloads at once", {10}, {0}},
      {"ends far apart each reload at once", {0, 100, 200}, {0, 0, 0}},
      // Each end right after its reload waits twice as long as the last.
      {"a crash loop backs off", {0, 0.1, 1.2, 3.3, 7.4, 15.5}, {0, 1000, 2000, 4000, 8000, 16000}},
      // A minute alive after the reload counts as healthy again.
      {"quiet after the reload resets", {0, 0.1, 1.2 + 60, 1.3 + 60}, {0, 1000, 0, 1000}},
      // The quiet time counts from the reload, not from the end: a renderer
      // that ends 61 s after an end whose reload waited 32 s was alive 29 s.
      {"quiet counts from the reload",
       {0, 0.1, 1.2, 3.3, 7.4, 15.5, 31.6, 92.6},
       {0, 1000, 2000, 4000, 8000, 16000, 32000, 60000}},
  };
  for (const auto& c : cases) {
    RendererRestarts restarts;
    const Clock::time_point start{seconds(1000)};
    std::vector<long long> got;
    for (double at : c.ends) {
      got.push_back(
          restarts.delay_after_end(start + milliseconds(static_cast<long long>(at * 1000))).count());
    }
    EXPECT_EQ(got, c.delays_ms) << c.name;
  }
}

TEST(RendererRestarts, NeverWaitsLongerThanAMinuteHoweverLongTheLoop) {
  RendererRestarts restarts;
  Clock::time_point now{seconds(5)};
  for (int i = 0; i < 200; ++i) {
    const auto delay = restarts.delay_after_end(now);
    EXPECT_LE(delay, RendererRestarts::LONGEST_WAIT);
    EXPECT_GE(delay.count(), i == 0 ? 0 : 1000);
    now += delay + milliseconds(10);
  }
}

TEST(RendererRestarts, ReportsOneLineWithTheWait) {
  EXPECT_EQ(RendererRestarts::report("crashed", milliseconds(0)),
            "the page's renderer crashed; loading the page again");
  EXPECT_EQ(RendererRestarts::report("crashed", milliseconds(4000)),
            "the page's renderer crashed; loading the page again in 4 s");
}

}  // namespace
}  // namespace veilora::shell
