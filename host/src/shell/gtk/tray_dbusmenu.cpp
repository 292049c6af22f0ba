// The tray menu as a com.canonical.dbusmenu layout: a root (id 0) holding the
// items as plain, visible entries with ids 1, 2, 3, ... in order.
#include <algorithm>

#include "tray_internal.hpp"

namespace veilora::shell::gtk::tray_detail {

std::string dbusmenu_label(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

MenuLayout::MenuLayout(Menu menu) : menu_(std::move(menu)) {}

const MenuItem* MenuLayout::item(int id) const {
  if (id < 1 || static_cast<std::size_t>(id) > menu_.items.size()) return nullptr;
  return &menu_.items[id - 1];
}

GVariant* MenuLayout::properties(int id, const std::vector<std::string>& names) const {
  auto wanted = [&names](const char* name) {
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
  };
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  if (id == ROOT) {
    if (wanted("children-display")) {
      g_variant_builder_add(&builder, "{sv}", "children-display", g_variant_new_string("submenu"));
    }
  } else if (const MenuItem* entry = item(id)) {
    // The item type "standard" is the default and is therefore not sent;
    // there is no shortcut, toggle or icon to describe.
    if (wanted("label")) {
      g_variant_builder_add(&builder, "{sv}", "label",
                            g_variant_new_string(dbusmenu_label(entry->text).c_str()));
    }
    if (wanted("enabled")) {
      g_variant_builder_add(&builder, "{sv}", "enabled", g_variant_new_boolean(entry->enabled));
    }
    if (wanted("visible")) {
      g_variant_builder_add(&builder, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
  }
  return g_variant_builder_end(&builder);
}

GVariant* MenuLayout::layout(int id, int depth, const std::vector<std::string>& names) const {
  if (!has(id)) return nullptr;
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (id == ROOT && depth != 0) {
    for (std::size_t i = 1; i <= menu_.items.size(); ++i) {
      g_variant_builder_add(&children, "v", layout(static_cast<int>(i), depth - 1, names));
    }
  }
  return g_variant_new("(i@a{sv}@av)", id, properties(id, names), g_variant_builder_end(&children));
}

GVariant* MenuLayout::group_properties(const std::vector<int>& ids,
                                       const std::vector<std::string>& names) const {
  std::vector<int> chosen = ids;
  if (chosen.empty()) {
    for (std::size_t i = 0; i <= menu_.items.size(); ++i) chosen.push_back(static_cast<int>(i));
  }
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ia{sv})"));
  for (int id : chosen) {
    if (has(id)) g_variant_builder_add(&builder, "(i@a{sv})", id, properties(id, names));
  }
  return g_variant_builder_end(&builder);
}

GVariant* MenuLayout::property(int id, const std::string& name) const {
  if (!has(id)) return nullptr;
  g_autoptr(GVariant) all = g_variant_ref_sink(properties(id, {name}));
  return g_variant_lookup_value(all, name.c_str(), nullptr);
}

}  // namespace veilora::shell::gtk::tray_detail
