#include "activation.hpp"

#include <string>

#include "main_window.hpp"

namespace veilora {
namespace {

// Runs `step` on the main window now when on the UI thread, else posts it.
// Each step looks the window up itself, so a window that went away in between
// is simply skipped.
template <class Step>
void on_main_window(shell::App& app, Step step) {
  auto run = [&app, step] {
    if (shell::Window* window = app.find_window(MAIN_WINDOW_LABEL)) step(*window);
  };
  if (app.on_ui_thread()) {
    run();
  } else {
    app.post(run);
  }
}

}  // namespace

void show_main_window(shell::App& app) {
  on_main_window(app, [](shell::Window& w) { (void)w.show(); });
  on_main_window(app, [](shell::Window& w) { (void)w.unminimize(); });
  on_main_window(app, [](shell::Window& w) { (void)w.focus(); });
}

void lock_now(shell::App& app) {
  show_main_window(app);
  on_main_window(app, [](shell::Window& w) { (void)w.eval(std::string(LOCK_TRIGGER_SCRIPT)); });
}

}  // namespace veilora
