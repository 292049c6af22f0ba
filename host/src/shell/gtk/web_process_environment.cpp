/*
 * Fills gaps in this process's environment; FALSE makes g_setenv keep values already there.
 */
#include "web_process_environment.hpp"

#include <glib.h>

namespace veilora::shell::gtk {

void apply_environment_defaults(std::span<const EnvironmentDefault> defaults) {
  for (const EnvironmentDefault& entry : defaults) g_setenv(entry.name, entry.value, FALSE);
}

}  // namespace veilora::shell::gtk
