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
#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "com.hpp"
#include "webview2_api.hpp"

// Symbol the linker places at the start of this module, so its address is the module's own handle.
// Loop uses it to register its window class under this DLL and not under the program that loaded
// it.
extern "C" IMAGE_DOS_HEADER __ImageBase;

using nlohmann::json;
using namespace veilora::webview2;
using veilora::win32::Object;
using veilora::win32::Ref;
using veilora::win32::task_copy;

namespace {

// ---------------------------------------------------------------- text

std::string utf8(const wchar_t* w) {
  if (!w) return {};
  // With length -1 the count includes the terminator: a lone é needs 2 bytes, so n is 3 and the
  // string gets size 2. n is 1 for empty text and 0 on failure; both give an empty string and skip
  // the second call.
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// The reverse of utf8, with the same counting. It passes c_str() and -1, so conversion ends at the
// first NUL in the string.
std::wstring wide(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, out.data(), n);
  return out;
}

std::string env(const char* name) {
  const DWORD n = GetEnvironmentVariableA(name, nullptr, 0);
  if (n == 0) return {};
  std::string value(n, '\0');
  // The sizing call counts the terminator and this one does not: for the value 120, n is 4 and the
  // string is cut back to 3 characters.
  value.resize(GetEnvironmentVariableA(name, value.data(), n));
  return value;
}

// ---------------------------------------------------------------- records

std::mutex log_mutex;
std::string log_lines;     // everything recorded, for the in-process control
std::string log_snapshot;  // what FakeWebView2Log last handed out
std::atomic<long> live_objects{0};
// Event handlers held by the HandlerList objects. Completion handlers waiting in the loop's queue
// are held through Ref and are not counted here.
std::atomic<long> held_handlers{0};

// Adds one line to the memory log and, if a path is set, to the file. The lock spans both, so the
// lines have the same order in each and calls from several threads do not mix.
void record(json entry) {
  // Indent -1 keeps the dump on one line, and line breaks inside strings are escaped, so one line
  // is one record. The replace handler turns invalid UTF-8 into U+FFFD where the default would
  // throw.
  const std::string line = entry.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  std::lock_guard<std::mutex> lock(log_mutex);
  log_lines += line;
  // Read once, at the first record: the variable must be set before the fake is first used, and a
  // later change has no effect.
  static const std::string path = env("VEILORA_FAKE_WEBVIEW2_LOG");
  if (path.empty()) return;
  // Append access puts the write at the current end of the file. The share flags let a test read
  // or delete the file meanwhile, and it is closed again after each record.
  HANDLE file = CreateFileW(wide(path).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

// Every object of the fake counts itself, so a test can see the host release
// everything it was given.
struct Counted {
  Counted() { ++live_objects; }
  // Barred because a copied object would skip the increment yet still run the decrement.
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted() { --live_objects; }
};

// An object that also answers for the interfaces its most derived one extends.
template <class Most, class... Bases>
class Chain : public Object<Most>, Counted {
 public:
  // Object<Most> answers for whatever is not in Bases. Each listed base gets the same Most
  // pointer, which works because the interfaces extend one another in a single line and share the
  // start of their vtable.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (((riid == Bases::iid) || ...)) {
      *out = static_cast<Most*>(this);
      this->AddRef();
      return S_OK;
    }
    return Object<Most>::QueryInterface(riid, out);
  }
};

template <class I>
class Simple : public Object<I>, Counted {};

// ---------------------------------------------------------------- the loop

// Work queued for the message loop of the thread that created the
// environment, as the runtime posts its completions and events.
class Loop {
 public:
  static Loop& get() {
    static Loop loop;
    return loop;
  }

