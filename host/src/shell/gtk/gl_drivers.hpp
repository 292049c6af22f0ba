#pragma once
// Keeps the GL drivers out of the UI process when the web view paints in
// software.
//
// Two parts of this process would load Mesa's driver with LLVM (about 10 MiB
// of private memory and some 50 ms each where there is no GPU) though nothing
// here draws with GL then:
// - GDK, opening the X display, probes GLX to choose its visuals for GL (the
//   first GTK program on an X server does; it leaves its choice on the root
//   window for the next ones);
// - WebKit's UI side opens an EGL display while it starts a web process, to
//   tell it which DMA-BUF formats a composited frame may use.
// The web process keeps its own EGL display: WebKit requires one there.

#include <optional>
#include <string>

namespace veilora::shell::gtk {

// The web view will paint in software on any X display: the drawing-mode
// choice says so even granting the display direct rendering (no GPU render
// node, or software painting asked for). Known before GTK opens the display.
bool paints_in_software_on_any_display();

// While it lives, GDK opening a display leaves GL alone (GDK_GL=disable),
// unless GDK_GL is set from outside. The environment is put back afterwards,
// so no process started later inherits it.
class GdkWithoutGl {
 public:
  GdkWithoutGl();
  ~GdkWithoutGl();
  GdkWithoutGl(const GdkWithoutGl&) = delete;
  GdkWithoutGl& operator=(const GdkWithoutGl&) = delete;

 private:
  bool set_here_ = false;
};

// Makes libEGL settle on an empty vendor list for this process, so every EGL
// display asked for here fails at once without loading a driver. The
// environment is left as it was, so a web process started now or after a
// crash finds the drivers as usual. Call it before anything of WebKit runs,
// and only on the software-painting path. Returns whether libEGL was there to
// be settled (false also when it had already chosen its vendors).
bool keep_gl_drivers_out_of_this_process();

}  // namespace veilora::shell::gtk
