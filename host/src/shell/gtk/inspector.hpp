#pragma once
// Test-only inspection channel: compiled into veilora-inspect, never into the
// product. With VEILORA_INSPECT_SOCKET set, it listens on that Unix socket;
// each connection sends one line holding a JavaScript expression and gets one
// line back: {"ok":true,"value":...} or {"ok":false,"error":"..."}, evaluated
// in the main window's page.

#include <memory>

namespace veilora::shell::gtk {

class GtkApp;

class Inspector {
 public:
  static std::unique_ptr<Inspector> create(GtkApp& app);
  virtual ~Inspector() = default;
};

}  // namespace veilora::shell::gtk