  // Ties the loop to the thread of the first create_environment call: the window belongs to that
  // thread, and later calls return at once. That thread must pump messages, or nothing that was
  // posted runs.
  void start() {
    if (window_) return;
    // Registered for this copy of the DLL: a test may load several copies.
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Loop::proc;
    wc.hInstance = reinterpret_cast<HINSTANCE>(&__ImageBase);
    wc.lpszClassName = L"VeiloraFakeWebView2Loop";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                              nullptr);
    commands_path_ = env("VEILORA_FAKE_WEBVIEW2_COMMANDS");
    if (!commands_path_.empty()) SetTimer(window_, 1, 25, nullptr);
  }

  // Pairs each queued task with one WM_APP message. The queue has no lock, so post belongs on the
  // thread that owns the window, and start must come first, as the message needs that window to
  // reach proc.
  void post(std::function<void()> task) {
    tasks_.push_back(std::move(task));
    PostMessageW(window_, WM_APP, 0, 0);
  }

  std::function<void(const json&)> on_command;

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Loop& loop = get();
    if (msg == WM_APP) {
      if (!loop.tasks_.empty()) {
        // The task leaves the queue before it runs. A host callback may open a modal loop that
        // dispatches the next WM_APP, and that nested call must find the next task, not this one
        // again.
        auto task = std::move(loop.tasks_.front());
        loop.tasks_.pop_front();
        task();
      }
      return 0;
    }
    if (msg == WM_TIMER) {
      loop.poll_commands();
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  // Runs each complete new line of the commands file once.
  void poll_commands() {
    if (polling_) return;  // a command may open a modal loop that polls again
    polling_ = true;
    // Opened anew at each poll with full sharing, so a test can create the file late and append to
    // it at any time. A missing file yields no lines, and the next tick tries again.
    HANDLE file = CreateFileW(wide(commands_path_).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<std::string> lines;
    if (file != INVALID_HANDLE_VALUE) {
      LARGE_INTEGER at;
      // offset_ counts the bytes of the complete lines taken so far, so reading starts right after
      // the last newline used.
      at.QuadPart = static_cast<LONGLONG>(offset_);
      SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
      char buf[4096];
      DWORD got = 0;
      while (ReadFile(file, buf, sizeof buf, &got, nullptr) && got > 0) pending_.append(buf, got);
      CloseHandle(file);
      size_t nl;
      while ((nl = pending_.find('\n')) != std::string::npos) {
        lines.push_back(pending_.substr(0, nl));
        // Counts the newline too. From 0, the line {"cmd":"tally"} gives 15 + 1 = 16; half a line
        // after it is dropped below and read again from byte 16 at the next poll.
        offset_ += nl + 1;
        pending_.erase(0, nl + 1);
      }
      pending_.clear();  // a partial line is read again next time
    }
    // The lines run only after the file is closed and offset_ has moved past them, so a command
    // that pumps messages neither holds the file open nor gets repeated.
    for (const auto& line : lines) {
      // Parsing without exceptions gives a discarded value for bad text. A blank line counts as
      // bad and is logged; a carriage return before the newline is JSON whitespace and is
      // accepted.
      auto command = json::parse(line, nullptr, false);
      if (command.is_discarded()) {
        record({{"call", "bad_command"}, {"text", line}});
      } else if (on_command) {
        on_command(command);
      }
    }
    polling_ = false;
  }

  HWND window_ = nullptr;
  std::deque<std::function<void()>> tasks_;
  std::string commands_path_;
  size_t offset_ = 0;
  std::string pending_;
  bool polling_ = false;
};

// ---------------------------------------------------------------- handlers held

template <class Handler>
class HandlerList {
 public:
  // Takes a reference that remove or clear gives back. Nothing else does, so held_handlers stays
  // above zero until the host removes its handlers or closes the controller, and the tally shows
  // it.
  EventToken add(Handler* handler) {
    // Tokens start at 1 and are not reused within a list. Each list numbers its own, so the first
    // handlers of two events both get 1, and a token has meaning only for the event that gave it.
    EventToken token{++next_};
    handler->AddRef();
    ++held_handlers;
    entries_.push_back({token.value, handler});
    return token;
  }
  bool remove(EventToken token) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == token.value) {
        it->second->Release();
        --held_handlers;
        entries_.erase(it);
        return true;
      }
    }
    return false;
  }
  void clear() {
    for (auto& e : entries_) {
      e.second->Release();
      --held_handlers;
    }
    entries_.clear();
  }
  size_t size() const { return entries_.size(); }
  template <class... A>
  void invoke(A... args) {
    // Handlers run in the order they were added. Working on a copy also means that one added
    // during the event waits for the next.
    auto copy = entries_;  // a handler may remove itself
    for (auto& e : copy) {
      // The extra reference keeps the handler alive through Invoke even when it removes itself and
      // the list gives up its own.
      e.second->AddRef();
      e.second->Invoke(args...);
      e.second->Release();
    }
  }

 private:
  std::int64_t next_ = 0;
  std::vector<std::pair<std::int64_t, Handler*>> entries_;
};

