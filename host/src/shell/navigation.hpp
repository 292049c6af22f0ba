#pragma once
// Which top-frame navigations the main window lets through: the page the host
// loads, and nothing else.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veilora::shell {

// Each load the host starts admits the one navigation it causes. Every other
// navigation (a dropped link, a link, a form, history, a reload the page asks
// for) is refused, whatever its address: it would throw away the page and,
// for a frame, its mask.
class NavigationGate {
 public:
  // Called just before the host starts loading `uri`.
  void host_loads(std::string uri) { expected_ = std::move(uri); }

  // Called for every navigation decision; true lets it through.
  bool admit(std::string_view uri) {
    if (!expected_ || *expected_ != uri) {
      ++refused_;
      return false;
    }
    expected_.reset();
    return true;
  }

  // How many navigations were refused so far: what proves that one was asked
  // for and went nowhere.
  std::size_t refused() const { return refused_; }

 private:
  std::optional<std::string> expected_;
  std::size_t refused_ = 0;
};

}  // namespace veilora::shell
