#include "webview2_host.hpp"

#include <objbase.h>
#include <shlwapi.h>

#include <utility>

#include "environment_options.hpp"
#include "text.hpp"
#include "wide.hpp"

namespace veilora::shell::win32 {

using namespace webview2;

namespace {

std::string text_of(const wchar_t* w) {
  return narrow(w ? w : L"").value_or(std::string());
}

// How long a failed browser process may take to end all of its processes
// before a new environment is made on the same profile folder anyway.
constexpr std::chrono::milliseconds BROWSER_EXIT_WAIT{3000};

}  // namespace

// ---------------------------------------------------------------- creation

WebView2Host::WebView2Host(WebViewSetup setup)
    : setup_(std::move(setup)),
      dialogs_(
          setup_.parent, {setup_.dialog_title, setup_.dialog_ok_text, setup_.dialog_cancel_text},
          [this](std::function<void()> task) { setup_.post(std::move(task)); },
          [this](const std::wstring& script) { execute(script); }) {}

WebView2Host::~WebView2Host() {
  close();
}

std::unique_ptr<WebView2Host> WebView2Host::create(WebViewSetup setup, RuntimePlatform& platform,
                                                   WebViewFailure* failure) {
  std::unique_ptr<WebView2Host> host(new WebView2Host(std::move(setup)));
  WebViewFailure ignored;
  if (!host->build(platform, failure ? failure : &ignored)) {
    host->close();
    return nullptr;
  }
  return host;
}

bool WebView2Host::build(RuntimePlatform& platform, WebViewFailure* failure) {
  // The runtime needs a single-threaded apartment on the UI thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (com == RPC_E_CHANGED_MODE) {
    failure->message = "the UI thread is not in a single-threaded COM apartment";
    return false;
  }
  com_entered_ = SUCCEEDED(com);  // the app normally entered it already; this balances ours
  std::vector<std::wstring> tried;
  auto runtime = load_runtime(platform, &tried, &failure->too_old);
  if (!runtime) {
    // Nothing found says nothing more; what was found and failed is named.
    failure->no_runtime = true;
    for (const auto& line : tried) {
      if (!failure->message.empty()) failure->message += "; ";
      failure->message += text_of(line.c_str());
    }
    return false;
  }
  runtime_ = std::move(*runtime);
  bool settled = false;
  // Called by the completion chain: the page was requested, or a step failed.
  ready_hook_ = [&settled] { settled = true; };
  failed_hook_ = [&settled, failure](std::string message) {
    failure->no_runtime = true;
    failure->message = std::move(message);
    settled = true;
  };
  const bool waited = start_environment(failure) && wait(settled, "the web view", failure);
  ready_hook_ = nullptr;
  failed_hook_ = nullptr;
  return waited && !failure_seen_;
}

bool WebView2Host::start_environment(WebViewFailure* failure) {
  auto options = environment_options(setup_.origin, runtime_.version);

  std::weak_ptr<bool> alive = alive_;
  auto on_environment = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this, alive](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        if (alive.expired() || closed_) return S_OK;
        if (FAILED(result) || !environment) return fail("creating the WebView2 environment", result);
        environment_ = Ref<ICoreWebView2Environment>::share(environment);
        watch_browser_process();
        auto on_controller = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
            [this, alive](HRESULT created, ICoreWebView2Controller* controller) -> HRESULT {
              if (alive.expired() || closed_) return S_OK;
              if (FAILED(created) || !controller) return fail("creating the WebView2 controller", created);
              controller_ = Ref<ICoreWebView2Controller>::share(controller);
              const HRESULT set_up = set_up_view();
              if (FAILED(set_up)) return fail("setting up the web view", set_up);
              return S_OK;
            });
        const HRESULT started =
            environment_->CreateCoreWebView2Controller(setup_.parent, on_controller.get());
        if (FAILED(started)) return fail("creating the WebView2 controller", started);
        return S_OK;
      });
  const HRESULT started =
      runtime_.create_environment(setup_.user_data_folder, options.get(), on_environment.get());
  if (FAILED(started)) {
    failure->no_runtime = true;
    failure->message = hresult_text("creating the WebView2 environment", started);
    return false;
  }
  return true;
}