// ---------------------------------------------------------------- small objects

class Deferral final : public Simple<ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> done) : done_(std::move(done)) {}
  // Works once. A second call, or one made while the callback runs, finds done_ empty and gets
  // E_UNEXPECTED; so does a deferral taken after WebView has cleared finish.
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (!done_) return E_UNEXPECTED;
    // The runtime takes the answer at once: what the host does next comes after.
    auto done = std::move(done_);
    done_ = nullptr;
    done();
    return S_OK;
  }

 private:
  std::function<void()> done_;
};

class RequestHeaders final : public Simple<ICoreWebView2HttpRequestHeaders> {
 public:
  std::map<std::wstring, std::wstring> values;
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    auto it = values.find(name ? name : L"");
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

// Filled by CreateWebResourceResponse or by the host through AppendHeader. The vector keeps order
// and repeated names, and report_response writes them out as they came.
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
    // Holds the stream, not its bytes. They are read when report_response runs, so what the host
    // writes to the stream before then is part of the recorded body.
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

// Rewinds first, so the whole body is read even if the host left the position at the end after
// writing it.
std::string read_stream(IStream* stream) {
  std::string bytes;
  if (!stream) return bytes;
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  char buf[8192];
  // The loop below tests got as well as the result: at the end of a stream Read may still succeed,
  // with 0 bytes, and the result alone would not end it.
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buf, sizeof buf, &got)) && got > 0) bytes.append(buf, got);
  return bytes;
}

// WebView::request fills request and finish, then invokes the handlers. The host answers with
// put_Response either before it returns or, after GetDeferral, before it completes the deferral.
class ResourceArgs final : public Simple<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  Ref<Request> request = Ref<Request>::adopt(new Request);
  Ref<ICoreWebView2WebResourceResponse> response;
  // Tells WebView::request, once the handlers return, that the deferral does the reporting. It
  // stays true after completion, so a deferral completed inside the handler is not reported a
  // second time.
  bool deferred = false;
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
    deferred = true;
    *out = new Deferral(finish);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(ResourceContext* out) override {
    *out = resource_context_all;
    return S_OK;
  }
};

// cancel is the host's answer, read by WebView when the handlers have returned. They share one
// object, so the last to call put_Cancel decides.
class NavigationArgs final : public Simple<ICoreWebView2NavigationStartingEventArgs> {
 public:
  std::wstring uri;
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

// message_json is set for each message, text only for a JSON string: "hi" in quotes gives the text
// hi, while {"a":1} leaves is_string false and the string getter fails.
class MessageArgs final : public Simple<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  std::wstring source, message_json;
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
    if (!is_string) {
      *out = nullptr;
      return E_INVALIDARG;
    }
    *out = task_copy(text.c_str());
    return S_OK;
  }
};

