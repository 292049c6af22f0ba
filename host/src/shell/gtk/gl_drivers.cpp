#include "gl_drivers.hpp"

#include <dlfcn.h>
#include <glib.h>

#include <optional>
#include <string>

#include "compositing.hpp"

namespace veilora::shell::gtk {
namespace {

// libEGL is GL's vendor-neutral dispatcher (glvnd): it reads the vendor list
// once, on its first call, from this variable when it is set (an empty value
// names no vendor), else from the JSON files in its vendor folders.
constexpr const char* VENDOR_FILES = "__EGL_VENDOR_LIBRARY_FILENAMES";
constexpr int EGL_EXTENSIONS_NAME = 0x3055;  // EGL_EXTENSIONS

using QueryString = const char* (*)(void* display, int name);

constexpr const char* GDK_GL_FLAGS = "GDK_GL";

}  // namespace

bool paints_in_software_on_any_display() {
  GraphicsFacts best_case = read_graphics_facts();
  best_case.direct_rendering = gpu_render_node_exists();
  return !use_accelerated_compositing(best_case);
}

void keep_gdk_off_gl() {
  g_setenv(GDK_GL_FLAGS, "disable", FALSE);
}

bool keep_gl_drivers_out_of_this_process() {
  // Already in the process through WebKit's own dependencies; never loaded
  // here for its own sake.
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (!egl) return false;
  auto query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"));
  if (!query) {
    dlclose(egl);
    return false;
  }
  std::optional<std::string> saved;
  if (const char* value = g_getenv(VENDOR_FILES)) saved = value;
  g_setenv(VENDOR_FILES, "", TRUE);
  // The client extensions of no display: the first call that makes libEGL
  // load its vendors. With none, it answers an empty list.
  const char* extensions = query(nullptr, EGL_EXTENSIONS_NAME);
  if (saved) {
    g_setenv(VENDOR_FILES, saved->c_str(), TRUE);
  } else {
    g_unsetenv(VENDOR_FILES);
  }
  dlclose(egl);
  return extensions != nullptr && *extensions == '\0';
}

}  // namespace veilora::shell::gtk