bool WebView2Host::wait(const bool& done, const char* what, WebViewFailure* failure) {
  const ULONGLONG deadline = GetTickCount64() + 120000;
  MSG msg;
  while (!done) {
    while (!done && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        failure->message = std::string("the program ended while waiting for ") + what;
        return false;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (done) break;
    if (GetTickCount64() > deadline) {
      failure->message = std::string("timed out waiting for ") + what;
      return false;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return true;
}

HRESULT WebView2Host::fail(const char* what, HRESULT result) {
  failure_seen_ = true;
  if (failed_hook_) {
    failed_hook_(hresult_text(what, result));
  } else if (!closed_) {
    // Building the view again after the browser process ended: the next
    // try waits longer.
    write_report(hresult_text(what, result));
    release_view();
    browser_failed_ = true;
    browser_gone_ = true;
    rebuild_when_browser_is_gone();
  }
  return S_OK;
}

void WebView2Host::write_report(const std::string& line) const {
  if (setup_.report) {
    setup_.report(line);
    return;
  }
  write_stderr_line(line);
}

HRESULT WebView2Host::load_page() {
  if (!view_) return E_ABORT;
  const std::string uri = start_uri(setup_.origin, setup_.start_path);
  navigation_.host_loads(uri);
  return view_->Navigate(widen(uri).c_str());
}

HRESULT WebView2Host::set_up_view() {
  HRESULT hr = controller_->get_CoreWebView2(view_.put());
  if (FAILED(hr) || !view_) return FAILED(hr) ? hr : E_NOINTERFACE;

  if (auto controller2 = controller_.as<ICoreWebView2Controller2>()) {
    controller2->put_DefaultBackgroundColor(Color{255, 255, 255, 255});
  }
  RECT client{};
  GetClientRect(setup_.parent, &client);
  controller_->put_Bounds(client);
  controller_->put_IsVisible(visible_ ? TRUE : FALSE);

  // Settings: only the page, as a page; nothing of a browser.
  Ref<ICoreWebView2Settings> settings;
  hr = view_->get_Settings(settings.put());
  if (FAILED(hr) || !settings) return FAILED(hr) ? hr : E_NOINTERFACE;
  settings->put_IsScriptEnabled(TRUE);
  settings->put_IsWebMessageEnabled(TRUE);
  settings->put_AreDefaultScriptDialogsEnabled(FALSE);  // the host shows them
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  if (auto settings3 = settings.as<ICoreWebView2Settings3>()) {
    settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);  // F5, Ctrl+R, Ctrl+P, ...
  }

  // Events.
  std::weak_ptr<bool> alive = alive_;
  auto guard = [alive, this]() { return !alive.expired() && !closed_; };
  auto subscribe = [this](auto add, auto remove, auto* handler) {
    EventToken token;
    const HRESULT added = (view_.get()->*add)(handler, &token);
    if (SUCCEEDED(added)) subscriptions_.push_back({remove, token});
    return added;
  };
  auto navigation = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      [this, guard](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return guard() ? on_navigation_starting(args) : S_OK;
      });
  auto frame_navigation = make_handler<ICoreWebView2NavigationStartingEventHandler>(
      [this, guard](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return guard() ? on_frame_navigation_starting(args) : S_OK;
      });
  auto new_window = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      [this, guard](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return guard() ? on_new_window(args) : S_OK;
      });
  auto resource = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
      [this, guard](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return guard() ? on_resource_requested(args) : S_OK;
      });
  auto message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      [this, guard](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return guard() ? on_web_message(args) : S_OK;
      });
  auto dialog = make_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(
      [this, guard](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
        return guard() ? on_script_dialog(args) : S_OK;
      });
  auto failed = make_handler<ICoreWebView2ProcessFailedEventHandler>(
      [this, guard](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        return guard() ? on_process_failed(args) : S_OK;
      });
  const HRESULT results[] = {
      subscribe(&ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
                navigation.get()),
      subscribe(&ICoreWebView2::add_FrameNavigationStarting, &ICoreWebView2::remove_FrameNavigationStarting,
                frame_navigation.get()),
      subscribe(&ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
                new_window.get()),
      subscribe(&ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
                resource.get()),
      subscribe(&ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
                message.get()),
      subscribe(&ICoreWebView2::add_ScriptDialogOpening, &ICoreWebView2::remove_ScriptDialogOpening,
                dialog.get()),
      subscribe(&ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed, failed.get()),
  };
  for (HRESULT r : results) {
    if (FAILED(r)) return r;
  }
  // Requests of the program's scheme reach WebResourceRequested only because
  // the scheme is registered in the environment options; the filter names
  // the origin.
  hr = view_->AddWebResourceRequestedFilter(widen(resource_filter(setup_.origin)).c_str(),
                                            resource_context_all);
  if (FAILED(hr)) return hr;

  // Scripts at document start: the API object, then the window's own. The
  // page is requested only once the runtime has taken all of them.
  std::vector<std::string> scripts;
  scripts.push_back(page_api_script(setup_.api_global, setup_.token));
  for (const auto& s : setup_.document_scripts) scripts.push_back(top_frame_only(s));
  auto remaining = std::make_shared<size_t>(scripts.size());
  auto failed_once = std::make_shared<bool>(false);
  for (const auto& script : scripts) {
    auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        [this, guard, remaining, failed_once](HRESULT result, LPCWSTR) -> HRESULT {
          if (!guard() || *failed_once) return S_OK;
          if (FAILED(result)) {
            *failed_once = true;
            return fail("adding a document script", result);
          }
          if (--*remaining > 0) return S_OK;
          const HRESULT navigated = load_page();
          if (FAILED(navigated)) return fail("requesting the page", navigated);
          if (ready_hook_) ready_hook_();
          return S_OK;
        });
    hr = view_->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), added.get());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// ---------------------------------------------------------------- events

