#pragma once
// The names a later copy finds the running one by, made from the application
// identifier: the named mutex the running copy holds and its receiver
// window's class and title. The mutex name has no namespace prefix, so it
// lives in the logon session's own namespace and each session runs its own
// copy.

#include <string>
#include <string_view>

#include "wide.hpp"

namespace veilora::shell::win32 {

inline constexpr std::string_view MUTEX_SUFFIX = "-sim";
inline constexpr std::string_view RECEIVER_CLASS_SUFFIX = "-sic";
inline constexpr std::string_view RECEIVER_TITLE_SUFFIX = "-siw";

struct HandoffNames {
  std::wstring mutex;
  std::wstring receiver_class;
  std::wstring receiver_title;
};

inline HandoffNames handoff_names(std::string_view identifier) {
  const std::string id(identifier);
  return {widen(id + std::string(MUTEX_SUFFIX)), widen(id + std::string(RECEIVER_CLASS_SUFFIX)),
          widen(id + std::string(RECEIVER_TITLE_SUFFIX))};
}

}  // namespace veilora::shell::win32