// accepted starts false, so a host that does not call Accept dismisses the dialog. The value is
// read when the dialog closes, which lets Accept come at any time before the deferral completes.
class DialogArgs final : public Simple<ICoreWebView2ScriptDialogOpeningEventArgs> {
 public:
  std::wstring uri, message;
  ScriptDialogKind kind = script_dialog_confirm;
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
    deferred = true;
    *out = new Deferral(finish);
    return S_OK;
  }
  bool deferred = false;
};

// ---------------------------------------------------------------- settings

class Settings final : public Chain<ICoreWebView2Settings3, ICoreWebView2Settings2, ICoreWebView2Settings> {
 public:
  // Each FAKE_SETTING below needs an entry here, since operator[] would add a missing name as
  // FALSE and the host would read that as the default.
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

// Makes the getter and setter of one setting, keyed by its own name through #Name. Only the setter
// is recorded, and !! makes the BOOL a JSON true or false instead of a number. Settings are stored
// and reported; nothing else in the fake acts on them.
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

// ---------------------------------------------------------------- environment

struct Scheme {
  std::string name;
  bool secure = false, authority = false;
  std::vector<std::string> origins;
};

class Environment;

// Lower-cases the part before the first colon, so HTTPS and https are the same scheme. Text
// without a colon gives an empty scheme.
std::string scheme_of(const std::string& uri) {
  auto colon = uri.find(':');
  std::string s = colon == std::string::npos ? std::string() : uri.substr(0, colon);
  for (auto& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// "veilora://app/*" style filters: '*' matches any run of characters.
bool wildcard_match(const std::string& pattern, const std::string& text) {
  // p and t walk the pattern and the text; star remembers the last '*' and mark the place in the
  // text where its run ends for now. '?' stands for one character, and case counts.
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == text[t] || pattern[p] == '?')) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string::npos) {
      // On a mismatch the last star takes one more character and matching resumes after it. For
      // a*b on aab: the star starts with mark 1, b fails against the second a, mark becomes 2, and
      // b then matches the last character.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars may match nothing, so a filter ending in a slash and a star also fits the
  // address that ends at the slash. Any other leftover pattern means no match.
  return p == pattern.size();
}

class WebView;

// The one web view the fake runs; commands act on it.
WebView* current_view = nullptr;

class WebView final : public Simple<ICoreWebView2> {
 public:
  // Makes this view the target of commands; a newer view takes the place of an older one.
  // current_view holds no reference, so it does not keep the view alive.
  explicit WebView(std::vector<Scheme> schemes) : schemes_(std::move(schemes)) { current_view = this; }
  ~WebView() override {
    // Only if still current: an older view that goes away late must not unhook the newer one.
    if (current_view == this) current_view = nullptr;
  }

