#include "identity.hpp"

#include <array>

#include "identity_config.hpp"

extern const unsigned char veilora_page_br[];
extern const std::size_t veilora_page_br_size;

#define VEILORA_ICON(n)                          \
  extern const unsigned char veilora_icon_##n[]; \
  extern const std::size_t veilora_icon_##n##_size;
VEILORA_ICON(16)
VEILORA_ICON(24)
VEILORA_ICON(32)
VEILORA_ICON(48)
VEILORA_ICON(64)
VEILORA_ICON(128)
VEILORA_ICON(256)
#undef VEILORA_ICON

namespace veilora {

shell::Identity identity() {
  return {VEILORA_PRODUCT_NAME, VEILORA_VERSION, VEILORA_IDENTIFIER, VEILORA_DESCRIPTION,
          VEILORA_PACKAGE_NAME};
}

shell::Origin origin() { return {std::string(ORIGIN_SCHEME), std::string(ORIGIN_HOST)}; }

std::span<const Asset> embedded_assets() {
  static const std::array<Asset, 1> table{
      Asset{PAGE_ASSET_KEY, {veilora_page_br, veilora_page_br_size}},
  };
  return table;
}

shell::Icon default_icon() {
  struct Raw {
    int size;
    const unsigned char* data;
    std::size_t length;
  };
  const Raw raws[] = {
      {16, veilora_icon_16, veilora_icon_16_size},    {24, veilora_icon_24, veilora_icon_24_size},
      {32, veilora_icon_32, veilora_icon_32_size},    {48, veilora_icon_48, veilora_icon_48_size},
      {64, veilora_icon_64, veilora_icon_64_size},    {128, veilora_icon_128, veilora_icon_128_size},
      {256, veilora_icon_256, veilora_icon_256_size},
  };
  shell::Icon icon;
  for (const auto& raw : raws) {
    // A damaged image is left out rather than shown garbled.
    if (raw.length != static_cast<std::size_t>(raw.size) * raw.size * 4) continue;
    icon.images.push_back({raw.size, raw.size, {raw.data, raw.data + raw.length}});
  }
  return icon;
}

shell::AppContext app_context() {
  shell::AppContext context;
  context.identity = identity();
  context.origin = origin();
  context.page = [](const shell::PageRequest& request) {
    return answer_page_request(embedded_assets(), request);
  };
  context.default_icon = default_icon();
  context.api_global = std::string(API_GLOBAL);
  return context;
}

}  // namespace veilora
