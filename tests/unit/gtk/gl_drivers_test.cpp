// The UI process's EGL left without vendors on the software-painting path.
#include "gl_drivers.hpp"

#include "compositing.hpp"
#include "fresh_process.hpp"
#include "scoped_variable.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <glib.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace veilora::shell::gtk {
namespace {

// Checks against the real libEGL that a process can be left with no EGL vendors while its
// environment reads as before. libEGL settles its vendors once per process, so the two tests that
// touch it run their bodies in fresh processes, where a returned text is the failure and an empty
// string a pass. The other tests work on environment variables alone and stay in the test process,
// with ScopedVariable putting the old values back.
constexpr const char* VENDOR_FILES = "__EGL_VENDOR_LIBRARY_FILENAMES";
constexpr int EGL_EXTENSIONS_NAME = 0x3055;

using testing::ScopedVariable;
using GetDisplay = void* (*)(void* native);
using QueryString = const char* (*)(void* display, int name);

// Searches the whole map as one text, so part of a file name is enough and a versioned library
// matches too.
bool maps(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(name) != std::string::npos;
}

std::string driver_mapped() {
  for (const char* driver : {"libEGL_mesa", "swrast_dri", "libLLVM"}) {
    if (maps(driver)) return driver;
  }
  return {};
}

// As WebKit's own dependencies bring it into the process.
void* load_egl() {
  return dlopen("libEGL.so.1", RTLD_NOW);
}

TEST(GlDrivers, DisplaysFailWithoutADriverAndTheEnvironmentIsKept) {
  struct Case {
    const char* name;
    std::optional<std::string> preset;
  };
  const Case cases[] = {
      {"variable unset", std::nullopt},
      {"variable set by the user", std::string("/usr/share/glvnd/egl_vendor.d/50_mesa.json")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    in_fresh_process([&c]() -> std::string {
      void* egl = load_egl();
      if (!egl) return "libEGL.so.1 cannot be loaded";
      // The variable is put in place before the first EGL call, while the choice of vendors is
      // still open.
      if (c.preset) {
        g_setenv(VENDOR_FILES, c.preset->c_str(), TRUE);
      } else {
        g_unsetenv(VENDOR_FILES);
      }
      if (!keep_gl_drivers_out_of_this_process()) return "libEGL was not settled";
      const char* now = g_getenv(VENDOR_FILES);
      // A preset must still be there with the same text, and an unset variable must still be
      // unset. The null check comes first because a string cannot be compared with a null pointer.
      if (c.preset ? !now || *c.preset != now : now != nullptr) {
        return std::string("the environment changed: ") + (now ? now : "(unset)");
      }
      auto get_display = reinterpret_cast<GetDisplay>(dlsym(egl, "eglGetDisplay"));
      if (!get_display) return "no eglGetDisplay";
      // A null native display asks for the default one, and a null answer means that EGL could
      // offer none.
      if (get_display(nullptr) != nullptr) return "the default display was still made";
      if (std::string driver = driver_mapped(); !driver.empty()) return driver + " is mapped";
      return {};
    });
  }
}

TEST(GlDrivers, VendorsAlreadyChosenAreLeftAsTheyAre) {
  in_fresh_process([]() -> std::string {
    void* egl = load_egl();
    if (!egl) return "libEGL.so.1 cannot be loaded";
    g_unsetenv(VENDOR_FILES);
    auto query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"));
    // Asking for the extensions without a display makes libEGL load its vendors, which settles the
    // choice before the call under test.
    const char* before = query ? query(nullptr, EGL_EXTENSIONS_NAME) : nullptr;
    if (!before || !*before) return "no EGL vendor on this machine to begin with";
    if (keep_gl_drivers_out_of_this_process()) return "reported settled although the vendors were chosen";
    if (g_getenv(VENDOR_FILES) != nullptr) return "the variable was left set";
    auto get_display = reinterpret_cast<GetDisplay>(dlsym(egl, "eglGetDisplay"));
    if (!get_display || get_display(nullptr) == nullptr) return "the vendors chosen before no longer answer";
    return {};
  });
}

TEST(GlDrivers, GdkIsKeptOffGlUnlessGdkGlIsSetFromOutside) {
  struct Case {
    const char* name;
    const char* preset;
    const char* after;
  };
  const Case cases[] = {
      {"unset", nullptr, "disable"},
      {"set from outside", "always", "always"},
  };
  for (const Case& c : cases) {
    // keep_gdk_off_gl() writes the variable itself; the scope's end undoes that as well, so one
    // case cannot leak into the next.
    ScopedVariable flags("GDK_GL", c.preset);
    keep_gdk_off_gl();
    EXPECT_STREQ(g_getenv("GDK_GL"), c.after) << c.name;
  }
}

TEST(GlDrivers, SoftwarePaintingIsCertainBeforeTheDisplayOnlyWhereTheChoiceSaysSo) {
  struct Case {
    const char* name;
    const char* disable_compositing;
    const char* software_gl;
    bool certain;
  };
  // The last case depends on the machine, so its expected answer is taken from the machine.
  const bool no_gpu = !gpu_render_node_exists();
  // In the third case both variables are set: compositing asked for with "0" outweighs software GL
  // asked for with "1".
  const Case cases[] = {
      {"compositing turned off from outside", "1", nullptr, true},
      {"software GL asked for", nullptr, "1", true},
      {"compositing asked for from outside", "0", "1", false},
      {"nothing asked: only without a GPU render node", nullptr, nullptr, no_gpu},
  };
  for (const Case& c : cases) {
    ScopedVariable compositing("WEBKIT_DISABLE_COMPOSITING_MODE", c.disable_compositing);
    ScopedVariable software("LIBGL_ALWAYS_SOFTWARE", c.software_gl);
    EXPECT_EQ(paints_in_software_on_any_display(), c.certain) << c.name;
  }
}

}  // namespace
}  // namespace veilora::shell::gtk
