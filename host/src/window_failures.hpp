#pragma once
// Failed window operations of the lock and of the activation, written down:
// the lock goes on regardless, but a window manager that refuses what the
// lock asks for leaves a line on standard error naming the operation and
// its reason. The same operation failing for the same reason is written once
// per lock, so that a window manager that keeps refusing cannot flood the log.

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "result.hpp"

namespace veilora {

inline constexpr std::string_view WINDOW_OPERATION_FAILED_PREFIX = "window operation ";

class WindowFailures {
 public:
  // A failed `outcome` of `operation` writes
  //   window operation <operation> failed: <reason>
  // unless that operation has failed for that reason since the last forget().
  // Success writes nothing.
  void note(std::string_view operation, const Status& outcome);

  // A new lock begins: every failure is written once more.
  void forget() { written_.clear(); }

 private:
  std::set<std::pair<std::string, std::string>> written_;
};

// The program's one record, used on the UI thread.
WindowFailures& window_failures();

}  // namespace veilora
