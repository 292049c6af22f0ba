#pragma once
// Finding and loading an Edge WebView2 runtime, in this order:
//   1. WebView2Loader.dll beside the executable (the documented loader);
//   2. the installed Evergreen runtime, found through its EdgeUpdate client
//      key: HKLM (32-bit view, WOW6432Node), HKLM, then HKCU.
// Nothing usable means no runtime: the caller shows the missing-runtime
// dialog.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webview2_api.hpp"

namespace veilora::shell::win32 {

// The runtime's client id under EdgeUpdate\Clients.
inline constexpr wchar_t RUNTIME_CLIENT_ID[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline constexpr wchar_t LOADER_DLL[] = L"WebView2Loader.dll";
inline constexpr wchar_t CLIENT_DLL[] = L"EmbeddedBrowserWebView.dll";

enum class Hive { local_machine, current_user };

// What discovery asks of the system; tests script it.
class RuntimePlatform {
 public:
  virtual ~RuntimePlatform() = default;
  // The folder of the running executable, without a trailing separator.
  virtual std::optional<std::wstring> executable_folder() = 0;
  virtual bool file_exists(const std::wstring& path) = 0;
  // A REG_SZ value; nothing when the key or the value is missing.
  virtual std::optional<std::wstring> registry_string(Hive hive, const std::wstring& key,
                                                      const std::wstring& value) = 0;
  virtual std::optional<std::wstring> environment(const std::wstring& name) = 0;
};

struct RuntimeCandidate {
  enum class Kind { loader_beside, installed_client };
  Kind kind = Kind::loader_beside;
  std::wstring dll;      // full path of the DLL to load
  std::wstring version;  // installed runtime: its "pv"; the loader reports its own
  std::wstring source;   // where it was found, for reports
};

// The client keys, in the order they are read.
struct ClientKey {
  Hive hive;
  std::wstring key;
  std::wstring name;  // for reports: "HKLM\\SOFTWARE\\WOW6432Node\\..."
};
std::vector<ClientKey> runtime_client_keys();

// "x64", "x86" or "arm64": the runtime's folder for this process.
std::wstring_view process_architecture();

// Every candidate present on this system, in the order they are tried.
std::vector<RuntimeCandidate> runtime_candidates(RuntimePlatform& platform);

// The system's answers.
RuntimePlatform& system_runtime_platform();

// A loaded runtime, ready to create environments. The DLL stays loaded until
// the process ends (the runtime's objects live in it).
struct LoadedRuntime {
  RuntimeCandidate candidate;
  std::wstring version;  // the browser version the environment asks for
  webview2::CreateEnvironmentWithOptionsFn loader_create = nullptr;
  webview2::CreateEnvironmentInternalFn client_create = nullptr;

  // Starts creating an environment; `handler` is called on this thread
  // (from its message loop) with the result.
  HRESULT create_environment(
      const std::wstring& user_data_folder, webview2::ICoreWebView2EnvironmentOptions* options,
      webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;
};

// The first candidate that loads and names a version; nothing when there is
// no usable runtime. `tried` (if given) receives one line per candidate that
// failed, saying why.
std::optional<LoadedRuntime> load_runtime(RuntimePlatform& platform,
                                          std::vector<std::wstring>* tried = nullptr);

}  // namespace veilora::shell::win32
