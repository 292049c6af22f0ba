#pragma once
// What fills a window's client area: its web view. The window owns it, tells
// it the client area's bounds whenever they change and passes the keyboard
// focus on to it; script evaluation goes straight to it.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/shell.hpp"

namespace veilora::shell::win32 {

class Win32App;

class Content {
 public:
  virtual ~Content() = default;
  // The parent's client area, in its client coordinates (physical pixels);
  // called once after creation and on every change of size or DPI.
  virtual void set_bounds(const RECT& client) = 0;
  // The window received the keyboard focus.
  virtual void take_focus() {}
  // The window is seen (shown and not minimized), or not.
  virtual void set_visible(bool /*visible*/) {}
  // The window moved on the screen.
  virtual void parent_moved() {}
  // Runs `script` in the top document; fire and forget.
  virtual Status eval(const std::string& script) = 0;
  // Runs `script`, then `done` once the page has run it; by default at once,
  // from the message loop, for content that runs scripts as they come.
  virtual Status eval_then(const std::string& script, std::function<void()> done, shell::App& app);
  // `done` once the page has run every script given it so far (a round trip
  // to its renderer); by default at once, from the message loop.
  virtual Status after_scripts(std::function<void()> done, shell::App& app);
  // Answers a dialog the page has open as cancelled; nothing when none is.
  virtual Status dismiss_page_dialog() = 0;
};

// The web view for the window `parent`, made from `config` (start address,
// initialization scripts). The one place that decides which web-view
// runtime serves: when there is none, the user is told so (the modal task
// dialog) and the error is returned after it is dismissed.
Result<std::unique_ptr<Content>> create_web_content(Win32App& app, HWND parent,
                                                    const shell::WindowConfig& config);

}  // namespace veilora::shell::win32
