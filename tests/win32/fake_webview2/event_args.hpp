/*
 * Carries the state of one event between the code that raises it and the host. The raiser fills
 * the public fields, the host reads them through the COM getters and writes its answer through the
 * setters, and the raiser then looks at the fields again. Strings go out through task_copy and
 * stored objects with an added reference, so the host gives back what it receives. Where the host
 * may answer later, GetDeferral hands out a Deferral with a copy of finish, and completing it runs
 * that callback; finish must therefore be set before the host sees the arguments.
 */
#pragma once
// The small objects the fake runtime hands the host: deferrals, request and
// response headers, requests and responses, and the arguments of each event.

#include <string>
#include <utility>
#include <vector>

#include "support.hpp"

namespace fake {

// ---------------------------------------------------------------- small objects

class Deferral final : public Simple<ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> done) : done_(std::move(done)) {}
  // Answers once. A second Complete, or one made while the callback runs, finds done_ empty and
  // gets E_UNEXPECTED, as does a Deferral made from an empty function.
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (!done_) return E_UNEXPECTED;
    // The runtime takes the answer at once: what the host does next comes after.
    auto done = std::move(done_);
    // A moved-from std::function is left in an unspecified state, so this assignment is what makes
    // the emptiness test above dependable.
    done_ = nullptr;
    done();
    return S_OK;
  }

 private:
  std::function<void()> done_;
};

// Lookup goes by exact spelling: a value stored under Origin is not found as origin. A null name
// is looked up as the empty string.
class RequestHeaders final : public Simple<ICoreWebView2HttpRequestHeaders> {
 public:
  std::map<std::wstring, std::wstring> values;
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    auto it = values.find(name ? name : L"");
    // On a miss the out pointer is left untouched, so the caller must test the result before using
    // it.
    if (it == values.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    *value = task_copy(it->second.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_GetHeaders() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
    *contains = values.count(name ? name : L"") ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_SetHeader() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_RemoveHeader() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_GetIterator() override { return E_NOTIMPL; }
};

// A vector and not a map, so repeated names and their order survive. Unlike the request headers,
// names compare without regard to case, through lstrcmpiW.
class ResponseHeaders final : public Simple<ICoreWebView2HttpResponseHeaders> {
 public:
  std::vector<std::pair<std::wstring, std::wstring>> values;
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override {
    values.emplace_back(name ? name : L"", value ? value : L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
    *contains = FALSE;
    for (auto& v : values)
      if (lstrcmpiW(v.first.c_str(), name) == 0) *contains = TRUE;
    return S_OK;
  }
  // The first match wins: with the same name appended as a=1 and then b=2, the result is a=1.
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    for (auto& v : values) {
      if (lstrcmpiW(v.first.c_str(), name) == 0) {
        *value = task_copy(v.second.c_str());
        return S_OK;
      }
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE unused_GetHeaders() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_GetIterator() override { return E_NOTIMPL; }
};

class Request final : public Simple<ICoreWebView2WebResourceRequest> {
 public:
  std::wstring uri, method = L"GET";
  // Made together with the request, so get_Headers can add a reference without a null test.
  Ref<RequestHeaders> headers = Ref<RequestHeaders>::adopt(new RequestHeaders);
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = task_copy(uri.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_put_Uri() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override {
    *out = task_copy(method.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_put_Method() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_get_Content() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_put_Content() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** out) override {
    *out = headers.get();
    headers->AddRef();
    return S_OK;
  }
};

class Response final : public Simple<ICoreWebView2WebResourceResponse> {
 public:
  // May stay null for an answer without a body; get_Content then hands out null and still returns
  // S_OK.
  Ref<IStream> content;
  int status = 200;
  std::wstring reason;
  Ref<ResponseHeaders> headers = Ref<ResponseHeaders>::adopt(new ResponseHeaders);
  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override {
    *out = content.get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* s) override {
    content = Ref<IStream>::share(s);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** out) override {
    *out = headers.get();
    headers->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* out) override {
    *out = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int s) override {
    status = s;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* out) override {
    *out = task_copy(reason.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR r) override {
    reason = r ? r : L"";
    return S_OK;
  }
};

// Everything left in `stream`, from where it stands.
std::string read_stream(IStream* stream);

class ResourceArgs final : public Simple<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  Ref<Request> request = Ref<Request>::adopt(new Request);
  // Null until the host calls put_Response. If it is still null when the answer is due, the host
  // gave none.
  Ref<ICoreWebView2WebResourceResponse> response;
  bool deferred = false;
  // Copied into each Deferral at the moment GetDeferral is called, so clearing it afterwards does
  // not disturb deferrals already handed out.
  std::function<void()> finish;
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    *out = request.get();
    request->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override {
    *out = response.get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* r) override {
    response = Ref<ICoreWebView2WebResourceResponse>::share(r);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    // Tells the raiser that the handlers returning is not yet the answer. Nothing here resets it,
    // so it stays true after the deferral has completed.
    deferred = true;
    *out = new Deferral(finish);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(ResourceContext* out) override {
    *out = resource_context_all;
    return S_OK;
  }
};

class NavigationArgs final : public Simple<ICoreWebView2NavigationStartingEventArgs> {
 public:
  std::wstring uri;
  // user is set by the raiser and only read by the host; cancel is the host's answer, and the last
  // put_Cancel before the raiser looks decides.
  BOOL user = FALSE, cancel = FALSE;
  UINT64 id = 0;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = task_copy(uri.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = user;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* out) override {
    *out = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_get_RequestHeaders() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
    *out = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL c) override {
    cancel = c;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    *out = id;
    return S_OK;
  }
};

class NewWindowArgs final : public Simple<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  std::wstring uri;
  // The host's answer: FALSE unless some handler claims the window through put_Handled.
  BOOL handled = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = task_copy(uri.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_put_NewWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_get_NewWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL h) override {
    handled = h;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_get_IsUserInitiated() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_GetDeferral() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_get_WindowFeatures() override { return E_NOTIMPL; }
};

class FailedArgs final : public Simple<ICoreWebView2ProcessFailedEventArgs> {
 public:
  ProcessFailedKind kind = process_failed_render_exited;
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(ProcessFailedKind* out) override {
    *out = kind;
    return S_OK;
  }
};

class MessageArgs final : public Simple<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  std::wstring source, message_json;
  // The raiser has to set this and text together with message_json. For the JSON string "hi",
  // message_json keeps the quotes and text holds the bare hi.
  bool is_string = false;
  std::wstring text;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
    *out = task_copy(source.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
    *out = task_copy(message_json.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    // For a message that is no string the out pointer is nulled as well, so a caller that frees it
    // regardless passes null.
    if (!is_string) {
      *out = nullptr;
      return E_INVALIDARG;
    }
    *out = task_copy(text.c_str());
    return S_OK;
  }
};

class DialogArgs final : public Simple<ICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  std::wstring uri, message;
  ScriptDialogKind kind = script_dialog_confirm;
  // Starts false, so a dialog that no handler accepts counts as dismissed.
  bool accepted = false;
  std::function<void()> finish;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = task_copy(uri.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Kind(ScriptDialogKind* out) override {
    *out = kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Message(LPWSTR* out) override {
    *out = task_copy(message.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Accept() override {
    accepted = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_get_DefaultText() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_get_ResultText() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE unused_put_ResultText() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    // As with resource requests, the raiser must leave the closing of the dialog to the deferral
    // once this is true.
    deferred = true;
    *out = new Deferral(finish);
    return S_OK;
  }
  bool deferred = false;
};

}  // namespace fake
