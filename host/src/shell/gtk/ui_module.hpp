#pragma once
// The seam between the launcher and the interface module.
//
// The executable itself links only GLib and the platform-neutral code: it
// chooses the data folder and runs the single-instance check, so a second
// start hands off and ends without loading GTK and WebKit at all. Only a
// first copy loads the interface module (GTK, WebKitGTK, X11, D-Bus) and
// calls its entry point `veilora_ui_build`.

#include <memory>
#include <optional>

#include "shell/shell.hpp"

namespace veilora::shell::gtk {

class SingleInstance;

struct UiBuildCall {
  Builder* registrations = nullptr;
  AppContext* context = nullptr;
  std::unique_ptr<SingleInstance> instance;
  std::optional<Result<std::unique_ptr<Runner>>> result;
};

using UiBuildEntry = void (*)(UiBuildCall*);
inline constexpr const char* UI_BUILD_ENTRY = "veilora_ui_build";

}  // namespace veilora::shell::gtk
