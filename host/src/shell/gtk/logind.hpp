#pragma once
// The login manager (logind) on the system bus: sleep held back by a delay
// inhibitor until the program is ready for it, and this session's Lock.

#include <memory>

#include "shell/shell.hpp"

namespace veilora::shell::gtk {

class Logind {
 public:
  // An error when there is no system bus or no login manager on it.
  static Result<std::unique_ptr<Logind>> start(App& app, SystemEvents events);
  ~Logind();
  Logind(const Logind&) = delete;
  Logind& operator=(const Logind&) = delete;

  struct State;

 private:
  explicit Logind(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace veilora::shell::gtk
