#pragma once
// Owned references to GLib objects that have no g_autoptr of their own (the
// WebKit types), and for members, where g_autoptr cannot be used.

#include <glib-object.h>

#include <memory>

namespace veilora::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// One reference to a GObject, dropped with g_object_unref.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Owns `object`, taking the floating reference of a new widget or a
// reference of its own.
template <class T>
GObjectPtr<T> sink(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

}  // namespace veilora::shell::gtk
