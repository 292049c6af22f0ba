#pragma once
// Keeps the GL drivers out of the UI process when the web view paints in
// software.
//
// Two parts of this process would load Mesa's driver with LLVM (about 10 MiB
// of private memory and some 50 ms each where there is no GPU) though nothing
// here draws with GL then:
// - GDK, opening the X display, probes GLX to choose its visuals for GL (the
//   first GTK program on an X server does, the web process included; it
//   leaves its choice on the root window for the next ones);
// - WebKit's UI side opens an EGL display while it starts a web process, to
//   tell it which DMA-BUF formats a composited frame may use.
// The web process keeps its own EGL display: WebKit requires one there.

namespace veilora::shell::gtk {

// The web view will paint in software on any X display: the drawing-mode
// choice says so even granting the display direct rendering (no GPU render
// node, or software painting asked for). Known before GTK opens the display.
bool paints_in_software_on_any_display();

// GDK leaves GL alone (GDK_GL=disable) in this process and in the processes
// started from it, unless GDK_GL is set from outside. The web process opens
// the X display with GTK too: on an X server where no GTK program has left
// its visual choice yet, it would make the same GLX probe. Call it before GTK
// opens the display.
void keep_gdk_off_gl();

// Makes libEGL settle on an empty vendor list for this process, so every EGL
// display asked for here fails at once without loading a driver. The
// environment is left as it was, so a web process started now or after a
// crash finds the drivers as usual. Call it before anything of WebKit runs,
// and only on the software-painting path. Returns whether libEGL was there to
// be settled (false also when it had already chosen its vendors).
bool keep_gl_drivers_out_of_this_process();

}  // namespace veilora::shell::gtk
