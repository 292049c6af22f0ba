// Defaults for the web process's environment: set where missing, never over
// a value given from outside.
#include "web_process_environment.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <string>

namespace veilora::shell::gtk {
namespace {

TEST(WebProcessEnvironment, DefaultsFillOnlyWhatIsMissing) {
  struct Case {
    const char* name;
    const char* outside;  // nullptr: not in the environment
    const char* expected;
  };
  const Case cases[] = {
      {"VEILORA_TEST_DEFAULT_MISSING", nullptr, "1"},
      {"VEILORA_TEST_DEFAULT_GIVEN", "8", "8"},
      {"VEILORA_TEST_DEFAULT_EMPTY", "", ""},
  };
  EnvironmentDefault defaults[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); ++i) {
    g_unsetenv(cases[i].name);
    if (cases[i].outside) g_setenv(cases[i].name, cases[i].outside, TRUE);
    defaults[i] = {cases[i].name, "1"};
  }

  apply_environment_defaults(defaults);
  apply_environment_defaults(defaults);  // again: nothing changes

  for (const Case& c : cases) {
    const char* now = g_getenv(c.name);
    ASSERT_NE(now, nullptr) << c.name;
    EXPECT_EQ(std::string(now), c.expected) << c.name;
    g_unsetenv(c.name);
  }
}

}  // namespace
}  // namespace veilora::shell::gtk
