/*
 * Plays the browser side of WebView2 without rendering or running anything: host calls are
 * recorded, and test commands raise the events a page or the runtime would. Host calls such as
 * Navigate and Reload post their work to the loop, while run_command drives the current view
 * directly, through the same load and request code. An event fills an args object, invokes the
 * handlers, reads back what they decided and records the outcome. Closing a view drops its
 * handlers and settings but leaves the object alive for whoever still holds a reference.
 */
#include "web_view.hpp"

#include <cctype>
#include <map>
#include <memory>
#include <utility>

#include "event_args.hpp"

namespace fake {
namespace {

// ---------------------------------------------------------------- settings

class Settings final : public Chain<ICoreWebView2Settings3, ICoreWebView2Settings2, ICoreWebView2Settings> {
 public:
  // Keys must be spelled exactly like the names given to FAKE_SETTING below, which looks them up
  // by the stringized name. A key missing here would be inserted on first read with the value 0,
  // so that setting would start as FALSE.
  std::map<std::string, BOOL> values{{"IsScriptEnabled", TRUE},
                                     {"IsWebMessageEnabled", TRUE},
                                     {"AreDefaultScriptDialogsEnabled", TRUE},
                                     {"IsStatusBarEnabled", TRUE},
                                     {"AreDevToolsEnabled", TRUE},
                                     {"AreDefaultContextMenusEnabled", TRUE},
                                     {"AreHostObjectsAllowed", TRUE},
                                     {"IsZoomControlEnabled", TRUE},
                                     {"IsBuiltInErrorPageEnabled", TRUE},
                                     {"AreBrowserAcceleratorKeysEnabled", TRUE}};

// Makes one getter and setter pair per setting. Only the setter records, and it records !!on, so a
// BOOL of 5 shows as true in the record while the getter still hands back 5.
#define FAKE_SETTING(Name)                                           \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* on) override {          \
    *on = values[#Name];                                             \
    return S_OK;                                                     \
  }                                                                  \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL on) override {           \
    values[#Name] = on;                                              \
    record({{"call", "setting"}, {"name", #Name}, {"value", !!on}}); \
    return S_OK;                                                     \
  }
  FAKE_SETTING(IsScriptEnabled)
  FAKE_SETTING(IsWebMessageEnabled)
  FAKE_SETTING(AreDefaultScriptDialogsEnabled)
  FAKE_SETTING(IsStatusBarEnabled)
  FAKE_SETTING(AreDevToolsEnabled)
  FAKE_SETTING(AreDefaultContextMenusEnabled)
  FAKE_SETTING(AreHostObjectsAllowed)
  FAKE_SETTING(IsZoomControlEnabled)
  FAKE_SETTING(IsBuiltInErrorPageEnabled)
  FAKE_SETTING(AreBrowserAcceleratorKeysEnabled)
#undef FAKE_SETTING
  HRESULT STDMETHODCALLTYPE unused_get_UserAgent() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_put_UserAgent() override {
    return E_NOTIMPL;
  }
};

std::string scheme_of(const std::string& uri) {
  auto colon = uri.find(':');
  std::string s = colon == std::string::npos ? std::string() : uri.substr(0, colon);
  // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
  // char above 127 can be.
  for (auto& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// "veilora://app/*" style filters: '*' matches any run of characters.
bool wildcard_match(const std::string& pattern, const std::string& text) {
  // star is the position of the last '*' seen in the pattern, and mark is where in the text the
  // part after that '*' is currently being tried. Only the last '*' is ever retried, so no
  // recursion is needed.
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    // A '?' in the pattern stands for exactly one character of any kind.
    if (p < pattern.size() && (pattern[p] == text[t] || pattern[p] == '?')) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string::npos) {
      // Mismatch after a '*': let it take one more character and try the rest of the pattern
      // again. In the example above t goes from 14 to 18 this way, and the pattern is then used
      // up.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so the match holds only if nothing but '*' was left in the pattern.
  return p == pattern.size();
}

// Declared ahead of the class because the constructor and destructor below both use current_view.
class WebView;

// The one web view the fake runs; commands act on it.
WebView* current_view = nullptr;

class WebView final : public Simple<ICoreWebView2> {
 public:
  // The newest view becomes the current one, even if an older view is still alive.
  explicit WebView(std::vector<Scheme> schemes) : schemes_(std::move(schemes)) { current_view = this; }
  ~WebView() override {
    // The check keeps a late release harmless: if view B was made before view A is destroyed,
    // current_view already points to B and must stay.
    if (current_view == this) current_view = nullptr;
  }

  // Everything the controller's Close releases.
  void close() {
    // Set before anything is released, so a call that comes in while handlers are being dropped
    // already gets E_ABORT from the methods that check it.
    closed_ = true;
    navigation_.clear();
    frame_navigation_.clear();
    dialogs_.clear();
    failed_.clear();
    messages_.clear();
    windows_.clear();
    resources_.clear();
    // A host that still holds the settings object keeps it alive through its own reference; only
    // the view's reference goes.
    settings_.reset();
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    // This has to come first, because settings_ is null once the view is closed.
    if (closed_) return E_ABORT;
    *out = settings_.get();
    // The caller receives a reference of its own and must release it, as COM requires for out
    // parameters.
    settings_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_get_Source() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    // Recorded before the closed check, so a call refused with E_ABORT shows up in the record too.
    record({{"call", "Navigate"}, {"uri", utf8(uri)}});
    if (closed_) return E_ABORT;
    std::string target = utf8(uri);
    Ref<WebView> self = Ref<WebView>::share(this);
    // The task holds a reference, so the view outlives the host's own release until the task has
    // run. Both flags are false: not started by the user, not a reload.
    Loop::get().post([self, target] { self->load(target, false, false); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_NavigateToString() override { return E_NOTIMPL; }

// Makes the add and remove pair for one event. A null handler or token is refused with E_POINTER
// and leaves no record. Removing an unknown token still returns S_OK; the record's "known" field
// tells a test whether the token matched.
#define FAKE_EVENT(Name, Handler, list)                                                \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventToken* token) override { \
    if (!handler || !token) return E_POINTER;                                          \
    *token = list.add(handler);                                                        \
    record({{"call", "add_" #Name}});                                                  \
    return S_OK;                                                                       \
  }                                                                                    \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventToken token) override {                 \
    record({{"call", "remove_" #Name}, {"known", list.remove(token)}});                \
    return S_OK;                                                                       \
  }
  // Top-level and frame navigations share a handler type but keep separate lists, so a handler
  // added for one is not called for the other.
  FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigation_)
  FAKE_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler, frame_navigation_)
  FAKE_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler, dialogs_)
  FAKE_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, failed_)
  FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, messages_)
  FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, windows_)
  FAKE_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, resources_)
#undef FAKE_EVENT

  HRESULT STDMETHODCALLTYPE unused_add_ContentLoading() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_remove_ContentLoading() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_add_SourceChanged() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_remove_SourceChanged() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_add_HistoryChanged() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_remove_HistoryChanged() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_add_NavigationCompleted() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_remove_NavigationCompleted() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_add_FrameNavigationCompleted() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_remove_FrameNavigationCompleted() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_add_PermissionRequested() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_remove_PermissionRequested() override {
    return E_NOTIMPL;
  }

  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    record({{"call", "AddScriptToExecuteOnDocumentCreated"}, {"script", utf8(script)}});
    if (closed_) return E_ABORT;
    // Counts up before use, so the first script gets the id "1" and the second "2". The script
    // itself is only recorded, never run.
    const std::wstring id = std::to_wstring(++script_ids_);
    Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> h =
        Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler);
    // The id is captured by value, so the pointer given to Invoke is valid when the task runs.
    // Without a handler nothing is posted, and the call still succeeds.
    if (h) Loop::get().post([h, id] { h->Invoke(S_OK, id.c_str()); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_RemoveScriptToExecuteOnDocumentCreated() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    // The current document is recorded along with the script, so a test can tell which page the
    // script was meant for.
    record({{"call", "ExecuteScript"}, {"script", utf8(script)}, {"document", document_}});
    if (closed_) return E_ABORT;
    auto h = Ref<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler);
    // No script runs, so the result is always the JSON text null, reported as a success.
    if (h) Loop::get().post([h] { h->Invoke(S_OK, L"null"); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_CapturePreview() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    record({{"call", "Reload"}, {"document", document_}});
    if (closed_) return E_ABORT;
    Ref<WebView> self = Ref<WebView>::share(this);
    // The target is fixed at the time of the call: a navigation that runs before the posted task
    // does not change what is reloaded.
    std::string target = document_;
    Loop::get().post([self, target] { self->load(target, false, true); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override {
    // Nothing receives the message; this record is its only effect, and it is written even when
    // the view is closed.
    record({{"call", "PostWebMessageAsJson"}, {"json", utf8(message)}, {"document", document_}});
    return closed_ ? E_ABORT : S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_PostWebMessageAsString() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_CallDevToolsProtocolMethod() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_get_BrowserProcessId() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_get_CanGoBack() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_get_CanGoForward() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_GoBack() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_GoForward() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_GetDevToolsProtocolEventReceiver() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_Stop() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_add_DocumentTitleChanged() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_remove_DocumentTitleChanged() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_get_DocumentTitle() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_AddHostObjectToScript() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_RemoveHostObjectFromScript() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_OpenDevToolsWindow() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_add_ContainsFullScreenElementChanged() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_remove_ContainsFullScreenElementChanged() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_get_ContainsFullScreenElement() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, ResourceContext context) override {
    record({{"call", "AddWebResourceRequestedFilter"},
            {"uri", utf8(uri)},
            {"context", static_cast<int>(context)}});
    // Only the URI pattern is kept. The context goes into the record but plays no part in
    // matching, so a filter applies to every kind of request.
    filters_.push_back(utf8(uri));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_RemoveWebResourceRequestedFilter() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_add_WindowCloseRequested() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE unused_remove_WindowCloseRequested() override {
    return E_NOTIMPL;
  }

  // ------------------------------------------------ what the page and runtime do

  // A navigation of the top document (or of a child frame): asks the host,
  // then loads the document unless it was cancelled.
  void load(const std::string& uri, bool user, bool reload) {
    // Checked again here because the view may have been closed between the posting of the task and
    // its run.
    if (closed_) return;
    auto args = Ref<NavigationArgs>::adopt(new NavigationArgs);
    args->uri = wide(uri);
    args->user = user ? TRUE : FALSE;
    // Top-level and frame navigations draw from the same counter, so ids do not repeat within a
    // view; the first is 1.
    args->id = ++navigation_ids_;
    // The handlers run inside this call, so their decision can be read from args->cancel right
    // after it.
    navigation_.invoke(static_cast<ICoreWebView2*>(this), args.get());
    record({{"call", "navigation_starting"},
            {"uri", uri},
            {"frame", false},
            {"reload", reload},
            {"cancelled", !!args->cancel}});
    if (args->cancel) return;
    // Changed only once the navigation is allowed: after a cancelled one, Reload, ExecuteScript
    // and dialogs still refer to the earlier document. It is set before the request, so handlers
    // that run during the request already see the new one.
    document_ = uri;
    request(uri, "", true);
  }

  // Asks the host and records the answer, but neither changes document_ nor requests the resource,
  // even when the navigation is allowed.
  void frame_navigation(const std::string& uri) {
    auto args = Ref<NavigationArgs>::adopt(new NavigationArgs);
    args->uri = wide(uri);
    args->id = ++navigation_ids_;
    frame_navigation_.invoke(static_cast<ICoreWebView2*>(this), args.get());
    record({{"call", "navigation_starting"}, {"uri", uri}, {"frame", true}, {"cancelled", !!args->cancel}});
  }

  // A resource request, as the runtime routes it: only schemes it knows or
  // that were registered reach WebResourceRequested, and only when a filter
  // matches.
  void request(const std::string& uri, const std::string& origin, bool document) {
    const std::string scheme = scheme_of(uri);
    bool routed = scheme == "http" || scheme == "https" || scheme == "file";
    // Registered names are compared with the lower-case scheme, so they have to be registered in
    // lower case to match.
    for (const auto& s : schemes_) routed = routed || s.name == scheme;
    bool filtered = false;
    // One matching filter is enough, so duplicate or overlapping filters change nothing.
    for (const auto& f : filters_) filtered = filtered || wildcard_match(f, uri);
    // The record keeps the reasons apart: routed and filtered both true with answered false means
    // that no handler was there to ask, or that one left the response empty.
    if (!routed || !filtered || resources_.size() == 0) {
      record({{"call", "response"},
              {"uri", uri},
              {"routed", routed},
              {"filtered", filtered},
              {"answered", false},
              {"document", document}});
      return;
    }
    auto args = Ref<ResourceArgs>::adopt(new ResourceArgs);
    args->request->uri = wide(uri);
    // Without an origin the header is left out altogether, so the handler finds no Origin rather
    // than an empty one.
    if (!origin.empty()) args->request->headers->values[L"Origin"] = wide(origin);
    ResourceArgs* raw = args.get();
    Ref<ResourceArgs> keep = args;
    // Used when a handler takes a deferral: the response is then reported on completion. The
    // captured reference keeps args alive until that happens, after this function has returned.
    args->finish = [keep, uri, document] { report_response(keep.get(), uri, document); };
    resources_.invoke(static_cast<ICoreWebView2*>(this), raw);
    // Without a deferral the answer is already final when invoke returns.
    if (!raw->deferred) report_response(raw, uri, document);
    args->finish = nullptr;  // the deferral holds its own copy; drop the cycle
  }

  // Static, so a deferral completed late needs only the args and not the view. Both ways here have
  // passed the routing and filter checks, which is why those two fields are fixed to true.
  static void report_response(ResourceArgs* args, const std::string& uri, bool document) {
    json entry{
        {"call", "response"}, {"uri", uri}, {"routed", true}, {"filtered", true}, {"document", document}};
    // The cast relies on the response being the fake's own Response type; another implementation
    // of the interface must not be set here.
    auto* response = static_cast<Response*>(args->response.get());
    if (!response) {
      entry["answered"] = false;
    } else {
      entry["answered"] = true;
      entry["status"] = response->status;
      entry["reason"] = utf8(response->reason.c_str());
      json headers = json::array();
      // Each header becomes a two-element array of name and value.
      for (auto& h : response->headers->values)
        headers.push_back({utf8(h.first.c_str()), utf8(h.second.c_str())});
      entry["headers"] = headers;
      entry["body"] = read_stream(response->content.get());
    }
    record(entry);
  }

  void message(const std::string& source, const std::string& message_json) {
    auto args = Ref<MessageArgs>::adopt(new MessageArgs);
    args->source = wide(source);
    args->message_json = wide(message_json);
    // Parsing with exceptions off: malformed text yields a discarded value, which is not a string,
    // and the message is still delivered. The JSON text "hi" with its quotes sets is_string and
    // the text hi, while {"a":1} leaves is_string as it was.
    auto parsed = json::parse(message_json, nullptr, false);
    if (parsed.is_string()) {
      args->is_string = true;
      args->text = wide(parsed.get<std::string>());
    }
    messages_.invoke(static_cast<ICoreWebView2*>(this), args.get());
    record({{"call", "web_message_delivered"}, {"source", source}});
  }

  void new_window(const std::string& uri) {
    auto args = Ref<NewWindowArgs>::adopt(new NewWindowArgs);
    args->uri = wide(uri);
    windows_.invoke(static_cast<ICoreWebView2*>(this), args.get());
    // No window is made. "opened" is simply the opposite of "handled": what a runtime would do
    // when the host leaves the request alone.
    record({{"call", "new_window"}, {"uri", uri}, {"handled", !!args->handled}, {"opened", !args->handled}});
  }

  void fail(int kind) {
    auto args = Ref<FailedArgs>::adopt(new FailedArgs);
    args->kind = static_cast<ProcessFailedKind>(kind);
    failed_.invoke(static_cast<ICoreWebView2*>(this), args.get());
    record({{"call", "process_failed_delivered"}, {"kind", kind}});
  }

  void dialog(int kind, const std::string& text) {
    auto args = Ref<DialogArgs>::adopt(new DialogArgs);
    args->uri = wide(document_);
    args->kind = static_cast<ScriptDialogKind>(kind);
    args->message = wide(text);
    DialogArgs* raw = args.get();
    Ref<DialogArgs> keep = args;
    // Records the closing when a deferral completes; it reads accepted at that moment, so a late
    // decision by the host counts.
    args->finish = [keep] { record({{"call", "dialog_closed"}, {"accepted", keep->accepted}}); };
    record({{"call", "dialog_opening"}, {"kind", kind}, {"message", text}});
    dialogs_.invoke(static_cast<ICoreWebView2*>(this), raw);
    // Handlers that took no deferral have decided by now, so the dialog closes at once.
    if (!raw->deferred) record({{"call", "dialog_closed"}, {"accepted", raw->accepted}});
    // finish holds a reference to the args that own it; without this reset they would keep each
    // other alive and never be freed.
    args->finish = nullptr;
  }

  const std::string& document() const {
    return document_;
  }

 private:
  std::vector<Scheme> schemes_;
  Ref<Settings> settings_ = Ref<Settings>::adopt(new Settings);
  HandlerList<ICoreWebView2NavigationStartingEventHandler> navigation_, frame_navigation_;
  HandlerList<ICoreWebView2ScriptDialogOpeningEventHandler> dialogs_;
  HandlerList<ICoreWebView2ProcessFailedEventHandler> failed_;
  HandlerList<ICoreWebView2WebMessageReceivedEventHandler> messages_;
  HandlerList<ICoreWebView2NewWindowRequestedEventHandler> windows_;
  HandlerList<ICoreWebView2WebResourceRequestedEventHandler> resources_;
  std::vector<std::string> filters_;
  // The last top-level URI that was not cancelled; empty until the first such navigation.
  std::string document_;
  int script_ids_ = 0;
  UINT64 navigation_ids_ = 0;
  bool closed_ = false;
};

}  // namespace

Ref<ICoreWebView2> make_web_view(std::vector<Scheme> schemes) {
  return Ref<ICoreWebView2>::adopt(new WebView(std::move(schemes)));
}

void close_web_view(ICoreWebView2* view) {
  // The cast is valid only for views from make_web_view. The closed view stays current until it is
  // destroyed, so commands can still reach it.
  static_cast<WebView*>(view)->close();
}

json run_command(const json& command) {
  const std::string cmd = command.value("cmd", "");
  record({{"call", "command"}, {"command", command}});
  // Answered before the view is looked up, so a test can count leftover objects and handlers after
  // the last view is gone.
  if (cmd == "tally") {
    json out{
        {"call", "tally"}, {"live_objects", live_objects.load()}, {"held_handlers", held_handlers.load()}};
    record(out);
    return out;
  }
  WebView* view = current_view;
  if (!view) {
    record({{"call", "no_web_view"}, {"cmd", cmd}});
    return {{"ok", false}};
  }
  // A handler run by the command may release the host's last reference; this one keeps the view
  // alive until the command is done.
  Ref<WebView> keep = Ref<WebView>::share(view);
  if (cmd == "web_message") {
    // By default the message comes from the current document and carries JSON null.
    view->message(command.value("source", view->document()), command.value("json", "null"));
  } else if (cmd == "request") {
    view->request(command.value("uri", ""), command.value("origin", ""), false);
  } else if (cmd == "navigate") {
    if (command.value("frame", false)) {
      view->frame_navigation(command.value("uri", ""));
    } else {
      // Unlike the host's Navigate, a commanded navigation counts as started by the user unless
      // the command says otherwise, and it runs at once instead of being posted.
      view->load(command.value("uri", ""), command.value("user", true), false);
    }
  } else if (cmd == "new_window") {
    view->new_window(command.value("uri", ""));
  } else if (cmd == "fail") {
    const int kind = command.value("kind", 1);
    view->fail(kind);
    // The browser process ended: the environment says so once all is gone,
    // unless the test plays a runtime that never does.
    if (kind == process_failed_browser_exited && command.value("exit_event", true)) {
      end_browser_process(command.value("exit_event_after_ms", 200u));
    }
  } else if (cmd == "dialog") {
    view->dialog(command.value("kind", 1), command.value("message", ""));
  } else {
    record({{"call", "unknown_command"}, {"cmd", cmd}});
    return {{"ok", false}};
  }
  // Means only that the command was known and carried out; a navigation the host cancelled also
  // ends here.
  return {{"ok", true}};
}

}  // namespace fake
