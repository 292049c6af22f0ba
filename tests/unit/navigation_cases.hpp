#pragma once
// The navigations the main window refuses while the host's own load of its
// page is the one it admits: the same table for the rule itself and for each
// backend's web view. Links, drops, forms, history and the page's own script
// ask for these; the page's own address, asked again, is among them.

#include <string>
#include <vector>

namespace veilora::testing {

inline const std::string HOST_PAGE = "veilora://app/index.html";

struct RefusedNavigation {
  std::string uri;
  const char* what;
};

inline const std::vector<RefusedNavigation>& refused_navigations() {
  static const std::vector<RefusedNavigation> cases = {
      {HOST_PAGE, "the page's own address again (a reload, a dropped link, history)"},
      {"veilora://app/", "the origin's root"},
      {"veilora://app/index.html#x", "the page with a fragment"},
      {"VEILORA://APP/index.html", "the page's address in capitals"},
      {"veilora://app/other.html", "another path of the origin"},
      {"veilora://evil/", "another host of the scheme"},
      {"https://example.org/", "the web"},
      {"file:///etc/passwd", "a file"},
      {"about:blank", "an empty document"},
      {"javascript:alert(1)", "a script address"},
      {"", "no address"},
  };
  return cases;
}

}  // namespace veilora::testing
