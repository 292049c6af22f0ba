#pragma once
// The folder of the program's web process extension (web_extension/): a
// folder web-extensions beside the interface module, in the build tree as
// where the package installs it (lib/veilora/). WebKit loads every module
// in it into each web process, so it holds that one module alone.

#include <optional>
#include <string>

namespace veilora::shell::gtk {

inline constexpr const char* WEB_EXTENSIONS_FOLDER = "web-extensions";

// `module_path`'s folder joined with WEB_EXTENSIONS_FOLDER, if that folder
// exists; nothing otherwise (a copy without it runs with WebKit's defaults).
std::optional<std::string> web_extensions_folder_beside(const std::string& module_path);

// The same, beside the module this code is part of.
std::optional<std::string> web_extensions_folder();

}  // namespace veilora::shell::gtk