// The view shows the page the host loaded and nothing else: every other
// navigation (a link, a dropped file or address, history, a reload the page
// asks for) is refused, whatever its address.
HRESULT WebView2Host::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  TaskString uri;
  if (FAILED(args->get_Uri(uri.put())) || !navigation_.admit(text_of(uri.get()))) args->put_Cancel(TRUE);
  return S_OK;
}

// The host loads no frame.
HRESULT WebView2Host::on_frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  args->put_Cancel(TRUE);
  return S_OK;
}

HRESULT WebView2Host::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Handled without a new web view: nothing opens, not even in a browser.
  args->put_Handled(TRUE);
  return S_OK;
}

HRESULT WebView2Host::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  Ref<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  TaskString uri;
  if (FAILED(request->get_Uri(uri.put()))) return S_OK;
  const std::string address = text_of(uri.get());
  if (shell::origin_of(address) != setup_.origin.str() || !environment_ || !setup_.page) return S_OK;
  std::string origin_header;
  Ref<ICoreWebView2HttpRequestHeaders> headers;
  if (SUCCEEDED(request->get_Headers(headers.put())) && headers) {
    TaskString value;
    if (SUCCEEDED(headers->GetHeader(L"Origin", value.put()))) origin_header = text_of(value.get());
  }
  const shell::PageResponse answer = setup_.page(page_request_for(address, origin_header, setup_.origin));
  // A stream of its own over a copy of the body; the runtime reads it later.
  auto stream = Ref<IStream>::adopt(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                                      static_cast<UINT>(answer.body.size())));
  if (!stream) return S_OK;
  Ref<ICoreWebView2WebResourceResponse> response;
  const HRESULT made = environment_->CreateWebResourceResponse(
      stream.get(), answer.status, widen(reason_phrase(answer.status)).c_str(),
      widen(response_header_block(answer)).c_str(), response.put());
  if (SUCCEEDED(made) && response) args->put_Response(response.get());
  return S_OK;
}

HRESULT WebView2Host::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  TaskString source;
  if (FAILED(args->get_Source(source.put()))) return S_OK;
  TaskString text;
  std::string message;
  if (SUCCEEDED(args->TryGetWebMessageAsString(text.put()))) {
    message = text_of(text.get());
  } else {
    // Not a string: answer what it names, if it is one of our calls at all.
    TaskString json;
    if (FAILED(args->get_WebMessageAsJson(json.put()))) return S_OK;
    message = text_of(json.get());
  }
  auto reply = answer_web_message(message, text_of(source.get()), setup_.dispatch);
  if (reply && view_) view_->PostWebMessageAsJson(widen(*reply).c_str());
  return S_OK;
}

HRESULT WebView2Host::on_script_dialog(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
  return dialogs_.on_script_dialog(args);
}

HRESULT WebView2Host::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  ProcessFailedKind kind = process_failed_render_exited;
  args->get_ProcessFailedKind(&kind);
  switch (kind) {
    case process_failed_render_exited: reload_after_renderer_end("exited"); break;
    case process_failed_render_unresponsive: reload_after_renderer_end("stopped answering"); break;
    case process_failed_browser_exited:
      // The view and its controller are gone with it.
      browser_failed_ = true;
      release_view();
      rebuild_when_browser_is_gone();
      break;
    default: break;  // child frames and helper processes: the runtime recovers them
  }
  return S_OK;
}

// A renderer that ended leaves a picture that no longer answers: the page
// loads again (it restores its own lock); one that keeps ending waits longer
// each time. The window keeps its states; the page reports its lock state
// again once loaded.
void WebView2Host::reload_after_renderer_end(const char* why) {
  (void)dialogs_.dismiss();  // its page is gone
  const auto delay = restarts_.delay_after_end(RendererRestarts::Clock::now());
  write_report(RendererRestarts::report(why, delay));
  reload_timer_.start(delay, [this] {
    if (!closed_) load_page();
  });
}

