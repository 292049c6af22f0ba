#pragma once
// The X server's idle time: an alarm on the XSync IDLETIME counter, so the
// program sleeps until the user has been idle that long.

#include <chrono>
#include <functional>
#include <memory>

#include "shell/shell.hpp"

namespace veilora::shell::gtk {

class IdleWatch {
 public:
  // An error when the X server has no XSync extension or no idle counter.
  static Result<std::unique_ptr<IdleWatch>> create(App& app);
  virtual ~IdleWatch() = default;

  // `on_idle` each time the idle time reaches `after`; zero stops it.
  virtual void set(std::chrono::milliseconds after, std::function<void(App&)> on_idle) = 0;
};

}  // namespace veilora::shell::gtk
