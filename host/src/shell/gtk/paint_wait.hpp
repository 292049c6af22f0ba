#pragma once
// Waiting until a window has put its present content on the screen.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace veilora::shell::gtk {

// Calls `done` once `window` is mapped, its web view's size has settled, the
// web process has drawn the page at that size (it answered a snapshot of
// it) and the window has painted twice since, so what the page shows has
// reached the screen; also when the window goes away first.
void wait_painted(GtkWindow* window, WebKitWebView* view, std::function<void()> done);

}  // namespace veilora::shell::gtk