// Told when every process of the environment has ended, so that a new
// environment does not meet the old one still holding the profile folder.
void WebView2Host::watch_browser_process() {
  watched_environment_.reset();
  auto environment5 = environment_.as<ICoreWebView2Environment5>();
  if (!environment5) return;  // a runtime before the event: the wait is bounded instead
  std::weak_ptr<bool> alive = alive_;
  auto exited = make_handler<ICoreWebView2BrowserProcessExitedEventHandler>(
      [this, alive](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) -> HRESULT {
        if (!alive.expired() && !closed_) on_browser_process_exited();
        return S_OK;
      });
  if (SUCCEEDED(environment5->add_BrowserProcessExited(exited.get(), &browser_exit_token_))) {
    watched_environment_ = std::move(environment5);
  }
}

void WebView2Host::on_browser_process_exited() {
  browser_gone_ = true;
  if (browser_failed_) rebuild_when_browser_is_gone();
}

// Once the old browser is gone (or the bounded wait is over), the new
// environment comes after the same back-off as a renderer's reload.
void WebView2Host::rebuild_when_browser_is_gone() {
  if (closed_ || !browser_failed_) return;
  if (!browser_gone_ && watched_environment_) {
    if (!rebuild_timer_.pending()) {
      rebuild_timer_.start(BROWSER_EXIT_WAIT, [this] {
        browser_gone_ = true;
        rebuild_when_browser_is_gone();
      });
    }
    return;
  }
  if (watched_environment_) watched_environment_->remove_BrowserProcessExited(browser_exit_token_);
  watched_environment_.reset();
  environment_.reset();
  browser_failed_ = false;
  browser_gone_ = false;
  const auto delay = restarts_.delay_after_end(RendererRestarts::Clock::now());
  write_report(RendererRestarts::report("ended with the browser process", delay));
  rebuild_timer_.start(delay, [this] { rebuild_after_browser_exit(); });
}

void WebView2Host::rebuild_after_browser_exit() {
  if (closed_) return;
  WebViewFailure failure;
  if (!start_environment(&failure)) {
    write_report(failure.message);
    browser_failed_ = true;
    browser_gone_ = true;
    rebuild_when_browser_is_gone();
  }
}

// ---------------------------------------------------------------- operations

void WebView2Host::resize(const RECT& client) {
  if (controller_) controller_->put_Bounds(client);
}

void WebView2Host::focus() {
  if (controller_) controller_->MoveFocus(move_focus_programmatic);
}

void WebView2Host::set_visible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (controller_) controller_->put_IsVisible(visible ? TRUE : FALSE);
}

void WebView2Host::parent_moved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

HRESULT WebView2Host::execute(const std::wstring& script) {
  if (!view_) return E_ABORT;
  // No result is wanted; the handler only lets the runtime report back.
  auto done = make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) { return S_OK; });
  return view_->ExecuteScript(script.c_str(), done.get());
}

Status WebView2Host::dismiss_dialog() {
  return dialogs_.dismiss();
}

Status WebView2Host::eval(const std::string& script) {
  if (closed_ || !view_) return make_error("the web view is gone");
  if (dialogs_.open()) {
    // The page waits in confirm(): answer it "cancel", then run the script.
    dialogs_.after_answer(widen(script));
    return dialogs_.dismiss();
  }
  if (FAILED(execute(widen(script)))) return make_error("the script could not be run");
  return {};
}

Status WebView2Host::eval_then(const std::string& script, std::function<void()> done, shell::App& app) {
  if (closed_ || !view_) return make_error("the web view is gone");
  if (dialog_open()) {
    Status status = eval(script);
    if (status) app.post(std::move(done));
    return status;
  }
  auto completed =
      make_handler<ICoreWebView2ExecuteScriptCompletedHandler>([done = std::move(done)](HRESULT, LPCWSTR) {
        done();
        return S_OK;
      });
  if (FAILED(view_->ExecuteScript(widen(script).c_str(), completed.get()))) {
    return make_error("the script could not be run");
  }
  return {};
}

void WebView2Host::release_view() {
  if (view_) {
    for (const auto& s : subscriptions_) (view_.get()->*s.remove)(s.token);
  }
  subscriptions_.clear();
  if (controller_) controller_->Close();
  view_.reset();
  controller_.reset();
  // After a browser failure the environment is kept until its processes end.
  if (!browser_failed_) {
    if (watched_environment_) watched_environment_->remove_BrowserProcessExited(browser_exit_token_);
    watched_environment_.reset();
    environment_.reset();
  }
}

void WebView2Host::close() {
  if (closed_) return;
  closed_ = true;
  reload_timer_.cancel();
  rebuild_timer_.cancel();
  dialogs_.close();
  browser_failed_ = false;
  release_view();
  *alive_ = false;
  alive_ = std::make_shared<bool>(false);
  if (com_entered_) CoUninitialize();
  com_entered_ = false;
}

}  // namespace veilora::shell::win32
