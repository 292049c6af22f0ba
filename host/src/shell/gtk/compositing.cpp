/*
 * Decides how the web view draws, from two environment variables, the X display and the GPU device
 * folder. read_graphics_facts() gathers the facts, and the two decision functions depend on
 * nothing else.
 */
#include "compositing.hpp"

#include <gdk/gdkx.h>
#include <glib.h>

#include <cstring>
#include <filesystem>

namespace veilora::shell::gtk {

bool use_accelerated_compositing(const GraphicsFacts& facts) {
  if (facts.disable_compositing) return *facts.disable_compositing == "0";
  if (facts.software_gl_requested) return false;
  return facts.direct_rendering;
}

bool use_cpu_painting(const GraphicsFacts& facts) {
  // True only when "0" forced compositing on despite software GL or no direct rendering; otherwise
  // compositing already implies a usable GPU.
  return use_accelerated_compositing(facts) && (facts.software_gl_requested || !facts.direct_rendering);
}

bool gpu_render_node_exists() {
  // With the error code, a missing folder gives an empty range and so false, not an exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

GraphicsFacts read_graphics_facts() {
  GraphicsFacts facts;
  if (const char* value = g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE")) facts.disable_compositing = value;
  if (const char* value = g_getenv("LIBGL_ALWAYS_SOFTWARE")) {
    facts.software_gl_requested = *value && std::strcmp(value, "0") != 0 && std::strcmp(value, "false") != 0;
  }
  int opcode = 0, event = 0, error = 0;
  GdkDisplay* display = gdk_display_get_default();
  const bool dri3 = display && GDK_IS_X11_DISPLAY(display) &&
                    XQueryExtension(GDK_DISPLAY_XDISPLAY(display), "DRI3", &opcode, &event, &error);
  facts.direct_rendering = dri3 && gpu_render_node_exists();
  return facts;
}

}  // namespace veilora::shell::gtk
