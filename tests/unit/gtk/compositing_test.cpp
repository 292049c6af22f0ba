// The choice between GPU compositing and software painting for the web view.
#include "compositing.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <optional>
#include <string>

namespace veilora::shell::gtk {
namespace {

// One row of the decision table. The facts braces are filled by position: override text, software
// GL asked for, direct rendering. The two expected answers are kept apart because they can both be
// true: an override of "0" without direct rendering composites and still paints on the CPU.
struct Case {
  const char* name;
  GraphicsFacts facts;
  bool composited;
  bool cpu_painting;
};

TEST(Compositing, ChoiceFollowsTheOverrideThenTheGraphicsStack) {
  const Case cases[] = {
      {"GPU with direct rendering", {std::nullopt, false, true}, true, false},
      {"no direct rendering (virtual X server, remote display)", {std::nullopt, false, false}, false, false},
      {"software GL asked for, GPU present", {std::nullopt, true, true}, false, false},
      {"override 0 composites without a GPU, painting on the CPU",
       {std::string("0"), false, false},
       true,
       true},
      {"override 0 with software GL asked for paints on the CPU", {std::string("0"), true, true}, true, true},
      {"override 0 on a GPU paints through GL", {std::string("0"), false, true}, true, false},
      {"override 1 paints in software on a GPU", {std::string("1"), false, true}, false, false},
      {"any other override value also turns compositing off",
       {std::string("yes"), false, true},
       false,
       false},
      {"an empty override turns it off, as WebKit reads it", {std::string(""), false, true}, false, false},
  };
  // EXPECT with the row's name streamed in lets the loop go on after a failing row and says which
  // one failed.
  for (const Case& c : cases) {
    EXPECT_EQ(use_accelerated_compositing(c.facts), c.composited) << c.name;
    EXPECT_EQ(use_cpu_painting(c.facts), c.cpu_painting) << c.name;
  }
}

// Puts one environment variable back when the scope ends, also when a test returns early. The
// optional keeps "was unset" apart from "was empty". Only the name's pointer is stored, so the
// name must outlive the guard, as a string literal does.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(const char* name) : name_(name) {
    // Copied into a string because later changes to the environment can invalidate the pointer
    // g_getenv returns.
    if (const char* v = g_getenv(name)) saved_ = v;
  }
  ~EnvironmentGuard() {
    if (saved_)
      g_setenv(name_, saved_->c_str(), TRUE);
    else
      g_unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(Compositing, FactsComeFromTheEnvironment) {
  EnvironmentGuard compositing("WEBKIT_DISABLE_COMPOSITING_MODE");
  EnvironmentGuard software("LIBGL_ALWAYS_SOFTWARE");

  // Cleared only after both guards have saved the old values; in the other order they would save
  // the cleared state.
  g_unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  g_unsetenv("LIBGL_ALWAYS_SOFTWARE");
  GraphicsFacts none = read_graphics_facts();
  EXPECT_FALSE(none.disable_compositing.has_value());
  EXPECT_FALSE(none.software_gl_requested);
  EXPECT_FALSE(none.direct_rendering) << "GTK not initialized: no display, no direct rendering";

  // Stays set through both loops, so the last check also shows that changing the software GL
  // variable leaves the override alone.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "0", TRUE);
  for (const char* on : {"1", "true"}) {
    g_setenv("LIBGL_ALWAYS_SOFTWARE", on, TRUE);
    EXPECT_TRUE(read_graphics_facts().software_gl_requested) << on;
  }
  for (const char* off : {"0", "false", ""}) {
    g_setenv("LIBGL_ALWAYS_SOFTWARE", off, TRUE);
    EXPECT_FALSE(read_graphics_facts().software_gl_requested) << "'" << off << "'";
  }
  // The facts carry the raw text "0", not a decision; giving it a meaning is left to the two use_
  // functions.
  EXPECT_EQ(read_graphics_facts().disable_compositing, std::optional<std::string>("0"));
}

}  // namespace
}  // namespace veilora::shell::gtk
