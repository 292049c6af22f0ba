#include "activation.hpp"

#include <string>

#include "main_window.hpp"
#include "lock_policy.hpp"
#include "page_bridge.hpp"
#include "window_failures.hpp"

namespace veilora {

void show_main_window(shell::App& app) {
  // A window left on another desktop would otherwise only ask for attention.
  on_main_window(app, [](shell::Window& w) {
    window_failures().note("move to current desktop", w.move_to_current_desktop());
  });
  on_main_window(app, [](shell::Window& w) { run_window_op(w, WindowOp::Show); });
  on_main_window(app, [](shell::Window& w) { run_window_op(w, WindowOp::Unminimize); });
  on_main_window(app, [](shell::Window& w) { run_window_op(w, WindowOp::Focus); });
}

void lock_now(shell::App& app) {
  show_main_window(app);
  // A dialog the page has open holds its script: the trigger would wait for
  // whatever answer the dialog gets. Cancelled first, the lock comes at once.
  on_main_window(
      app, [](shell::Window& w) { window_failures().note("dismiss page dialog", w.dismiss_page_dialog()); });
  on_main_window(app, [](shell::Window& w) {
    window_failures().note("lock trigger", w.eval(std::string(LOCK_TRIGGER_SCRIPT)));
  });
}

}  // namespace veilora
