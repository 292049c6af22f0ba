#include "webview2_loader.hpp"

#include <objbase.h>

#include <algorithm>
#include <cwctype>
#include <utility>

#include "com.hpp"

// A runtime without WebView2Loader.dll (a fixed-version folder, or the
// installed runtime). Microsoft documents the client keys and their "pv"
// value (the installed version; empty or "0.0.0.0" means none) for
// detecting the runtime, and a fixed-version runtime as a folder holding
// msedgewebview2.exe. What create_environment_without_loader relies on is
// not documented; it is what the published loader is known to do:
//   - an installed version's folder is <root>\<pv>, where <root> is the
//     key's "location" value when it has one, else the standard installation
//     folder: %ProgramFiles(x86)%\Microsoft\EdgeWebView\Application for the
//     machine-wide keys, %LOCALAPPDATA%\Microsoft\EdgeWebView\Application
//     for the per-user key; a fixed-version folder is laid out as such a
//     version folder;
//   - <version folder>\EBWebView\<x64|x86|arm64>\EmbeddedBrowserWebView.dll
//     exports CreateWebViewEnvironmentWithOptionsInternal(bool
//     check_running_instance, int runtime_type /* 0: installed, 1: fixed
//     version */, PCWSTR user_data_folder, IUnknown* environment_options,
//     completed handler), which behaves like
//     CreateCoreWebView2EnvironmentWithOptions;
//   - the options' target compatible browser version must be set (a null one
//     fails with E_INVALIDARG); the program gives the version it found.
// Anything missing (key, version, folder, DLL, export) makes that candidate
// unusable, and with no candidate left the program takes the
// missing-runtime path. A creation that fails, or whose environment does not
// come within the host's wait, takes it too.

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

std::wstring client_dll_in(const std::wstring& version_folder) {
  return join(join(join(version_folder, L"EBWebView"), process_architecture()), CLIENT_DLL);
}

// The fixed-version runtimes present, in the order they are tried: the one
// the variable names, then the one shipped beside the executable.
std::vector<std::pair<std::wstring, std::wstring>> fixed_runtime_folders(RuntimePlatform& platform) {
  std::vector<std::pair<std::wstring, std::wstring>> out;  // folder, where it was found
  auto add = [&](std::wstring folder, std::wstring source) {
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    if (folder.empty() || !platform.file_exists(join(folder, FIXED_RUNTIME_EXE))) return;
    for (const auto& [known, ignored] : out) {
      if (known == folder) return;
    }
    out.emplace_back(std::move(folder), std::move(source));
  };
  if (auto named = platform.environment(BROWSER_FOLDER_VARIABLE)) {
    add(*named, std::wstring(BROWSER_FOLDER_VARIABLE));
  }
  if (auto folder = platform.executable_folder()) {
    add(join(*folder, FIXED_RUNTIME_FOLDER), std::wstring(FIXED_RUNTIME_FOLDER) + L" beside the executable");
  }
  return out;
}

