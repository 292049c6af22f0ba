// A stand-in for the Edge WebView2 runtime, for tests only. Built from the
// program's own declarations (webview2_api.hpp), it answers as the runtime's
// loader (WebView2Loader.dll) and as an installed runtime's client DLL
// (EmbeddedBrowserWebView.dll); the test copies it under either name.
//
// It records every call the host makes, one JSON object per line, and lets a
// test play the page and the runtime: post web messages, request resources,
// start navigations, open windows, open script dialogs and fail processes.
//
// Control, in-process: FakeWebView2Command(json) and FakeWebView2Log().
// Control, from another process (the real veilora.exe under test):
//   VEILORA_FAKE_WEBVIEW2_LOG       file the records are appended to
//   VEILORA_FAKE_WEBVIEW2_COMMANDS  file polled for commands, one JSON per line
// Behaviour:
//   VEILORA_FAKE_WEBVIEW2_VERSION   the browser version it reports
//   VEILORA_FAKE_WEBVIEW2_FAIL      "environment" or "controller": that
//                                   creation completes with E_FAIL
//
// Like the runtime it completes asynchronously: completions and events run
// from the creating thread's message loop, never inside the host's call.
//
// This file: the environment, the controller and the exported functions;
// web_view.cpp the web view and the commands, event_args.hpp what the
// events carry, support.hpp what all share.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "event_args.hpp"
#include "support.hpp"
#include "web_view.hpp"

using namespace fake;

