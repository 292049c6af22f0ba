#include "environment_options.hpp"

#include <objbase.h>

#include <utility>
#include <vector>

#include "wide.hpp"

namespace veilora::shell::win32 {

using namespace webview2;

namespace {

// The program's scheme: its own host part ("veilora://app/..."), so the page
// gets the origin "veilora://app"; secure, so the page is a secure context
// and keeps working local storage.
class SchemeRegistration final : public Object<ICoreWebView2CustomSchemeRegistration> {
 public:
  SchemeRegistration(std::wstring name, std::vector<std::wstring> origins)
      : name_(std::move(name)), origins_(std::move(origins)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* out) override {
    if (!out) return E_POINTER;
    *out = task_copy(name_.c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* out) override {
    if (!out) return E_POINTER;
    *out = secure_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL on) override {
    secure_ = on;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (!count || !origins) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    if (origins_.empty()) return S_OK;
    auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(origins_.size() * sizeof(LPWSTR)));
    if (!list) return E_OUTOFMEMORY;
    for (size_t i = 0; i < origins_.size(); ++i) list[i] = task_copy(origins_[i].c_str());
    *count = static_cast<UINT32>(origins_.size());
    *origins = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    origins_.clear();
    for (UINT32 i = 0; i < count; ++i) origins_.emplace_back(origins[i] ? origins[i] : L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* out) override {
    if (!out) return E_POINTER;
    *out = authority_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL on) override {
    authority_ = on;
    return S_OK;
  }

 private:
  std::wstring name_;
  std::vector<std::wstring> origins_;
  BOOL secure_ = TRUE;
  BOOL authority_ = TRUE;
};

class EnvironmentOptions final
    : public Object<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  EnvironmentOptions(std::wstring target_version,
                     std::vector<Ref<ICoreWebView2CustomSchemeRegistration>> schemes)
      : target_version_(std::move(target_version)), schemes_(std::move(schemes)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* out) override {
    return copy(arguments_, out);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR v) override {
    return store(arguments_, v);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* out) override { return copy(language_, out); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR v) override { return store(language_, v); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* out) override {
    return copy(target_version_, out);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR v) override {
    return store(target_version_, v);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* out) override {
    if (!out) return E_POINTER;
    *out = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL on) override {
    single_sign_on_ = on;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE
  GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** out) override {
    if (!count || !out) return E_POINTER;
    *count = 0;
    *out = nullptr;
    if (schemes_.empty()) return S_OK;
    auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (!list) return E_OUTOFMEMORY;
    for (size_t i = 0; i < schemes_.size(); ++i) {
      list[i] = schemes_[i].get();
      list[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    *out = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  SetCustomSchemeRegistrations(UINT32 count, ICoreWebView2CustomSchemeRegistration** list) override {
    schemes_.clear();
    for (UINT32 i = 0; i < count; ++i)
      schemes_.push_back(Ref<ICoreWebView2CustomSchemeRegistration>::share(list[i]));
    return S_OK;
  }

 private:
  static HRESULT copy(const std::wstring& value, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = task_copy(value.c_str());
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT store(std::wstring& value, LPCWSTR v) {
    value = v ? v : L"";
    return S_OK;
  }

  std::wstring arguments_, language_, target_version_;
  BOOL single_sign_on_ = FALSE;
  std::vector<Ref<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

Ref<ICoreWebView2EnvironmentOptions> environment_options(const Origin& own, std::wstring target_version) {
  std::vector<Ref<ICoreWebView2CustomSchemeRegistration>> schemes;
  schemes.push_back(Ref<ICoreWebView2CustomSchemeRegistration>::adopt(
      new SchemeRegistration(widen(own.scheme), {widen(own.str())})));
  return Ref<ICoreWebView2EnvironmentOptions>::adopt(
      new EnvironmentOptions(std::move(target_version), std::move(schemes)));
}

}  // namespace veilora::shell::win32
