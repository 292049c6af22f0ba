#pragma once
// The options the web view's environment is created with: the browser
// version the program is built against, and the program's own scheme,
// registered so that its pages have the program's origin.

#include <string>

#include "com.hpp"
#include "shell/shell.hpp"
#include "webview2_api.hpp"

namespace veilora::shell::win32 {

Ref<webview2::ICoreWebView2EnvironmentOptions> environment_options(const Origin& own,
                                                                   std::wstring target_version);

}  // namespace veilora::shell::win32