namespace {

// Plays the runtime's controller over one web view. It keeps the last visibility, bounds and
// background colour it was given, so the getters return them, and logs each change, but no real
// window is shown, sized or focused.
class Controller final : public Chain<ICoreWebView2Controller2, ICoreWebView2Controller> {
 public:
  explicit Controller(Ref<ICoreWebView2> view) : view_(std::move(view)) {}
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* out) override {
    *out = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) override {
    // The value is logged as !!v so that the JSON holds true or false, not the integer behind a
    // BOOL.
    visible_ = v;
    record({{"call", "put_IsVisible"}, {"value", !!v}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* out) override {
    *out = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    bounds_ = r;
    // The logged rect is left, top, right, bottom, not a width and height. An 800 by 600 area
    // placed at 10,20 reads [10, 20, 810, 620].
    record({{"call", "put_Bounds"}, {"rect", {r.left, r.top, r.right, r.bottom}}});
    return S_OK;
  }
  // The unused_ methods hold their places in the interface's vtable. They are declared without the
  // real parameters, so they must not be called through the real signatures. One that the host
  // starts to use needs its true signature in the declarations as well as a body here.
  HRESULT STDMETHODCALLTYPE unused_get_ZoomFactor() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_put_ZoomFactor() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_add_ZoomFactorChanged() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_remove_ZoomFactorChanged() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_SetBoundsAndZoomFactor() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) override {
    record({{"call", "MoveFocus"}, {"reason", static_cast<int>(reason)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_add_MoveFocusRequested() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_remove_MoveFocusRequested() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_add_GotFocus() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_remove_GotFocus() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_add_LostFocus() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_remove_LostFocus() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_add_AcceleratorKeyPressed() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_remove_AcceleratorKeyPressed() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_get_ParentWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_put_ParentWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    record({{"call", "NotifyParentWindowPositionChanged"}});
    return S_OK;
  }
  // A second Close is logged again but touches no web view, because the first one has emptied
  // view_. The web view is closed while this reference still keeps it alive, and only then let go.
  HRESULT STDMETHODCALLTYPE Close() override {
    record({{"call", "Close"}});
    if (view_) close_web_view(view_.get());
    view_.reset();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    // After Close there is no web view to hand out, so the host gets E_ABORT and its out pointer
    // is left as it was.
    if (!view_) return E_ABORT;
    *out = view_.get();
    // The caller receives a reference of its own, as COM requires of an out pointer, and must
    // release it.
    view_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color* out) override {
    *out = color_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color c) override {
    color_ = c;
    // Logged with alpha first, then red, green and blue. An opaque colour therefore starts with
    // 255.
    record({{"call", "put_DefaultBackgroundColor"}, {"argb", {c.a, c.r, c.g, c.b}}});
    return S_OK;
  }

 private:
  Ref<ICoreWebView2> view_;
  BOOL visible_ = TRUE;
  RECT bounds_{};
  Color color_{255, 255, 255, 255};
};

// The environment variable is read at each call, so a test can change the version between calls.
// An empty value gives the built-in version.
std::wstring reported_version() {
  std::string v = env("VEILORA_FAKE_WEBVIEW2_VERSION");
  return wide(v.empty() ? "120.0.2210.91" : v);
}

// What the exit event carries. The kind is always "failed", so the host sees a browser process
// that crashed and not one that closed normally, and the process id is a fixed made-up number.
class BrowserExitedArgs final : public Simple<ICoreWebView2BrowserProcessExitedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(BrowserProcessExitKind* out) override {
    if (!out) return E_POINTER;
    *out = browser_process_exit_failed;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* out) override {
    if (!out) return E_POINTER;
    *out = 4242;
    return S_OK;
  }
};

class Environment;
// The environment created last, which end_browser_process acts on. This pointer holds no
// reference; the constructor sets it and the destructor clears it.
Environment* current_environment = nullptr;

// Plays the runtime's environment. It hands its custom schemes to each web view it makes, builds
// resource responses, and keeps the handlers that are told when the browser process exits.
class Environment final : public Chain<ICoreWebView2Environment5, ICoreWebView2Environment> {
 public:
  explicit Environment(std::vector<Scheme> schemes) : schemes_(std::move(schemes)) {
    current_environment = this;
  }
  ~Environment() override {
    // If a newer environment has taken the place meanwhile, the pointer is that one's and must
    // stay.
    if (current_environment == this) current_environment = nullptr;
    exited_.clear();
  }

  HRESULT STDMETHODCALLTYPE unused_CreateWebResourceRequest() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_CreateCoreWebView2CompositionController() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_CreateCoreWebView2PointerInfo() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_GetAutomationProviderForWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                     EventToken* token) override {
    record({{"call", "add_BrowserProcessExited"}});
    if (!handler || !token) return E_POINTER;
    *token = exited_.add(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventToken token) override {
    // An unknown token still answers S_OK. The log's "known" field is where a test sees whether
    // the token matched a registered handler.
    record({{"call", "remove_BrowserProcessExited"}, {"known", exited_.remove(token)}});
    return S_OK;
  }

  // Every process of the environment has ended.
  void browser_exited() {
    auto args = Ref<BrowserExitedArgs>::adopt(new BrowserExitedArgs);
    exited_.invoke(static_cast<ICoreWebView2Environment*>(this),
                   static_cast<ICoreWebView2BrowserProcessExitedEventArgs*>(args.get()));
    // Logged after the handlers have run, so the entry marks a finished delivery, and the count is
    // the one left after anything they added or removed.
    record({{"call", "browser_process_exited_delivered"}, {"handlers", exited_.size()}});
  }
  // Logs the call, then completes later from the message loop, with either a new controller or
  // E_FAIL. S_OK from here says only that the work was accepted.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    record({{"call", "CreateCoreWebView2Controller"}, {"parent_is_window", !!IsWindow(parent)}});
    if (!handler) return E_POINTER;
    auto h = Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
    // The posted work captures its own copy of the schemes and a reference to the handler, not
    // this environment, so it still runs properly if the host releases the environment first.
    auto schemes = schemes_;
    Loop::get().post([h, schemes] {
      // Read when the completion runs, not when the host calls, so the value set at that moment
      // decides.
      if (env("VEILORA_FAKE_WEBVIEW2_FAIL") == "controller") {
        h->Invoke(E_FAIL, nullptr);
        return;
      }
      auto view = make_web_view(schemes);
      auto controller = Ref<Controller>::adopt(new Controller(view));
      // The local reference ends with this function. A host that wants to keep the controller must
      // take its own reference inside the handler.
      h->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }
  // Builds the response a host gives to a resource request and splits the header text into name
  // and value pairs. A null reason or null headers count as empty text.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override {
    if (!out) return E_POINTER;
    auto* response = new Response;
    response->content = Ref<IStream>::share(content);
    response->status = status;
    response->reason = reason ? reason : L"";
    // "Name: value" lines separated by CR LF.
    std::wstring all = headers ? headers : L"";
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find(L"\r\n", at);
      // The last line may lack its CR LF. It then runs to the end of the text, and at moves past
      // that end, which stops the loop.
      if (end == std::wstring::npos) end = all.size();
      std::wstring line = all.substr(at, end - at);
      at = end + 2;
      auto colon = line.find(L':');
      if (colon == std::wstring::npos) continue;
      std::wstring value = line.substr(colon + 1);
      while (!value.empty() && value.front() == L' ') value.erase(0, 1);
      response->headers->values.emplace_back(line.substr(0, colon), value);
    }
    *out = response;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* out) override {
    *out = task_copy(reported_version().c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_add_NewBrowserVersionAvailable() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_remove_NewBrowserVersionAvailable() override { return E_NOTIMPL; }

 private:
  std::vector<Scheme> schemes_;
  HandlerList<ICoreWebView2BrowserProcessExitedEventHandler> exited_;
};

// The environment whose browser process ended, until its exit is told.
Ref<Environment> ending_environment;

// Runs from the message loop once the delay is over. A Windows timer repeats until killed, so it
// is killed first. The environment is moved out of the global before its handlers run, and the
// local reference keeps it alive until they return.
void CALLBACK tell_browser_exit(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto environment = std::move(ending_environment);
  if (environment) environment->browser_exited();
}

// What the host's options object says, read through its interfaces as the
// runtime would.
json describe_options(IUnknown* options, std::vector<Scheme>& schemes) {
  json out = json::object();
  // No options gives an empty object. It has no target_version, so create_environment answers
  // E_INVALIDARG.
  if (!options) return out;
  Ref<ICoreWebView2EnvironmentOptions> base;
  if (SUCCEEDED(options->QueryInterface(ICoreWebView2EnvironmentOptions::iid,
                                        reinterpret_cast<void**>(base.put())))) {
    LPWSTR text = nullptr;
    if (SUCCEEDED(base->get_TargetCompatibleBrowserVersion(&text))) {
      // A null string is logged as JSON null, while a getter that fails leaves the key out. The
      // two cases stay distinct in the log.
      out["target_version"] = text ? json(utf8(text)) : json(nullptr);
      CoTaskMemFree(text);
    }
    text = nullptr;
    if (SUCCEEDED(base->get_AdditionalBrowserArguments(&text))) {
      out["arguments"] = text ? json(utf8(text)) : json(nullptr);
      CoTaskMemFree(text);
    }
  }
  // The schemes sit on a separate interface. Options without it get no "schemes" key, while
  // options that have it but register nothing get an empty array.
  Ref<ICoreWebView2EnvironmentOptions4> four;
  if (SUCCEEDED(options->QueryInterface(ICoreWebView2EnvironmentOptions4::iid,
                                        reinterpret_cast<void**>(four.put())))) {
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** list = nullptr;
    json registered = json::array();
    if (SUCCEEDED(four->GetCustomSchemeRegistrations(&count, &list))) {
      for (UINT32 i = 0; i < count; ++i) {
        Scheme s;
        LPWSTR name = nullptr;
        list[i]->get_SchemeName(&name);
        s.name = utf8(name);
        CoTaskMemFree(name);
        BOOL b = FALSE;
        list[i]->get_TreatAsSecure(&b);
        s.secure = b;
        list[i]->get_HasAuthorityComponent(&b);
        s.authority = b;
        UINT32 n = 0;
        LPWSTR* origins = nullptr;
        if (SUCCEEDED(list[i]->GetAllowedOrigins(&n, &origins))) {
          for (UINT32 k = 0; k < n; ++k) {
            s.origins.push_back(utf8(origins[k]));
            CoTaskMemFree(origins[k]);
          }
          CoTaskMemFree(origins);
        }
        // The array and its elements belong to the caller: each registration is released, each
        // string freed, and the array itself freed last.
        list[i]->Release();
        registered.push_back(
            {{"name", s.name}, {"secure", s.secure}, {"authority", s.authority}, {"origins", s.origins}});
        schemes.push_back(s);
      }
      CoTaskMemFree(list);
    }
    out["schemes"] = registered;
  }
  return out;
}

// Both exported creation functions end here, and via says which one was called. The call is logged
// before its arguments are checked, so refused calls appear too. A refusal is returned at once and
// the handler is never invoked.
HRESULT create_environment(const char* via, const wchar_t* browser_folder, const wchar_t* user_data,
                           IUnknown* options,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler, json extra) {
  Loop::get().start();
  if (!Loop::get().on_command) Loop::get().on_command = [](const json& c) { run_command(c); };
  std::vector<Scheme> schemes;
  json entry{{"call", "create_environment"}, {"via", via}};
  entry["browser_folder"] = browser_folder ? json(utf8(browser_folder)) : json(nullptr);
  entry["user_data"] = user_data ? json(utf8(user_data)) : json(nullptr);
  // Logs the COM apartment of the calling thread. "none" means that the query failed, as it does
  // where COM was not initialised; whatever is not a single-threaded apartment is logged as "mta".
  entry["apartment"] = [] {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return std::string("none");
    return std::string(type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "sta" : "mta");
  }();
  entry.update(describe_options(options, schemes));
  // Merged last, so a key in extra would replace one of the same name.
  entry.update(extra);
  record(entry);
  if (!handler) return E_POINTER;
  // As the runtime: no target version is an invalid argument.
  if (!entry.contains("target_version") || entry["target_version"].is_null()) return E_INVALIDARG;
  auto h = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
  Loop::get().post([h, schemes] {
    if (env("VEILORA_FAKE_WEBVIEW2_FAIL") == "environment") {
      h->Invoke(E_FAIL, nullptr);
      return;
    }
    auto environment = Ref<Environment>::adopt(new Environment(schemes));
    h->Invoke(S_OK, environment.get());
  });
  return S_OK;
}

}  // namespace

void fake::end_browser_process(unsigned exit_event_after_ms) {
  if (!current_environment) return;
  // This reference keeps the environment alive until the timer fires, even if the host releases
  // its own in the meantime.
  ending_environment = Ref<Environment>::share(current_environment);
  // A timer without a window calls back from this thread's message loop, so the thread must pump
  // messages. Even a delay of 0 is not delivered inside this call.
  SetTimer(nullptr, 0, exit_event_after_ms, &tell_browser_exit);
}

// ---------------------------------------------------------------- exports

extern "C" {

// As WebView2Loader.dll.
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return create_environment("loader", browser_folder, user_data_folder, options, handler, json::object());
}

__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
  // Logged even when version is null and the call is refused.
  record({{"call", "GetAvailableCoreWebView2BrowserVersionString"},
          {"browser_folder", browser_folder ? json(utf8(browser_folder)) : json(nullptr)}});
  if (!version) return E_POINTER;
  *version = task_copy(reported_version().c_str());
  return S_OK;
}

// As an installed runtime's EmbeddedBrowserWebView.dll.
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // This entry point takes no browser folder, so null is logged. The two extra arguments go into
  // the log and change nothing else.
  return create_environment(
      "client", nullptr, user_data_folder, options, handler,
      {{"check_running_instance", check_running_instance}, {"runtime_type", runtime_type}});
}

// Test control.
__declspec(dllexport) const char* FakeWebView2Log() {
  std::lock_guard<std::mutex> lock(log_mutex);
  // Copied under the lock because other threads may append to log_lines. The returned pointer is
  // good until the next call replaces the snapshot, so a caller should copy the text first.
  log_snapshot = log_lines;
  return log_snapshot.c_str();
}

__declspec(dllexport) void FakeWebView2Command(const char* command_json) {
  // Parsing with exceptions off gives a discarded value for bad JSON, so nothing is thrown across
  // the C boundary. A null pointer is read as empty text, which is not JSON, and is logged as
  // bad_command.
  auto command = json::parse(command_json ? command_json : "", nullptr, false);
  if (command.is_discarded()) {
    record({{"call", "bad_command"}, {"text", command_json ? command_json : ""}});
    return;
  }
  // Runs within the caller's own call, on its thread, and is not posted to the loop.
  run_command(command);
}

// On unload, logs the object and handler counts as they stand, so a test can see whether the host
// left any behind.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) {
    record(
        {{"call", "unload"}, {"live_objects", live_objects.load()}, {"held_handlers", held_handlers.load()}});
  }
  return TRUE;
}

}  // extern "C"