// The numbers of a version, up to four; fewer when it has fewer.
std::vector<unsigned long> version_numbers(std::wstring_view version) {
  std::vector<unsigned long> numbers;
  size_t at = 0;
  while (numbers.size() < 4 && at < version.size() && iswdigit(version[at])) {
    unsigned long n = 0;
    while (at < version.size() && iswdigit(version[at])) {
      n = std::min<unsigned long>(n * 10 + (version[at] - L'0'), 1'000'000'000UL);
      ++at;
    }
    numbers.push_back(n);
    if (at < version.size() && version[at] == L'.')
      ++at;
    else
      break;
  }
  return numbers;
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

  std::optional<std::wstring> file_version(const std::wstring& path) override {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return std::nullopt;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof *info) {
      return std::nullopt;
    }
    return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." +
           std::to_wstring(LOWORD(info->dwFileVersionMS)) + L"." +
           std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." +
           std::to_wstring(LOWORD(info->dwFileVersionLS));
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

bool runtime_version_supported(std::wstring_view version) {
  const auto have = version_numbers(version);
  const auto need = version_numbers(MINIMUM_RUNTIME_VERSION);
  if (have.size() != need.size()) return false;
  return !std::lexicographical_compare(have.begin(), have.end(), need.begin(), need.end());
}

std::vector<RuntimeCandidate> runtime_candidates(RuntimePlatform& platform) {
  std::vector<RuntimeCandidate> out;
  const auto fixed = fixed_runtime_folders(platform);
  if (auto folder = platform.executable_folder()) {
    const std::wstring dll = join(*folder, LOADER_DLL);
    if (platform.file_exists(dll)) {
      // The loader is given the first fixed-version runtime; it reads the
      // variable itself as well.
      out.push_back({RuntimeCandidate::Kind::loader_beside, dll, L"", fixed.empty() ? L"" : fixed[0].first,
                     L"WebView2Loader.dll beside the executable"});
    }
  }
  for (const auto& [folder, source] : fixed) {
    const std::wstring dll = client_dll_in(folder);
    if (!platform.file_exists(dll)) continue;
    auto version = platform.file_version(join(folder, FIXED_RUNTIME_EXE));
    out.push_back({RuntimeCandidate::Kind::fixed_version, dll, version.value_or(L""), folder,
                   L"the fixed-version runtime of " + source});
  }
  for (const auto& key : runtime_client_keys()) {
    auto version = platform.registry_string(key.hive, key.key, L"pv");
    if (!version || !is_real_version(*version)) continue;
    auto root = installation_root(platform, key);
    if (!root) continue;
    std::wstring dll = client_dll_in(join(*root, *version));
    if (!platform.file_exists(dll)) continue;
    out.push_back({RuntimeCandidate::Kind::installed_client, std::move(dll), *version, L"", key.name});
  }
  return out;
}

RuntimePlatform& system_runtime_platform() {
  static SystemRuntimePlatform platform;
  return platform;
}

namespace {

// The one use of the runtime's undocumented export (see the top of this
// file for what it assumes).
HRESULT create_environment_without_loader(
    webview2::CreateEnvironmentInternalFn create, webview2::RuntimeType type, const wchar_t* user_data_folder,
    webview2::ICoreWebView2EnvironmentOptions* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return create(/*check_running_instance=*/true, type, user_data_folder, options, handler);
}

}  // namespace

HRESULT LoadedRuntime::create_environment(
    const std::wstring& user_data_folder, webview2::ICoreWebView2EnvironmentOptions* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  const wchar_t* data = user_data_folder.empty() ? nullptr : user_data_folder.c_str();
  if (loader_create) {
    const wchar_t* browser = candidate.browser_folder.empty() ? nullptr : candidate.browser_folder.c_str();
    return loader_create(browser, data, options, handler);
  }
  if (client_create)
    return create_environment_without_loader(client_create, runtime_type, data, options, handler);
  return E_UNEXPECTED;
}

std::optional<LoadedRuntime> load_runtime(RuntimePlatform& platform, std::vector<std::wstring>* tried,
                                          bool* too_old) {
  auto note = [tried](const RuntimeCandidate& c, const std::wstring& why) {
    if (tried) tried->push_back(c.source + L": " + why);
  };
  bool any_usable = false, any_too_old = false;
  auto old_enough = [&](const RuntimeCandidate& c, const std::wstring& version) {
    if (runtime_version_supported(version)) return true;
    any_too_old = true;
    note(c, L"is too old (version " + version + L"; " + MINIMUM_RUNTIME_VERSION + L" or later is needed)");
    return false;
  };
  std::optional<LoadedRuntime> found;
  for (const auto& candidate : runtime_candidates(platform)) {
    // A version known before loading is checked before loading.
    if (candidate.kind != RuntimeCandidate::Kind::loader_beside) {
      if (candidate.version.empty()) {
        note(candidate, L"names no version");
        continue;
      }
      if (!old_enough(candidate, candidate.version)) continue;
    }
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
      const wchar_t* browser = candidate.browser_folder.empty() ? nullptr : candidate.browser_folder.c_str();
      if (FAILED(version_of(browser, version.put())) || version.empty()) {
        note(candidate, L"finds no installed runtime");
        FreeLibrary(module);
        continue;
      }
      if (!old_enough(candidate, version.get())) {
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
      runtime.runtime_type = candidate.kind == RuntimeCandidate::Kind::fixed_version
                                 ? webview2::runtime_fixed_version
                                 : webview2::runtime_installed;
      runtime.version = candidate.version;
    }
    any_usable = true;
    found = std::move(runtime);
    break;
  }
  if (too_old) *too_old = !any_usable && any_too_old;
  return found;
}

}  // namespace veilora::shell::win32
