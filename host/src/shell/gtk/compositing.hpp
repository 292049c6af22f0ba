#pragma once
// Whether the web view composites its layers with the GPU. Composited, the
// lock screen draws as its styles say (the keypad panel's frosted glass needs
// it) and fades and opacity changes only recomposite layers; painted in
// software, every change repaints the whole screen on the web process's main
// thread (most of it the workspace's blurred card shadows under the mask),
// but no GL stack is needed. On a GPU compositing is cheap; with Mesa's
// software rasterizer (no GPU, a virtual X server) a composited frame costs
// about twice the CPU of a software repaint, most of it the two backdrop
// blurs, and it takes the program's memory up by more than half.

#include <optional>
#include <string>

namespace veilora::shell::gtk {

// What start-up can learn about the graphics stack without loading it.
struct GraphicsFacts {
  // WEBKIT_DISABLE_COMPOSITING_MODE as found in the environment: an explicit
  // choice from outside, which wins ("0" composites, anything else does not).
  std::optional<std::string> disable_compositing;
  // LIBGL_ALWAYS_SOFTWARE asks Mesa for its software rasterizer.
  bool software_gl_requested = false;
  // The X server offers direct rendering (DRI3) and a GPU render node exists.
  bool direct_rendering = false;
};

bool use_accelerated_compositing(const GraphicsFacts& facts);

// Whether a composited web view should have Skia paint its layers on the CPU
// rather than through GL. Without a GPU, GL is Mesa's software rasterizer:
// painting through it costs more than painting on the CPU, and its many
// shaders, compiled on first use, hold the first locked frame back by
// seconds. The compositor still blends the layers (and blurs the panel's
// backdrop) with GL.
bool use_cpu_painting(const GraphicsFacts& facts);

// Reads the facts from the environment, /dev/dri and GDK's X display (none
// before GTK is initialized).
GraphicsFacts read_graphics_facts();

// A GPU render node (/dev/dri/renderD*) exists: without one the web view
// paints in software whatever the X server offers.
bool gpu_render_node_exists();

}  // namespace veilora::shell::gtk