  // Everything the controller's Close releases.
  void close() {
    // Set first, so that calls made by the host while its handlers are being released already find
    // the view closed.
    closed_ = true;
    // A handler may hold host objects that in turn hold this view. Dropping the handlers here
    // breaks such a loop even while the host still has its reference to the view.
    navigation_.clear();
    frame_navigation_.clear();
    dialogs_.clear();
    failed_.clear();
    messages_.clear();
    windows_.clear();
    resources_.clear();
    settings_.reset();
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    if (closed_) return E_ABORT;
    *out = settings_.get();
    settings_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_get_Source() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    // Recorded before the closed test, so the log also shows calls made after Close.
    record({{"call", "Navigate"}, {"uri", utf8(uri)}});
    if (closed_) return E_ABORT;
    std::string target = utf8(uri);
    // The task holds a reference, since the host may release the view before the loop gets to it.
    // The address is copied as well, because uri belongs to the caller and may be gone by then.
    Ref<WebView> self = Ref<WebView>::share(this);
    Loop::get().post([self, target] { self->load(target, false, false); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_NavigateToString() override { return E_NOTIMPL; }

// Defines the add and remove methods of one event over its handler list. Removing an unknown token
// returns S_OK too; the difference shows only in the record, as known: false. list.remove sits
// inside the arguments of record, so the handler is released before the line is written.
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
    // Ids count from 1 in each view. The string is captured by value because the handler gets a
    // pointer into it when the task runs.
    const std::wstring id = std::to_wstring(++script_ids_);
    Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> h =
        Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler);
    if (h) Loop::get().post([h, id] { h->Invoke(S_OK, id.c_str()); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE unused_RemoveScriptToExecuteOnDocumentCreated() override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    // Recorded together with the document the script was meant for. Nothing executes it: a
    // handler, if given, gets S_OK and the JSON text null.
    record({{"call", "ExecuteScript"}, {"script", utf8(script)}, {"document", document_}});
    if (closed_) return E_ABORT;
    auto h = Ref<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler);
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
    // Takes the address as it is now. A navigation already queued runs first and may change
    // document_, yet this reload still goes to the address seen here.
    std::string target = document_;
    Loop::get().post([self, target] { self->load(target, false, true); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR message) override {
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
  // Filters pile up and match by address alone; context is recorded, but request does not look at
  // it.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, ResourceContext context) override {
    record({{"call", "AddWebResourceRequestedFilter"},
            {"uri", utf8(uri)},
            {"context", static_cast<int>(context)}});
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
    // A task queued by Navigate or Reload can run after Close.
    if (closed_) return;
    auto args = Ref<NavigationArgs>::adopt(new NavigationArgs);
    args->uri = wide(uri);
    args->user = user ? TRUE : FALSE;
    args->id = ++navigation_ids_;
    navigation_.invoke(static_cast<ICoreWebView2*>(this), args.get());
    // Recorded after the handlers have run, as cancelled is not known before.
    record({{"call", "navigation_starting"},
            {"uri", uri},
            {"frame", false},
            {"reload", reload},
            {"cancelled", !!args->cancel}});
    if (args->cancel) return;
    // Changed only once the host has let the navigation pass, so after a cancelled one Reload and
    // ExecuteScript still refer to the old document.
    document_ = uri;
    // The document is fetched like any other resource, through the filters and the host's handler;
    // true marks it as the document in the record.
    request(uri, "", true);
  }

  // Asks through the frame event only: document_ stays as it is and no request follows, whether or
  // not the host cancels.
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
    // Both answers are worked out before either is acted on, so the record can tell an unknown
    // scheme from a missing filter. With the scheme veilora registered and one filter for its host
    // app, an address on app passes both tests, while one on another host is routed but not
    // filtered.
    bool routed = scheme == "http" || scheme == "https" || scheme == "file";
    for (const auto& s : schemes_) routed = routed || s.name == scheme;
    bool filtered = false;
    for (const auto& f : filters_) filtered = filtered || wildcard_match(f, uri);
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
    // No origin means no header at all, so the host gets ERROR_NOT_FOUND and not an empty value.
    if (!origin.empty()) args->request->headers->values[L"Origin"] = wide(origin);
    ResourceArgs* raw = args.get();
    Ref<ResourceArgs> keep = args;
    // finish holds a reference to the very object it is stored in. Its copy in a deferral keeps
    // the arguments alive long after this method has returned; the original has to be cleared
    // below, or the object would keep itself alive.
    args->finish = [keep, uri, document] { report_response(keep.get(), uri, document); };
    resources_.invoke(static_cast<ICoreWebView2*>(this), raw);
    // Without a deferral the answer is final when the handlers return. With one, Complete reports
    // it, perhaps already from inside a handler.
    if (!raw->deferred) report_response(raw, uri, document);
    args->finish = nullptr;  // the deferral holds its own copy; drop the cycle
  }

  static void report_response(ResourceArgs* args, const std::string& uri, bool document) {
    json entry{
        {"call", "response"}, {"uri", uri}, {"routed", true}, {"filtered", true}, {"document", document}};
    // The cast relies on the response being one that CreateWebResourceResponse made; a host's own
    // implementation of the interface must not be passed to put_Response.
    auto* response = static_cast<Response*>(args->response.get());
    if (!response) {
      entry["answered"] = false;
    } else {
      entry["answered"] = true;
      entry["status"] = response->status;
      entry["reason"] = utf8(response->reason.c_str());
      // An array of two-element arrays, since a JSON object would lose repeated names and the
      // order of the headers.
      json headers = json::array();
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
    // Parsed only to learn whether the message is a JSON string, which sets text. Text that does
    // not parse is not refused: it reaches the host as it stands, with is_string false.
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
    // Reads accepted when the deferral completes, not now. As in request, the captured reference
    // forms a loop through finish, which the last line of this method undoes.
    args->finish = [keep] { record({{"call", "dialog_closed"}, {"accepted", keep->accepted}}); };
    record({{"call", "dialog_opening"}, {"kind", kind}, {"message", text}});
    dialogs_.invoke(static_cast<ICoreWebView2*>(this), raw);
    if (!raw->deferred) record({{"call", "dialog_closed"}, {"accepted", raw->accepted}});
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
  // Address of the last top navigation the host let pass; empty before the first.
  std::string document_;
  int script_ids_ = 0;
  UINT64 navigation_ids_ = 0;
  bool closed_ = false;
};

// The host's handle on the view. It stores visibility, bounds and colour so that the getters
// return what was last put, and it logs the setters; nothing is drawn or resized.
class Controller final : public Chain<ICoreWebView2Controller2, ICoreWebView2Controller> {
 public:
  explicit Controller(Ref<WebView> view) : view_(std::move(view)) {}
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* out) override {
    *out = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL v) override {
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
    record({{"call", "put_Bounds"}, {"rect", {r.left, r.top, r.right, r.bottom}}});
    return S_OK;
  }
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
  HRESULT STDMETHODCALLTYPE Close() override {
    record({{"call", "Close"}});
    // view_ is null after the first Close, so a repeated call is recorded and does nothing more.
    // The view itself lives on, closed and without handlers, while the host holds a reference to
    // it.
    if (view_) view_->close();
    view_.reset();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    if (!view_) return E_ABORT;
    *out = view_.get();
    view_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color* out) override {
    *out = color_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color c) override {
    color_ = c;
    record({{"call", "put_DefaultBackgroundColor"}, {"argb", {c.a, c.r, c.g, c.b}}});
    return S_OK;
  }

 private:
  Ref<WebView> view_;
  BOOL visible_ = TRUE;
  RECT bounds_{};
  Color color_{255, 255, 255, 255};
};

std::wstring reported_version() {
  std::string v = env("VEILORA_FAKE_WEBVIEW2_VERSION");
  return wide(v.empty() ? "120.0.2210.91" : v);
}

class Environment final : public Simple<ICoreWebView2Environment> {
 public:
  explicit Environment(std::vector<Scheme> schemes) : schemes_(std::move(schemes)) {}
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    record({{"call", "CreateCoreWebView2Controller"}, {"parent_is_window", !!IsWindow(parent)}});
    if (!handler) return E_POINTER;
    auto h = Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
    // Copied so that the task does not depend on this environment, which the host may release
    // before it runs.
    auto schemes = schemes_;
    Loop::get().post([h, schemes] {
      // Read when the task runs. The call itself has returned S_OK by then, so this failure
      // reaches the host through the handler alone.
      if (env("VEILORA_FAKE_WEBVIEW2_FAIL") == "controller") {
        h->Invoke(E_FAIL, nullptr);
        return;
      }
      // Creating the view makes it current_view, so commands work from inside the handler. The
      // local references end with the task: to keep the controller, and through it the view, the
      // host must take its own during Invoke.
      auto view = Ref<WebView>::adopt(new WebView(schemes));
      auto controller = Ref<Controller>::adopt(new Controller(view));
      h->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }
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
    // at is the start of the next line. For "Content-Type: text/html", CR LF, "X-A: 1" the first
    // line ends at 23 and at becomes 25; the second ends at 31, the end of the text, and at
    // becomes 33, which stops the loop.
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find(L"\r\n", at);
      if (end == std::wstring::npos) end = all.size();
      std::wstring line = all.substr(at, end - at);
      at = end + 2;
      auto colon = line.find(L':');
      // Skips blank lines and others without a colon. Only the first colon splits, so a value such
      // as a:b stays whole; of the spaces around it, those in front are dropped.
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
};

// What the host's options object says, read through its interfaces as the
// runtime would.
json describe_options(IUnknown* options, std::vector<Scheme>& schemes) {
  json out = json::object();
  // No options is not an error here: the result lacks target_version, and create_environment
  // refuses the call for that.
  if (!options) return out;
  Ref<ICoreWebView2EnvironmentOptions> base;
  if (SUCCEEDED(options->QueryInterface(ICoreWebView2EnvironmentOptions::iid,
                                        reinterpret_cast<void**>(base.put())))) {
    LPWSTR text = nullptr;
    if (SUCCEEDED(base->get_TargetCompatibleBrowserVersion(&text))) {
      // A null string is kept as JSON null, apart from a failed getter, which leaves the key out.
      // create_environment treats both as no version.
      out["target_version"] = text ? json(utf8(text)) : json(nullptr);
      CoTaskMemFree(text);
    }
    text = nullptr;
    if (SUCCEEDED(base->get_AdditionalBrowserArguments(&text))) {
      out["arguments"] = text ? json(utf8(text)) : json(nullptr);
      CoTaskMemFree(text);
    }
  }
  Ref<ICoreWebView2EnvironmentOptions4> four;
  if (SUCCEEDED(options->QueryInterface(ICoreWebView2EnvironmentOptions4::iid,
                                        reinterpret_cast<void**>(four.put())))) {
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** list = nullptr;
    json registered = json::array();
    // The array, the registrations in it and their origin strings all pass to this code on
    // success, so the loop releases or frees each one and the array goes last.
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
        list[i]->Release();
        registered.push_back(
            {{"name", s.name}, {"secure", s.secure}, {"authority", s.authority}, {"origins", s.origins}});
        // The record is for the test; this list goes on through the environment to the view, where
        // it decides which schemes are routed.
        schemes.push_back(s);
      }
      CoTaskMemFree(list);
    }
    out["schemes"] = registered;
  }
  return out;
}

json run_command(const json& command);

HRESULT create_environment(const char* via, const wchar_t* browser_folder, const wchar_t* user_data,
                           IUnknown* options,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler, json extra) {
  // Must come before anything is posted. The first call fixes its thread as the one on which
  // completions, queued navigations and file commands run.
  Loop::get().start();
  if (!Loop::get().on_command) Loop::get().on_command = [](const json& c) { run_command(c); };
  std::vector<Scheme> schemes;
  json entry{{"call", "create_environment"}, {"via", via}};
  entry["browser_folder"] = browser_folder ? json(utf8(browser_folder)) : json(nullptr);
  entry["user_data"] = user_data ? json(utf8(user_data)) : json(nullptr);
  // Shows which COM apartment the host called from. A main STA counts as sta, any other type as
  // mta, and a failed query, as on a thread without COM, as none.
  entry["apartment"] = [] {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return std::string("none");
    return std::string(type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "sta" : "mta");
  }();
  // Fills schemes as well as the record, so it must run before the task below copies them.
  entry.update(describe_options(options, schemes));
  entry.update(extra);
  // Written before the arguments are judged, so a refused call is in the log too.
  record(entry);
  if (!handler) return E_POINTER;
  // As the runtime: no target version is an invalid argument.
  if (!entry.contains("target_version") || entry["target_version"].is_null()) return E_INVALIDARG;
  // From here on the call returns S_OK, and success or failure reaches the host through the
  // handler, from the message loop. A refusal above leaves the handler uncalled.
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

// ---------------------------------------------------------------- commands

json run_command(const json& command) {
  // Commands run at once on the calling thread, not through the loop: when this returns the host's
  // handlers have run, and only deferred answers are still open. A direct caller should therefore
  // be on the thread that created the environment.
  const std::string cmd = command.value("cmd", "");
  record({{"call", "command"}, {"command", command}});
  // Answered before the view is looked up, so a test can still count after the host has released
  // everything.
  if (cmd == "tally") {
    json out{
        {"call", "tally"}, {"live_objects", live_objects.load()}, {"held_handlers", held_handlers.load()}};
    record(out);
    return out;
  }
  WebView* view = current_view;
  // current_view is null before the first controller exists and after its view is destroyed; the
  // command is then recorded and refused.
  if (!view) {
    record({{"call", "no_web_view"}, {"cmd", cmd}});
    return {{"ok", false}};
  }
  // A handler may release the host's last reference; this one keeps the view alive until the
  // command is done.
  Ref<WebView> keep = Ref<WebView>::share(view);
  if (cmd == "web_message") {
    view->message(command.value("source", view->document()), command.value("json", "null"));
  } else if (cmd == "request") {
    view->request(command.value("uri", ""), command.value("origin", ""), false);
  } else if (cmd == "navigate") {
    if (command.value("frame", false)) {
      view->frame_navigation(command.value("uri", ""));
    } else {
      // user defaults to true here, whereas Navigate and Reload pass false, so the host can tell a
      // click in the page from its own call.
      view->load(command.value("uri", ""), command.value("user", true), false);
    }
  } else if (cmd == "new_window") {
    view->new_window(command.value("uri", ""));
  } else if (cmd == "fail") {
    view->fail(command.value("kind", 1));
  } else if (cmd == "dialog") {
    view->dialog(command.value("kind", 1), command.value("message", ""));
  } else {
    record({{"call", "unknown_command"}, {"cmd", cmd}});
    return {{"ok", false}};
  }
  // ok says that the command was known and a view was there, not that a handler took the event.
  return {{"ok", true}};
}

}  // namespace

// ---------------------------------------------------------------- exports

extern "C" {

// As WebView2Loader.dll.
__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The empty object adds nothing to the record; via is what tells the two entry points apart in
  // the log.
  return create_environment("loader", browser_folder, user_data_folder, options, handler, json::object());
}

__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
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
  // This entry point has no browser folder parameter, so null is recorded in its place. The first
  // two arguments are logged and otherwise unused.
  return create_environment(
      "client", nullptr, user_data_folder, options, handler,
      {{"check_running_instance", check_running_instance}, {"runtime_type", runtime_type}});
}

// Test control.
__declspec(dllexport) const char* FakeWebView2Log() {
  // The copy gives the caller a pointer that later records cannot move, as log_lines may
  // reallocate when it grows. It stays valid until the next call to this function.
  std::lock_guard<std::mutex> lock(log_mutex);
  log_snapshot = log_lines;
  return log_snapshot.c_str();
}

__declspec(dllexport) void FakeWebView2Command(const char* command_json) {
  // Null is treated as empty text, which does not parse and is recorded as bad_command with an
  // empty text.
  auto command = json::parse(command_json ? command_json : "", nullptr, false);
  if (command.is_discarded()) {
    record({{"call", "bad_command"}, {"text", command_json ? command_json : ""}});
    return;
  }
  run_command(command);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // Leaves the final counts in the log: both are 0 when the host gave everything back. The C
  // runtime destroys the module's static objects after DllMain returns from a detach, so the log
  // and its mutex still exist here.
  if (reason == DLL_PROCESS_DETACH) {
    record(
        {{"call", "unload"}, {"live_objects", live_objects.load()}, {"held_handlers", held_handlers.load()}});
  }
  return TRUE;
}

}  // extern "C"
