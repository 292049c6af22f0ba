#include "identity.hpp"

#include <array>

#include "identity_config.hpp"

extern const unsigned char veilora_page_br[];
extern const std::size_t veilora_page_br_size;

// icon_sizes.inc holds one VEILORA_ICON(size) for each size the build embeds.
#define VEILORA_ICON(n)                          \
  extern const unsigned char veilora_icon_##n[]; \
  extern const std::size_t veilora_icon_##n##_size;
#include "icon_sizes.inc"
#undef VEILORA_ICON

namespace veilora {

shell::Identity identity() {
  return {VEILORA_PRODUCT_NAME, VEILORA_VERSION, VEILORA_IDENTIFIER, VEILORA_DESCRIPTION,
          VEILORA_PACKAGE_NAME};
}

shell::Origin origin() {
  return {std::string(ORIGIN_SCHEME), std::string(ORIGIN_HOST)};
}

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
#define VEILORA_ICON(n) {n, veilora_icon_##n, veilora_icon_##n##_size},
#include "icon_sizes.inc"
#undef VEILORA_ICON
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
