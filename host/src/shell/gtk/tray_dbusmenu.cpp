// The tray menu as a com.canonical.dbusmenu layout: a root (id 0) holding the
// items, numbered 1, 2, 3, ... depth first (a submenu's items follow it).
// Check and radio items carry dbusmenu's toggle type and state; a submenu
// says it displays children.
#include <algorithm>

#include "tray_internal.hpp"

namespace veilora::shell::gtk::tray_detail {

// Flattens a nested menu into a vector of nodes whose index is the item's id, then answers
// dbusmenu queries from it as GVariants. The constructor puts the root in first and add_children
// walks the items recursively; no other method changes the nodes. The queries layout,
// group_properties and property all take their values from properties, which builds one node's
// dictionary, filtered by the names asked for. An underscore in a label is doubled on the way out,
// so "a_b" is sent as "a__b".
std::string dbusmenu_label(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

MenuLayout::MenuLayout(const Menu& menu, int revision) : revision_(revision) {
  nodes_.push_back(Node{});
  add_children(ROOT, menu.items);
}

// For items A, S (holding B and C) and D the ids are A=1, S=2, B=3, C=4, D=5; the root then lists
// 1, 2, 5 and S lists 3, 4.
void MenuLayout::add_children(int parent, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    const int id = static_cast<int>(nodes_.size());
    Node node;
    node.item = item;
    // The tree lives in Node::children as ids, so the copied item drops its own subtree.
    node.item.children.clear();
    nodes_.push_back(std::move(node));
    // The parent is looked up by index each time, since push_back may have moved the nodes.
    nodes_[static_cast<std::size_t>(parent)].children.push_back(id);
    add_children(id, item.children);
  }
}

const MenuItem* MenuLayout::item(int id) const {
  if (id < 1 || static_cast<std::size_t>(id) >= nodes_.size()) return nullptr;
  return &nodes_[static_cast<std::size_t>(id)].item;
}

bool MenuLayout::has_children(int id) const {
  return has(id) && !nodes_[static_cast<std::size_t>(id)].children.empty();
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
    // there is no shortcut or icon to describe.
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
    const bool toggles = entry->kind == MenuItemKind::Check || entry->kind == MenuItemKind::Radio;
    if (toggles && wanted("toggle-type")) {
      g_variant_builder_add(&builder, "{sv}", "toggle-type",
                            g_variant_new_string(entry->kind == MenuItemKind::Check ? "checkmark" : "radio"));
    }
    if (toggles && wanted("toggle-state")) {
      g_variant_builder_add(&builder, "{sv}", "toggle-state", g_variant_new_int32(entry->checked ? 1 : 0));
    }
    if (entry->kind == MenuItemKind::Submenu && wanted("children-display")) {
      g_variant_builder_add(&builder, "{sv}", "children-display", g_variant_new_string("submenu"));
    }
  }
  return g_variant_builder_end(&builder);
}

GVariant* MenuLayout::layout(int id, int depth, const std::vector<std::string>& names) const {
  if (!has(id)) return nullptr;
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // Depth 0 still gives the node and its properties, with an empty child list. A start of -1 only
  // moves further from 0, so the recursion ends at the leaves.
  if (depth != 0) {
    for (int child : nodes_[static_cast<std::size_t>(id)].children) {
      g_variant_builder_add(&children, "v", layout(child, depth - 1, names));
    }
  }
  return g_variant_new("(i@a{sv}@av)", id, properties(id, names), g_variant_builder_end(&children));
}

GVariant* MenuLayout::group_properties(const std::vector<int>& ids,
                                       const std::vector<std::string>& names) const {
  std::vector<int> chosen = ids;
  if (chosen.empty()) {
    // The root's id 0 is among them.
    for (std::size_t i = 0; i < nodes_.size(); ++i) chosen.push_back(static_cast<int>(i));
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
  // The dictionary comes back floating, so it is sunk here to be released on return; the looked-up
  // value has its own reference. The name always makes a list of one, so it never means "every
  // property".
  g_autoptr(GVariant) all = g_variant_ref_sink(properties(id, {name}));
  return g_variant_lookup_value(all, name.c_str(), nullptr);
}

}  // namespace veilora::shell::gtk::tray_detail
