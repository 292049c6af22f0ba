#include "activation.hpp"

#include <string>

#include "lock_policy.hpp"
#include "main_window.hpp"
#include "page_bridge.hpp"
#include "window_failures.hpp"

namespace veilora {
namespace {

void bring_forward(shell::App& app) {
  // A window left on another desktop would otherwise only ask for attention.
  on_main_window(app, [](shell::Window& w) {
    window_failures().note("move to current desktop", w.move_to_current_desktop());
  });
  on_main_window(app, [](shell::Window& w) { run_window_op(w, WindowOp::Show); });
  on_main_window(app, [](shell::Window& w) { run_window_op(w, WindowOp::Unminimize); });
  on_main_window(app, [](shell::Window& w) { run_window_op(w, WindowOp::Focus); });
}

void cover_out_of_view(shell::App& app, shell::Rgb colour) {
  on_main_window(app, [colour](shell::Window& w) {
    window_failures().note("cover", w.cover_until_painted(colour, shell::CoverScope::OutOfView));
  });
}

}  // namespace

void show_main_window(shell::App& app) {
  // Whatever the page last drew may be stale (from before a lock) or gone:
  // a window out of view comes back covered until its page has drawn again.
  cover_out_of_view(app, main_lock_keeper().locked() ? MASK_COVER : PAGE_COVER);
  bring_forward(app);
}

void lock_now(shell::App& app) {
  // A dialog the page has open holds its script: the trigger would wait for
  // whatever answer the dialog gets. Cancelled first, the lock comes at once.
  on_main_window(
      app, [](shell::Window& w) { window_failures().note("dismiss page dialog", w.dismiss_page_dialog()); });
  // The page locks first, where the window is: its report takes the window
  // to full screen and on top and shows it there, covered in the mask's
  // colour until the locked page has drawn. Only then is the window brought
  // forward, which changes nothing more on a locked one; a page that did not
  // lock (locked already, still loading) is brought forward as it is.
  cover_out_of_view(app, MASK_COVER);
  on_main_window(app, [&app](shell::Window& w) {
    const Status evaluated = w.eval_then(std::string(LOCK_TRIGGER_SCRIPT), [&app] { bring_forward(app); });
    window_failures().note("lock trigger", evaluated);
    if (!evaluated) bring_forward(app);
  });
}

}  // namespace veilora
