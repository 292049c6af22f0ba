#pragma once
// The Linux single-instance facility. The running copy holds an exclusive
// flock on a lock file (the mutex) and listens on a Unix stream socket (the
// receiver), both in a folder only the user can enter; their names are in
// handoff_names.hpp, payload and wire frame in shell/handoff.hpp.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace veilora::shell::gtk {

class SingleInstance {
 public:
  // Called first of all, before the display is opened. In a later copy it
  // hands off to the running copy and ends the process with status 0; it
  // never returns there. In the first copy it returns the facility, which
  // keeps the lock until the process ends. When the lock cannot be made it
  // returns a facility without a receiver: the program runs as a first copy.
  // `data_folder` is the folder this start chose for its data; `request` is
  // what a later copy hands off.
  static std::unique_ptr<SingleInstance> start(const std::string& identifier, const std::string& data_folder,
                                               HandoffRequest request = HandoffRequest::Show);

  // Starts receiving on the default main context; `callback` then runs on
  // the UI thread for every hand-off, `lock_callback` for every lock request.
  virtual void attach(App& app, HandoffCallback callback, LockRequestCallback lock_callback = {}) = 0;

  // Whether later copies can reach this one.
  virtual bool receiving() const = 0;

  // Inline, so the interface module gets the type information it needs
  // without linking the executable's part.
  virtual ~SingleInstance() = default;
};

// The pieces of start(), for tests.
namespace single_instance {

// The folder for the lock and the socket: $XDG_RUNTIME_DIR when it is an
// absolute path that passes is_private_folder; else `data_folder` when it
// passes is_private_folder and the socket's path fits in an address; else the
// private temporary folder "<identifier>-<uid>" (unix_paths.hpp). Nothing when
// none is usable.
std::optional<std::string> private_folder(const std::string& identifier, const std::string& data_folder = "");

// First copy: the facility. Later copy: nothing.
struct Claim {
  std::unique_ptr<SingleInstance> first;
  bool later = false;
};

// Tries the lock in `folder`; the first copy also replaces a stale socket
// and listens. An empty folder yields a first copy without a receiver.
Claim claim(const std::string& folder, const std::string& identifier);

enum class Delivery { Answered, NoReceiver, NoAnswer };

struct Timing {
  int lookups;
  std::chrono::milliseconds pause;
  std::chrono::milliseconds answer_timeout;
};

Timing standard_timing();

// The later copy's side: finds the receiver at `socket_path`, sends `frame`
// and waits for the answer.
Delivery deliver(const std::string& socket_path, const std::string& frame, Timing timing);

// This process's hand-off frame: the working folder ("" when unreadable) and
// the arguments from /proc/self/cmdline, as a show or a lock request.
std::string own_frame(HandoffRequest request = HandoffRequest::Show);

}  // namespace single_instance

}  // namespace veilora::shell::gtk
