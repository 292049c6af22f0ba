// The program's identity and its built-in icon.
#include <gtest/gtest.h>

#include "identity.hpp"
#include "identity_config.hpp"

namespace veilora {
namespace {

TEST(Identity, IsTheProgramsOwn) {
  auto id = identity();
  EXPECT_EQ(id.product_name, "Veilora");
  EXPECT_EQ(id.identifier, "com.ostrel.veilora");
  EXPECT_EQ(id.description, "Veilora - local desktop lock screen widget");
  EXPECT_EQ(id.package_name, "veilora");
  EXPECT_EQ(origin().str(), "veilora://app");
}

TEST(Identity, TheVersionTextAndItsNumbersAgree) {
  // The text goes into the package information, the numbers into the
  // executable's version resource: both must name one version.
  EXPECT_EQ(identity().version, std::to_string(VEILORA_VERSION_MAJOR) + "." +
                                    std::to_string(VEILORA_VERSION_MINOR) + "." +
                                    std::to_string(VEILORA_VERSION_PATCH));
}

TEST(Identity, TheDefaultIconHasTheSevenSquareSizes) {
  auto icon = default_icon();
  std::vector<int> sizes;
  for (const auto& image : icon.images) {
    EXPECT_EQ(image.width, image.height);
    EXPECT_EQ(image.rgba.size(), static_cast<std::size_t>(image.width * image.height * 4));
    sizes.push_back(image.width);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

}  // namespace
}  // namespace veilora
