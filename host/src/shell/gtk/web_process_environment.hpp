#pragma once
// Settings the web process takes from the environment it inherits from this
// process: written before the web context starts one, so a value set from
// outside (for trying another one) wins.

#include <span>

namespace veilora::shell::gtk {

struct EnvironmentDefault {
  const char* name;
  const char* value;
};

// The garbage collector marks on one thread. The page's heap is a few
// megabytes; with the default of one marker per core (up to eight), every
// collection, even one of an idle lock screen, starts seven helper threads and
// wakes each of them many times (about 150 wakeups a collection) to share work
// that takes one thread well under a millisecond.
inline constexpr EnvironmentDefault WEB_PROCESS_ENVIRONMENT[] = {
    {"JSC_numberOfGCMarkers", "1"},
};

// Sets each variable of `defaults` that the environment does not hold yet.
void apply_environment_defaults(std::span<const EnvironmentDefault> defaults = WEB_PROCESS_ENVIRONMENT);

}  // namespace veilora::shell::gtk
