#pragma once
// Test-only inspection channel: compiled into veilora-inspect.exe, never
// into the product.
//
// With VEILORA_INSPECT_PORT_FILE set, it listens on a loopback TCP port and
// writes the port's number to that file. Each connection sends one line of
// JSON and gets one line back, {"ok":true,"value":...} or
// {"ok":false,"error":"..."}; the work is done on the UI thread (App::post):
//   {"op":"invoke","name":"set_lock_state","args":{...}}  the command handler
//   {"op":"window"}   what Windows says of the main window
//   {"op":"evals"}    the scripts evaluated in the main window so far
//   {"op":"answer_evals"}  with VEILORA_STAND_IN_HOLDS_ANSWERS=1, the stand-in
//                     page's answers to the scripts run so far, given now
//   {"op":"menu"}     the tray menu's items on the screen, while it is open
//   {"op":"drop_tray_icon"}    removes the tray icon, as a crashing Explorer does
//   {"op":"announce_taskbar"}  broadcasts TaskbarCreated, as a new Explorer does
//
// With VEILORA_STAND_IN_WEB_VIEW=1 the main window holds a plain stand-in
// instead of a web view: no runtime is needed, evaluated scripts are kept
// for "evals".

#include <windows.h>

#include <memory>

#include "content.hpp"

namespace veilora::shell::win32 {

class Win32App;

class Inspector {
 public:
  // Nothing in product builds or when the channel is not asked for.
  static std::unique_ptr<Inspector> create(Win32App& app);
  virtual ~Inspector() = default;
};

// The stand-in content when it is asked for in a test build, else nothing.
std::unique_ptr<Content> stand_in_content(Win32App& app, HWND parent);

}  // namespace veilora::shell::win32
