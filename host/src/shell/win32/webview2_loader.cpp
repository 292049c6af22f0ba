#include "webview2_loader.hpp"

#include <objbase.h>

#include "com.hpp"

// The installed runtime without WebView2Loader.dll. Microsoft documents the
// client keys and their "pv" value (the installed version; empty or
// "0.0.0.0" means none) for detecting the runtime. What follows is not
// documented; it is what the published loader is known to do, and the
// program relies on exactly this:
//   - the version's folder is <root>\<pv>, where <root> is the key's
//     "location" value when it has one, else the standard installation
//     folder: %ProgramFiles(x86)%\Microsoft\EdgeWebView\Application for the
//     machine-wide keys, %LOCALAPPDATA%\Microsoft\EdgeWebView\Application
//     for the per-user key;
//   - <version folder>\EBWebView\<x64|x86|arm64>\EmbeddedBrowserWebView.dll
//     exports CreateWebViewEnvironmentWithOptionsInternal(bool
//     check_running_instance, int runtime_type /* 0: installed */, PCWSTR
//     user_data_folder, IUnknown* environment_options, completed handler),
//     which behaves like CreateCoreWebView2EnvironmentWithOptions;
//   - the options' target compatible browser version must be set (a null one
//     fails with E_INVALIDARG); the program gives the version it found.
// Anything missing (key, version, folder, DLL, export) makes that candidate
// unusable, and with no candidate left the program takes the
// missing-runtime path.

namespace veilora::shell::win32 {
namespace {

std::wstring join(std::wstring base, std::wstring_view name) {
  if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
  base += name;
  return base;
}

bool is_real_version(const std::wstring& v) {
  return !v.empty() && v != L"0.0.0.0";
}

std::optional<std::wstring> installation_root(RuntimePlatform& platform, const ClientKey& key) {
  if (auto location = platform.registry_string(key.hive, key.key, L"location");
      location && !location->empty()) {
    return *location;
  }
  if (key.hive == Hive::current_user) {
    auto local = platform.environment(L"LOCALAPPDATA");
    if (!local || local->empty()) return std::nullopt;
    return join(*local, L"Microsoft\\EdgeWebView\\Application");
  }
  auto programs = platform.environment(L"ProgramFiles(x86)");
  if (!programs || programs->empty()) programs = platform.environment(L"ProgramFiles");
  if (!programs || programs->empty()) return std::nullopt;
  return join(*programs, L"Microsoft\\EdgeWebView\\Application");
}

class SystemRuntimePlatform final : public RuntimePlatform {
 public:
  std::optional<std::wstring> executable_folder() override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n == 0) return std::nullopt;
      if (n < path.size()) {
        path.resize(n);
        break;
      }
      path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return std::nullopt;
    path.resize(slash);
    return path;
  }

  bool file_exists(const std::wstring& path) override {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  std::optional<std::wstring> registry_string(Hive hive, const std::wstring& key,
                                              const std::wstring& value) override {
    HKEY root = hive == Hive::local_machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    DWORD bytes = 0;
    if (RegGetValueW(root, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(root, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
  }

  std::optional<std::wstring> environment(const std::wstring& name) override {
    const DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(name.c_str(), value.data(), n);
    if (got == 0 || got >= n) return std::nullopt;
    value.resize(got);
    return value;
  }
};

}  // namespace

std::vector<ClientKey> runtime_client_keys() {
  const std::wstring tail = std::wstring(L"Microsoft\\EdgeUpdate\\Clients\\") + RUNTIME_CLIENT_ID;
  return {
      {Hive::local_machine, L"SOFTWARE\\WOW6432Node\\" + tail, L"HKLM\\SOFTWARE\\WOW6432Node\\" + tail},
      {Hive::local_machine, L"SOFTWARE\\" + tail, L"HKLM\\SOFTWARE\\" + tail},
      {Hive::current_user, L"Software\\" + tail, L"HKCU\\Software\\" + tail},
  };
}

std::wstring_view process_architecture() {
#if defined(__aarch64__) || defined(_M_ARM64)
  return L"arm64";
#elif defined(__x86_64__) || defined(_M_X64)
  return L"x64";
#else
  return L"x86";
#endif
}

std::vector<RuntimeCandidate> runtime_candidates(RuntimePlatform& platform) {
  std::vector<RuntimeCandidate> out;
  if (auto folder = platform.executable_folder()) {
    const std::wstring dll = join(*folder, LOADER_DLL);
    if (platform.file_exists(dll)) {
      out.push_back(
          {RuntimeCandidate::Kind::loader_beside, dll, L"", L"WebView2Loader.dll beside the executable"});
    }
  }
  for (const auto& key : runtime_client_keys()) {
    auto version = platform.registry_string(key.hive, key.key, L"pv");
    if (!version || !is_real_version(*version)) continue;
    auto root = installation_root(platform, key);
    if (!root) continue;
    std::wstring dll =
        join(join(join(join(*root, *version), L"EBWebView"), process_architecture()), CLIENT_DLL);
    if (!platform.file_exists(dll)) continue;
    out.push_back({RuntimeCandidate::Kind::installed_client, std::move(dll), *version, key.name});
  }
  return out;
}

RuntimePlatform& system_runtime_platform() {
  static SystemRuntimePlatform platform;
  return platform;
}

HRESULT LoadedRuntime::create_environment(
    const std::wstring& user_data_folder, webview2::ICoreWebView2EnvironmentOptions* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  const wchar_t* data = user_data_folder.empty() ? nullptr : user_data_folder.c_str();
  if (loader_create) return loader_create(nullptr, data, options, handler);
  if (client_create) return client_create(true, webview2::runtime_installed, data, options, handler);
  return E_UNEXPECTED;
}

std::optional<LoadedRuntime> load_runtime(RuntimePlatform& platform, std::vector<std::wstring>* tried) {
  auto note = [tried](const RuntimeCandidate& c, const wchar_t* why) {
    if (tried) tried->push_back(c.source + L": " + why);
  };
  for (const auto& candidate : runtime_candidates(platform)) {
    HMODULE module = LoadLibraryExW(candidate.dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
      note(candidate, L"cannot be loaded");
      continue;
    }
    LoadedRuntime runtime;
    runtime.candidate = candidate;
    if (candidate.kind == RuntimeCandidate::Kind::loader_beside) {
      runtime.loader_create = reinterpret_cast<webview2::CreateEnvironmentWithOptionsFn>(
          reinterpret_cast<void*>(GetProcAddress(module, webview2::LOADER_CREATE_EXPORT)));
      auto version_of = reinterpret_cast<webview2::GetAvailableBrowserVersionStringFn>(
          reinterpret_cast<void*>(GetProcAddress(module, webview2::LOADER_VERSION_EXPORT)));
      if (!runtime.loader_create || !version_of) {
        note(candidate, L"lacks the loader's exports");
        FreeLibrary(module);
        continue;
      }
      TaskString version;
      if (FAILED(version_of(nullptr, version.put())) || version.empty()) {
        note(candidate, L"finds no installed runtime");
        FreeLibrary(module);
        continue;
      }
      runtime.version = version.get();
    } else {
      runtime.client_create = reinterpret_cast<webview2::CreateEnvironmentInternalFn>(
          reinterpret_cast<void*>(GetProcAddress(module, webview2::CLIENT_CREATE_EXPORT)));
      if (!runtime.client_create) {
        note(candidate, L"lacks the environment export");
        FreeLibrary(module);
        continue;
      }
      runtime.version = candidate.version;
    }
    return runtime;
  }
  return std::nullopt;
}

}  // namespace veilora::shell::win32
