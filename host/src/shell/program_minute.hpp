#pragma once
// How long the program's minute is: a minute, except in the inspection
// build, where $VEILORA_INSPECT_MINUTE_MS may shorten it for the tests.
// Inline, so that each backend's inspection build reads it as it is built.

#include <chrono>
#include <cstdlib>

namespace veilora::shell {

inline std::chrono::milliseconds in_program_minutes(std::chrono::milliseconds after) {
#if defined(VEILORA_INSPECT)
  if (const char* minute = std::getenv("VEILORA_INSPECT_MINUTE_MS"); minute && *minute) {
    const long long ms = std::atoll(minute);
    if (ms > 0) return std::chrono::milliseconds(after.count() * ms / 60'000);
  }
#endif
  return after;
}

}  // namespace veilora::shell
