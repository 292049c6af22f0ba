// Libraries loaded first, on their own, and handed to WebKit's processes.
#include "load_order.hpp"

#include "fresh_process.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace veilora::shell::gtk {
namespace {

// Checks that chosen libraries are loaded ahead of WebKit and named in LD_PRELOAD for the
// processes started later. load_first() skips the names it cannot load and appends the full paths
// of the others to what the variable holds. Loads and environment changes last as long as the
// process, so each call to it runs in a fresh one.
constexpr const char* MISSING = "libveilora-no-such-library.so.1";

std::string preload() {
  const char* value = std::getenv("LD_PRELOAD");
  return value ? value : "(unset)";
}

TEST(LoadOrder, WebKitsSelfBindingLibrariesAreOnThisSystem) {
  // Were one renamed, loading it first would quietly stop paying off.
  for (const char* soname : SELF_BINDING_LIBRARIES) {
    // RTLD_NOLOAD only finds a copy that is already in the process; the second call does the
    // loading.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (!handle) handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << soname;
  }
}

TEST(LoadOrder, LoadedLibrariesJoinLdPreloadAfterWhatItHolds) {
  struct Case {
    const char* name;
    const char* before;
    const char* expected_prefix;
  };
  const Case cases[] = {
      {"LD_PRELOAD unset", nullptr, ""},
      {"LD_PRELOAD empty", "", ""},
      {"LD_PRELOAD set by the user", "/usr/lib/user-choice.so", "/usr/lib/user-choice.so:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    in_fresh_process([&c]() -> std::string {
      if (c.before) {
        ::setenv("LD_PRELOAD", c.before, 1);
      } else {
        ::unsetenv("LD_PRELOAD");
      }
      // The missing name comes first, so a failure is also shown not to stop the rest.
      const auto loaded = load_first({MISSING, "libflite_cmu_time_awb.so.1"});
      if (loaded.size() != 1 || loaded[0].front() != '/' ||
          loaded[0].find("libflite_cmu_time_awb.so.1") == std::string::npos) {
        return "expected the voice library alone, by its full path";
      }
      if (!dlopen("libflite_cmu_time_awb.so.1", RTLD_NOW | RTLD_NOLOAD)) return "not loaded";
      // An empty prefix means the path stands alone, without a leading colon, for both the unset
      // and the empty variable.
      if (preload() != std::string(c.expected_prefix) + loaded[0]) return "LD_PRELOAD is " + preload();
      return {};
    });
  }
}

TEST(LoadOrder, NothingLoadedLeavesTheEnvironmentAlone) {
  in_fresh_process([]() -> std::string {
    ::unsetenv("LD_PRELOAD");
    if (!load_first({MISSING}).empty()) return "a missing library was reported loaded";
    if (std::getenv("LD_PRELOAD")) return "LD_PRELOAD was set: " + preload();
    return {};
  });
}

}  // namespace
}  // namespace veilora::shell::gtk
