// The web process extension's pieces: where the host finds its folder, and
// how it lengthens the allocator's scavenger period.
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "shell/gtk/web_extension/scavenger_period.hpp"
#include "web_extensions.hpp"

namespace veilora::shell::gtk {
namespace {

// The accepted range is probed from both sides: 100 and 999 are changed, while 0.5, 1000 and
// 120000 are not. Whatever lies outside is taken for something other than a short period in
// milliseconds and must stay untouched.
TEST(ScavengerPeriod, OnlyAPlausibleShorterPeriodIsLengthened) {
  // An integer variable of the same size read as a double: a tiny number.
  const auto integer_bits = std::bit_cast<double>(std::uint64_t{300'000'000});
  struct Case {
    const char* name;
    double before;
    bool changed;
  };
  const Case cases[] = {
      {"the allocator's default", 100.0, true},
      {"any period under a second", 999.0, true},
      {"already a second", 1000.0, false},
      {"longer, chosen by someone else", 5000.0, false},
      {"zero: not a period", 0.0, false},
      {"under a millisecond", 0.5, false},
      {"negative", -100.0, false},
      {"over a minute: not a period in milliseconds", 120000.0, false},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), false},
      {"an integer's bits", integer_bits, false},
  };
  for (const Case& c : cases) {
    // A copy, because the function changes its argument in place and c.before is still needed for
    // the comparison.
    double period = c.before;
    EXPECT_EQ(lengthen_scavenger_period(period), c.changed) << c.name;
    if (c.changed) {
      EXPECT_EQ(period, SCAVENGER_PERIOD_MS) << c.name;
    } else {
      // Compares bits, not values: a NaN never equals itself, so the "not a number" case would
      // fail an ordinary comparison even when left alone.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(period), std::bit_cast<std::uint64_t>(c.before))
          << c.name << ": left alone";
    }
  }
}

TEST(WebExtensionsFolder, BesideTheModuleWhenItExists) {
  g_autofree char* root = g_dir_make_tmp("veilora-web-extensions-XXXXXX", nullptr);
  ASSERT_NE(root, nullptr);
  const std::string module = std::string(root) + "/libveilora-ui.so";
  const std::string folder = std::string(root) + "/" + WEB_EXTENSIONS_FOLDER;

  // The same module path is asked before and after the folder is made, so only the folder's
  // existence can change the answer.
  EXPECT_EQ(web_extensions_folder_beside(module), std::nullopt) << "no folder yet";
  ASSERT_EQ(g_mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(web_extensions_folder_beside(module), std::optional<std::string>(folder));
  // A bare file name gives no folder to look beside, and the working folder is not used in its
  // place.
  EXPECT_EQ(web_extensions_folder_beside("libveilora-ui.so"), std::nullopt) << "no folder in the path";

  // g_rmdir removes only empty folders, so the inner one goes first. g_autofree frees the path
  // string, not the folder.
  g_rmdir(folder.c_str());
  g_rmdir(root);
}

}  // namespace
}  // namespace veilora::shell::gtk
