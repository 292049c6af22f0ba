#pragma once
// When the page's renderer ends, the host loads the page again, which comes
// back in the state it stored (locked when it was). A renderer that keeps
// ending is not reloaded in a tight loop: each end soon after a reload waits
// twice as long as the one before, up to a minute.

#include <chrono>
#include <string>
#include <string_view>

namespace veilora::shell {

class RendererRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  using Delay = std::chrono::milliseconds;

  // A renderer that lived this long after its reload starts the count anew.
  static constexpr Delay QUIET{60'000};
  static constexpr Delay FIRST_WAIT{1'000};
  static constexpr Delay LONGEST_WAIT{60'000};

  // The renderer ended at `now`: how long to wait before loading the page
  // again. Nothing for the first end, or the first after a quiet time.
  Delay delay_after_end(Clock::time_point now);

  // The one standard-error line for an end, without the line feed.
  static std::string report(std::string_view why, Delay delay);

 private:
  int streak_ = 0;
  Clock::time_point reload_at_{};
};

}  // namespace veilora::shell
