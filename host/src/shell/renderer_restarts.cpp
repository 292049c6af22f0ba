/*
 * Counts renderer ends that follow closely on a reload and turns the count into a wait.
 */
#include "renderer_restarts.hpp"

#include <algorithm>

namespace veilora::shell {

RendererRestarts::Delay RendererRestarts::delay_after_end(Clock::time_point now) {
  const bool soon_after_reload = streak_ > 0 && now - reload_at_ < QUIET;
  streak_ = soon_after_reload ? streak_ + 1 : 1;
  Delay delay{0};
  if (streak_ > 1) {
    // 1 s, 2 s, 4 s, ... without overflowing the shift.
    const int doublings = std::min(streak_ - 2, 16);
    // A streak of 2 waits 1 s and 7 waits 32 s; 8 would give 64 s and is held to 60.
    delay = std::min(LONGEST_WAIT, Delay(FIRST_WAIT.count() << doublings));
  }
  // The planned reload time is stored, so the wait itself never counts as quiet time.
  reload_at_ = now + delay;
  return delay;
}

std::string RendererRestarts::report(std::string_view why, Delay delay) {
  std::string line = "the page's renderer ";
  line += why;
  line += "; loading the page again";
  if (delay.count() > 0) {
    // Rounds up, so 1 ms reads as 1 s.
    const auto whole = (delay.count() + 999) / 1000;
    line += " in " + std::to_string(whole) + " s";
  }
  return line;
}

}  // namespace veilora::shell
