// The tray icon's images: D-Bus pixmaps and pixbufs from the shell's RGBA.
#include <algorithm>

#include "tray_internal.hpp"

namespace veilora::shell::gtk::tray_detail {

// Checks the tray icon's images and converts them for two uses: an array of pixmaps for D-Bus and
// a GdkPixbuf of a wanted size. For the array, each image kept has its bytes reordered, so the
// RGBA pixel 10, 20, 30, 255 becomes 255, 10, 20, 30.
std::vector<std::uint8_t> argb32_network_order(const Image& image) {
  std::vector<std::uint8_t> out(image.rgba.size());
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    out[i] = image.rgba[i + 3];
    out[i + 1] = image.rgba[i];
    out[i + 2] = image.rgba[i + 1];
    out[i + 3] = image.rgba[i + 2];
  }
  return out;
}

// A 16x16 image must have exactly 1024 bytes. The first image that breaks the rule decides the
// error.
Status check_icon(const Icon& icon) {
  if (icon.empty()) return make_error("tray icon has no image");
  for (const auto& image : icon.images) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
      return make_error("tray icon image of " + std::to_string(image.width) + "x" +
                        std::to_string(image.height) + " has " + std::to_string(image.rgba.size()) +
                        " bytes");
    }
  }
  return {};
}

GVariant* pixmap_array(const Icon& icon, int max_size) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  bool any = false;
  for (const auto& image : icon.images) {
    // Images come smallest first; the first one goes in whatever its size.
    if (any && std::max(image.width, image.height) > max_size) continue;
    std::vector<std::uint8_t> argb = argb32_network_order(image);
    // The bytes are copied into the variant, as argb ends with this pass of the loop.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", image.width, image.height, bytes);
    any = true;
  }
  return g_variant_builder_end(&builder);
}

GdkPixbuf* pixbuf_at_size(const Image& image, int size) {
  // This copies the pixels, and the pixbuf keeps the copy alive, so the result does not depend on
  // the image's lifetime.
  g_autoptr(GBytes) bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  g_autoptr(GdkPixbuf) full = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                        image.height, image.width * 4);
  // A null pixbuf is passed on to the caller, and a size of 0 or less means unscaled.
  if (!full || size <= 0 || (image.width == size && image.height == size)) return g_steal_pointer(&full);
  return gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_BILINEAR);
}

}  // namespace veilora::shell::gtk::tray_detail
