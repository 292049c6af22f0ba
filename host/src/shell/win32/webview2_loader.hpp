#pragma once
// Finding and loading an Edge WebView2 runtime, in this order:
//   1. WebView2Loader.dll beside the executable (the documented loader),
//      pointed at a fixed-version runtime when there is one (below);
//   2. a fixed-version runtime named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER;
//   3. a fixed-version runtime in the folder FIXED_RUNTIME_FOLDER beside the
//      executable;
//   4. the installed Evergreen runtime, found through its EdgeUpdate client
//      key: HKLM (32-bit view, WOW6432Node), HKLM, then HKCU.
// 2 to 4 have no loader: they go through the runtime's own creation export
// (create_environment_without_loader). A runtime older than
// MINIMUM_RUNTIME_VERSION is passed over. Nothing usable means no runtime:
// the caller shows the missing-runtime dialog.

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
// A fixed-version runtime is a folder holding this program.
inline constexpr wchar_t FIXED_RUNTIME_EXE[] = L"msedgewebview2.exe";
// The fixed-version runtime shipped beside the executable, in this folder.
inline constexpr wchar_t FIXED_RUNTIME_FOLDER[] = L"WebView2Runtime";
// Names a fixed-version runtime's folder, as for Microsoft's loader.
inline constexpr wchar_t BROWSER_FOLDER_VARIABLE[] = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
// Custom scheme registration, which the program's origin needs, came with
// this runtime version.
inline constexpr wchar_t MINIMUM_RUNTIME_VERSION[] = L"110.0.1587.40";

// Whether a runtime of `version` ("120.0.2210.91", maybe with more after
// the numbers) is new enough; an unreadable version is not.
bool runtime_version_supported(std::wstring_view version);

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
  // The version resource's file version ("120.0.2210.91"); nothing when the
  // file has none.
  virtual std::optional<std::wstring> file_version(const std::wstring& /*path*/) { return std::nullopt; }
};

struct RuntimeCandidate {
  enum class Kind { loader_beside, fixed_version, installed_client };
  Kind kind = Kind::loader_beside;
  std::wstring dll;             // full path of the DLL to load
  std::wstring version;         // fixed or installed runtime: as found; the loader reports its own
  std::wstring browser_folder;  // a fixed-version runtime's folder; empty: the installed runtime
  std::wstring source;          // where it was found, for reports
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
  webview2::RuntimeType runtime_type = webview2::runtime_installed;  // without the loader
  // Whether creation goes through the runtime's own, undocumented export.
  bool without_loader() const { return client_create != nullptr && loader_create == nullptr; }

  // Starts creating an environment; `handler` is called on this thread
  // (from its message loop) with the result.
  HRESULT create_environment(
      const std::wstring& user_data_folder, webview2::ICoreWebView2EnvironmentOptions* options,
      webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;
};

// The first candidate that loads and names a version new enough; nothing
// when there is no usable runtime. `tried` (if given) receives one line per
// candidate that failed, saying why; `too_old` (if given) is set when a
// runtime was found but each one found was too old.
std::optional<LoadedRuntime> load_runtime(RuntimePlatform& platform,
                                          std::vector<std::wstring>* tried = nullptr,
                                          bool* too_old = nullptr);

}  // namespace veilora::shell::win32
