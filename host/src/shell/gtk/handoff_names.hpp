#pragma once
// The files a later copy finds the running one by, made from the application
// identifier, in the per-user folder the single-instance facility chooses:
//   lock file  <identifier>-sim.lock   held with an exclusive flock by the running copy
//   socket     <identifier>-siw.sock   Unix stream socket, the running copy's receiver
// They are named like the Windows objects they stand for: the lock file plays
// the named mutex, the socket the receiver window.

#include <string>
#include <string_view>

namespace veilora::shell::gtk {

struct HandoffNames {
  std::string lock_file;    // file name of the lock, in the private folder
  std::string socket_file;  // file name of the receiver socket, in the private folder
};

inline HandoffNames handoff_names(std::string_view identifier) {
  const std::string id(identifier);
  return {id + "-sim.lock", id + "-siw.sock"};
}

}  // namespace veilora::shell::gtk
