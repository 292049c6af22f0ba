#pragma once
// The web process's allocator hands memory it no longer uses back to the
// system from a thread of its own, the scavenger. Once woken by fresh
// allocations it looks again every 100 ms until nothing is left to hand
// back: on the idle lock screen, whose clock allocates a little every second,
// that thread alone wakes three to five times a second in bursts of ten. A
// period of one second still hands the memory back, a second or so later,
// with a tenth of the wakeups.

#include <atomic>

namespace veilora::shell::gtk {

inline constexpr double SCAVENGER_PERIOD_MS = 1000.0;
// The allocator's own variable: a double, in milliseconds.
inline constexpr const char* SCAVENGER_PERIOD_SYMBOL = "pas_scavenger_period_in_milliseconds";

// Lengthens the allocator's period, held in `period`, to SCAVENGER_PERIOD_MS.
// Only a value that reads as a plausible period (a millisecond to a
// minute) is changed: anything else means the variable is not what this
// expects, and it is left alone. Returns whether it changed the value.
inline bool lengthen_scavenger_period(double& period) {
  std::atomic_ref<double> shared(period);  // the scavenger reads it meanwhile
  const double now = shared.load(std::memory_order_relaxed);
  if (!(now >= 1.0 && now <= 60000.0) || now >= SCAVENGER_PERIOD_MS) return false;
  shared.store(SCAVENGER_PERIOD_MS, std::memory_order_relaxed);
  return true;
}

}  // namespace veilora::shell::gtk
