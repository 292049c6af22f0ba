#pragma once
// Test-only inspection channel: compiled into veilora-inspect, never into the
// product. With VEILORA_INSPECT_SOCKET set, it listens on that Unix socket.
// The protocol is the Windows channel's: each connection sends one JSON line
// {"op": ...} and gets one line back, {"ok":true,"value":...} or
// {"ok":false,"error":"..."}. Ops: "eval" ("expression", evaluated in the
// main window's page) and "refused_navigations" (how many navigations the
// main window has refused).

#include <memory>

namespace veilora::shell::gtk {

class GtkApp;

class Inspector {
 public:
  static std::unique_ptr<Inspector> create(GtkApp& app);
  virtual ~Inspector() = default;
};

}  // namespace veilora::shell::gtk
