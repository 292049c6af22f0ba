#pragma once
// The fake web view: the one the fake runs at a time, which the test's
// commands act on.

#include <string>
#include <vector>

#include "support.hpp"

namespace fake {

struct Scheme {
  std::string name;
  bool secure = false, authority = false;
  std::vector<std::string> origins;
};

// A new web view of the environment that registered `schemes`.
Ref<ICoreWebView2> make_web_view(std::vector<Scheme> schemes);

// Everything the controller's Close releases.
void close_web_view(ICoreWebView2* view);

// The browser process of the current environment ended: BrowserProcessExited
// follows after `exit_event_after_ms`, as the runtime tells it once every
// process is gone.
void end_browser_process(unsigned exit_event_after_ms);

// Runs one test command ({"cmd": ...}) on the current web view; records it.
json run_command(const json& command);

}  // namespace fake
